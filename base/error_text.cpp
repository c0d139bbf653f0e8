#include "base/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace txt {

Text WithFullStop(const Text& message)
{
    // A message that ends with a full stop of its own (GBK "。") keeps it alone.
    if (message.size() >= 2 && message.compare(message.size() - 2, 2, "\xA1\xA3") == 0) return message;
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string SystemReason(int error)
{
    // The locale's own words (the program sets the user's locale at its start).
    std::string reason = std::strerror(error);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return reason;
}

FileProblem OpenProblem(int error)
{
    switch (error) {
        case EISDIR:
            return FileProblem::Folder;
        case EACCES:
        case EPERM:
            return FileProblem::NoPermission;
        case ENOENT:
        case ENOTDIR:
            return FileProblem::Missing;
        case EFBIG:
        case EOVERFLOW:
        case ENOMEM:
            return FileProblem::TooLarge;
        default:
            return FileProblem::Unreadable;
    }
}

std::string FileProblemText(FileProblem problem, std::string_view file, std::string_view reason)
{
    std::string verb = "无法打开";
    std::string why;
    switch (problem) {
        case FileProblem::Folder:
            why = "这是一个文件夹，不是文本文件";
            break;
        case FileProblem::NotAFile:
            why = "这不是一个普通文件";
            break;
        case FileProblem::NoPermission:
            why = "没有读取这个文件的权限";
            break;
        case FileProblem::Missing:
            why = "文件已不存在，可能已被移动、改名或删除";
            break;
        case FileProblem::TooLarge:
            why = "文件太大";
            break;
        case FileProblem::Unreadable:
            verb = "无法读取";
            why = "读取时出错";
            break;
        case FileProblem::Unwritable:
            verb = "无法写入";
            why = "写入时出错";
            break;
        case FileProblem::Uncreatable:
            verb = "无法保存";
            why = "不能在这里建立文件";
            break;
    }
    std::string out = verb + "“" + std::string(file) + "”：" + why;
    if (!reason.empty()) out += "（" + std::string(reason) + "）";
    return out + "。";
}

std::string ByteCountText(std::uint64_t bytes)
{
    if (bytes < 1024) return std::to_string(bytes) + " 字节";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return buffer;
}

}  // namespace txt
