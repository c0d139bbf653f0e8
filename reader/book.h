// Loading a book file into BookText and scanning BookText for chapter headings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_text.h"
#include "base/text_utils.h"
#include "reader/encoding.h"

namespace txt {

// The loading rule: every line break becomes CR LF (a lead byte carries the byte after it
// along unchanged), and the text ends before the first NUL byte.
Text ApplyLoadingRule(std::string_view fileBytes);
// The same on a buffer of its own, without a second copy of the text.
void ApplyLoadingRuleInPlace(std::string& bytes);

// A book file of more bytes is not read: the text, its line breaks and the view's positions
// would not fit.
inline constexpr std::uint64_t kMaxBookFileBytes = std::uint64_t{1} << 30;

// Why a book file could not be read; the message (GBK) says so in Chinese, naming the file and
// keeping the system's reason.
class FileReadError : public Error {
public:
    FileReadError(FileProblem problem, const std::string& path, const std::string& reason);
    FileProblem problem() const { return problem_; }

private:
    FileProblem problem_;
};

// Reads a whole file; throws FileReadError when it is not a regular file, cannot be opened or
// read, or is larger than kMaxBookFileBytes. `path` is in the file system's own encoding (UTF-8).
std::string ReadWholeFile(const std::string& path);

// A book file as the open command reads it: its encoding detected, its text converted to
// the text model (GB18030) when it is not GBK, then the loading rule.
struct BookFile {
    Text text;
    TextEncoding encoding;
};
inline BookFile ReadBookFile(const std::string& path)
{
    BookFile book{ReadWholeFile(path), {}};
    book.encoding = ConvertToBookText(book.text);
    return book;
}

// The book file's text alone.
inline Text LoadBookFile(const std::string& path)
{
    return ReadBookFile(path).text;
}

// Headings of 50 bytes or more are not listed.
inline constexpr std::size_t kMaxHeadingBytes = 50;

// The heading pattern, compiled once per scan as the reader uses it: newline convention ANY,
// C-locale character tables in which \s does not match VT, matched with NOTEMPTY on bytes.
class HeadingScanner {
public:
    enum class Engine { Jit, Interpreter };
    explicit HeadingScanner(Engine engine = Engine::Jit);
    ~HeadingScanner();
    HeadingScanner(const HeadingScanner&) = delete;
    HeadingScanner& operator=(const HeadingScanner&) = delete;

    // Calls onHeading for every listed heading in text order; stops when it returns false.
    void Scan(std::string_view text, const std::function<bool(std::string_view)>& onHeading) const;

    // Whether a text matches the pattern anywhere (for checking the tables).
    bool Matches(std::string_view text) const;

    static const char* Pattern();

private:
    struct Impl;
    Impl* impl_;
    bool jit_ = false;
};

std::vector<Text> ScanHeadings(std::string_view text);

}  // namespace txt
