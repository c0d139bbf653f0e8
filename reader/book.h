// Loading a book file into BookText and scanning BookText for chapter headings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/encoding.h"
#include "base/text_utils.h"

namespace txt {

// The loading rule: every line break becomes CR LF (a lead byte carries the byte after it
// along unchanged), and the text ends before the first NUL byte.
Text ApplyLoadingRule(std::string_view fileBytes);
// The same on a buffer of its own, without a second copy of the text.
void ApplyLoadingRuleInPlace(std::string& bytes);

// Reads a whole file; throws Error when it cannot be opened or read. `path` is in the
// file system's own encoding.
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
