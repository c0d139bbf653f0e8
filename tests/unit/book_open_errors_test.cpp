// Why a book file cannot be read, said in Chinese with the file's name and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/error_text.h"
#include "platform/codepage.h"
#include "reader/book.h"

using namespace txt;
namespace fs = std::filesystem;

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/open_errors_XXXXXX";
        path = ::mkdtemp(pattern);
        ::chmod(path.c_str(), 0755);
    }
    ~Folder() { fs::remove_all(path); }
};

struct Case {
    const char* what;
    FileProblem problem;
    const char* says;
};

// The problem and the message of reading path, "" when it was read.
std::pair<FileProblem, std::string> Failure(const std::string& path)
{
    try {
        ReadWholeFile(path);
    } catch (const FileReadError& e) {
        return {e.problem(), GbkToUtf8(e.what())};
    }
    return {FileProblem::Unreadable, ""};
}

TEST(BookOpenErrors, EachKindOfFileThatCannotBeReadSaysWhy)
{
    Folder folder;
    const std::string name = folder.path + "/小说.txt";
    const Case cases[] = {
        {"folder", FileProblem::Folder, "这是一个文件夹，不是文本文件"},
        {"missing", FileProblem::Missing, "文件已不存在，可能已被移动、改名或删除（"},
        {"pipe", FileProblem::NotAFile, "这不是一个普通文件"},
        {"huge", FileProblem::TooLarge, "文件太大（2.0 GB，最多 1.0 GB）"},
        {"in a missing folder", FileProblem::Missing, "文件已不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(name);
        std::string path = name;
        const std::string kind = c.what;
        if (kind == "folder") fs::create_directory(name);
        if (kind == "pipe") ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        if (kind == "huge") {
            std::ofstream(name).close();
            fs::resize_file(name, std::uintmax_t{1} << 31);  // sparse
        }
        if (kind == "in a missing folder") path = folder.path + "/gone/book.txt";
        const auto [problem, message] = Failure(path);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(message.rfind("无法打开“" + path + "”：", 0), 0u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("。")) << message;
    }
}

// Root reads every file: the check runs as the user "nobody".
TEST(BookOpenErrors, AFileWithoutReadPermissionSaysSoWithTheSystemsReason)
{
    Folder folder;
    const std::string path = folder.path + "/book.txt";
    std::ofstream(path) << "text";
    ::chmod(path.c_str(), 0200);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const auto [problem, message] = Failure(path);
        const bool ok = problem == FileProblem::NoPermission &&
                        message == "无法打开“" + path + "”：没有读取这个文件的权限（" + SystemReason(EACCES) + "）。";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ErrorText, AChineseFullStopGetsNoSecond)
{
    EXPECT_EQ(WithFullStop(Utf8ToGbk("无法写入。")), Utf8ToGbk("无法写入。"));
    EXPECT_EQ(WithFullStop("Unable to write to x"), "Unable to write to x.");
    EXPECT_EQ(WithFullStop("done."), "done.");
}

}  // namespace
