// txtbook: how a book splits, without a window. Uses the same core as the reader.
//   txtbook chapters FILE [--gbk]   the chapter list, one entry a line
//   txtbook chapter FILE K [--gbk]  chapter K (0-based) as the reader cuts it
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/chapter.h"

namespace {

int Usage()
{
    std::fputs(
        "usage: txtbook chapters FILE [--gbk]\n"
        "       txtbook chapter FILE K [--gbk]\n"
        "Output is UTF-8. In the chapter list each entry's line breaks and trailing blanks are\n"
        "shown as one blank; with --gbk the exact GBK bytes are written, and each entry of the\n"
        "chapter list ends with one NUL byte.\n",
        stderr);
    return 2;
}

void Write(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// One entry on one line: line breaks inside become blanks, the blanks at its end go.
std::string ReadableEntry(const std::string& entry)
{
    std::string out;
    for (char c : entry) out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool gbk = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gbk") == 0)
            gbk = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() < 2) return Usage();
    const std::string& command = args[0];
    if (!((command == "chapters" && args.size() == 2) || (command == "chapter" && args.size() == 3))) return Usage();

    txt::Text book;
    try {
        book = txt::LoadBookFile(args[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "txtbook: cannot read %s: %s\n", args[1].c_str(), e.what());
        return 1;
    }
    const std::vector<txt::Text> entries = txt::ScanHeadings(book);

    if (command == "chapters") {
        for (const auto& entry : entries) {
            if (gbk) {
                Write(entry);
                std::fputc('\0', stdout);
            } else {
                Write(txt::GbkToUtf8(ReadableEntry(entry)));
                std::fputc('\n', stdout);
            }
        }
        return 0;
    }

    char* end = nullptr;
    const long k = std::strtol(args[2].c_str(), &end, 10);
    const int count = static_cast<int>(entries.size());
    if (end == args[2].c_str() || *end != '\0' || k < 0 || k >= count) {
        std::fprintf(stderr, "txtbook: chapter %s is outside the list (the book has %d chapters)\n", args[2].c_str(),
                     count);
        return 1;
    }
    const auto entry = [&](int i) { return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : txt::Text(); };
    const txt::ChapterCut cut = txt::CutChapter(book, entry, count, static_cast<int>(k));
    Write(gbk ? cut.chapterText : txt::GbkToUtf8(cut.chapterText));
    return 0;
}
