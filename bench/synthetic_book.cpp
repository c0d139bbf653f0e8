#include "synthetic_book.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/codepage.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace txt::bench {

std::string SyntheticBook(std::size_t bytes, std::size_t chapterBytes, bool traditional)
{
    // Common characters; now and then a line holds 第 in an ordinary sentence, as real books do.
    const std::string alphabet = Utf8ToGbk(
        traditional ? "天下大勢分久必合合久必分周末七國爭並入於秦及秦滅之後楚漢又說話的人來去也不是了在有這我他們"
                      "得一次到時候看見心裡想著那個地方山水風雲雷雨江湖英雄豪傑"
                    : "天下大势分久必合合久必分周末七国争并入于秦及秦灭之后楚汉又说话的人来去也不是了在有这我他们"
                      "得一次到时候看见心里想着那个地方山水风云雷雨江湖英雄豪杰");
    const std::string ordinal = Utf8ToGbk(traditional ? "他第一次看見" : "他第一次看见");
    std::uniform_int_distribution<int> oneIn(0, 9);
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() / 2 - 1);
    std::uniform_int_distribution<int> lineLength(20, 160);
    static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string book;
    book.reserve(bytes + 4096);
    book += Utf8ToGbk(traditional ? "合成之書\n作者：基準\n\n" : "合成之书\n作者：基准\n\n");
    int chapter = 1;
    std::size_t nextHeading = 0;
    while (book.size() < bytes) {
        if (book.size() >= nextHeading) {
            std::string number;
            for (char c : std::to_string(chapter)) number += kDigits[c - '0'];
            book += Utf8ToGbk(
                ("第" + number + (traditional ? "章 標題" : "章 标题") + std::to_string(chapter) + "\n").c_str());
            ++chapter;
            nextHeading = book.size() + chapterBytes;
        }
        book += "\xA1\xA1\xA1\xA1";  // the double-byte blanks that indent a paragraph
        const int chars = lineLength(rng);
        for (int i = 0; i < chars; ++i) book.append(alphabet, pick(rng) * 2, 2);
        if (oneIn(rng) == 0) book += ordinal;
        book += "\xA1\xA3\n";  // 。
    }
    book += Utf8ToGbk(traditional ? "全書完。這是合成之書的最後一行，用來結束最後一章的文字。\n"
                                  : "全书完。这是合成之书的最后一行，用来结束最后一章的文字。\n");
    return book;
}

namespace {
std::string WriteSyntheticBook(const char* name, std::size_t chapterBytes)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp ? tmp : "/tmp") + "/" + name;
    const std::string book = SyntheticBook(kSyntheticBytes, chapterBytes);
    if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
        std::fwrite(book.data(), 1, book.size(), f);
        std::fclose(f);
    }
    return p;
}
}  // namespace

const std::string& SyntheticBookFile()
{
    static const std::string path = WriteSyntheticBook("txt-synthetic-book.txt", kSyntheticChapterBytes);
    return path;
}

const std::string& SyntheticFullTextBookFile()
{
    static const std::string path = WriteSyntheticBook("txt-synthetic-fulltext-book.txt", kSyntheticBytes * 2);
    return path;
}

std::size_t PeakResidentBytes()
{
#if defined(__linux__)
    // The address space's own high-water mark: getrusage's maximum carries over an exec from
    // the process that started this one.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        std::size_t kb = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
        }
        std::fclose(status);
        if (kb != 0) return kb * 1024;
    }
#endif
#if !defined(_WIN32)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
#else
    return 0;
#endif
}

OpenedBook OpenBook(const std::string& path)
{
    OpenedBook o;
    o.book = ReadBookFile(path);
    o.entries = ScanHeadings(o.book.text);
    const int count = static_cast<int>(o.entries.size());
    o.first = CutChapter(
        o.book.text, [&](int i) { return i >= 0 && i < count ? o.entries[static_cast<std::size_t>(i)] : Text(); },
        count, 0);
    return o;
}

}  // namespace txt::bench
