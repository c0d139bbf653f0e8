// A synthetic GBK novel for the benchmarks: paragraphs of Chinese text with LF line ends and
// a chapter heading every `chapterBytes` bytes, made the same way on every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/book.h"
#include "reader/chapter.h"

namespace txt::bench {

// `traditional`: the same in traditional characters, all of them in Big5 too.
std::string SyntheticBook(std::size_t bytes, std::size_t chapterBytes, bool traditional = false);

// The synthetic 100 MB book with about 10,000 headings, written once to a temporary file.
const std::string& SyntheticBookFile();
inline constexpr std::size_t kSyntheticBytes = 100u << 20;
inline constexpr std::size_t kSyntheticChapterBytes = 10u << 10;
// The same size with one heading only, at the top: the open command shows it whole.
const std::string& SyntheticFullTextBookFile();

// The open command's path without its window: read (detecting the encoding), the loading
// rule, the heading scan and the first chapter's cut.
struct OpenedBook {
    BookFile book;
    std::vector<Text> entries;
    ChapterCut first;
};
OpenedBook OpenBook(const std::string& path);

// Peak resident memory of this process so far, in bytes.
std::size_t PeakResidentBytes();

}  // namespace txt::bench
