// txtbook: how a book splits, without a window. Uses the same core as the reader.
//   txtbook chapters FILE [--gbk]   the chapter list, one entry a line
//   txtbook chapter FILE K [--gbk]  chapter K (0-based) as the reader cuts it
//   txtbook info FILE               the detected encoding, the size and the number of chapters
//   txtbook find FILE WORD          every hit of WORD, as the reader's find bar lists them
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/book_search.h"
#include "reader/chapter.h"
#include "reader/encoding.h"

namespace {

int Usage()
{
    std::fputs(
        "usage: txtbook chapters FILE [--gbk]\n"
        "       txtbook chapter FILE K [--gbk]\n"
        "       txtbook info FILE\n"
        "       txtbook find FILE WORD\n"
        "The book may be GBK, GB18030, UTF-8, UTF-16 or Big5; its encoding is detected as the\n"
        "reader does. Output is UTF-8. In the chapter list each entry's line breaks and trailing\n"
        "blanks are shown as one blank; with --gbk the exact bytes the reader's rules work on\n"
        "are written (GBK, or GB18030 for a book in another encoding), and each entry of the\n"
        "chapter list ends with one NUL byte. find writes one hit a line: how far through the\n"
        "book it is, its chapter and the text around it, separated by tabs; WORD is UTF-8, and\n"
        "Latin letters and digits match in either case and width.\n",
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

// A chapter index: decimal digits only, with an optional minus sign.
bool ParseIndex(const std::string& text, long& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && errno == 0 &&
           (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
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
    if (!((command == "chapters" && args.size() == 2) || (command == "chapter" && args.size() == 3) ||
          (command == "info" && args.size() == 2) || (command == "find" && args.size() == 3)))
        return Usage();
    long k = 0;
    if (command == "chapter" && !ParseIndex(args[2], k)) {
        std::fprintf(stderr, "txtbook: %s is no chapter number\n", args[2].c_str());
        return Usage();
    }

    struct stat status {};
    if (stat(args[1].c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "txtbook: cannot read %s: it is a folder\n", args[1].c_str());
        return 1;
    }
    txt::BookFile book;
    std::size_t fileSize = 0;
    try {
        std::string bytes = txt::ReadWholeFile(args[1]);
        fileSize = bytes.size();
        book.encoding = txt::ConvertToBookBytes(bytes);
        txt::ApplyLoadingRuleInPlace(bytes);
        book.text = std::move(bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "txtbook: cannot read %s: %s\n", args[1].c_str(), e.what());
        return 1;
    }
    const std::vector<txt::Text> entries = txt::ScanHeadings(book.text);

    if (command == "info") {
        std::printf("encoding: %s\nbytes: %zu\nchapters: %zu\n", txt::EncodingName(book.encoding).c_str(), fileSize,
                    entries.size());
        return 0;
    }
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

    const int count = static_cast<int>(entries.size());
    const auto entryAt = [&](int i) {
        return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : txt::Text();
    };
    if (command == "find") {
        const txt::ChapterMap chapters(book.text, entryAt, count);
        const txt::SearchOutcome outcome = txt::SearchBook(
            book.text, txt::Utf8ToGb18030(args[2]), std::stop_token(), [&](std::span<const txt::SearchHit> hits) {
                for (const txt::SearchHit& hit : hits) {
                    const std::optional<int> chapter = chapters.ChapterAt(hit.offset);
                    const std::string line = txt::PercentText(txt::PercentOf(hit.offset, book.text.size())) + '\t' +
                                             ReadableEntry(chapter ? entryAt(*chapter) : txt::Text()) + '\t' +
                                             txt::HitContext(book.text, hit);
                    Write(txt::GbkToUtf8(line));
                    std::fputc('\n', stdout);
                }
            });
        if (outcome.capped) std::fprintf(stderr, "txtbook: only the first %zu hits are listed\n", outcome.hits);
        return 0;
    }
    if (k < 0 || k >= count) {
        std::fprintf(stderr, "txtbook: chapter %s is outside the list (the book has %d chapters)\n", args[2].c_str(),
                     count);
        return 1;
    }
    const auto entry = [&](int i) { return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : txt::Text(); };
    const txt::ChapterCut cut = txt::CutChapter(book.text, entry, count, static_cast<int>(k));
    Write(gbk ? cut.chapterText : txt::GbkToUtf8(cut.chapterText));
    return 0;
}
