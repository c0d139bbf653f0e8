// The pieces the chapter rules' files share: the line scanner (chapter_rules.cpp), 自动's choice
// (chapter_auto.cpp), de-duplication (chapter_dedup.cpp) and one's own pattern
// (chapter_custom_pattern.cpp). Not for other callers: chapter_rules.h is the interface.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/chapter_rules.h"

namespace txt::chapter_rules_parts {

// Lines longer than this (blanks at either end left out) are no heading for any rule.
inline constexpr std::size_t kMaxBuiltinLineBytes = 256;
inline constexpr std::size_t kMaxCustomLineBytes = 512;
// Per match attempt: a pattern that backtracks past this ends the scan with a message.
inline constexpr uint32_t kMatchLimit = 2'000'000;
inline constexpr uint32_t kDepthLimit = 10'000;
// Let the caller's window answer every so many lines.
inline constexpr std::size_t kProgressLines = 8192;

inline bool IsBlankAt(std::string_view s, std::size_t i, std::size_t& width)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || b == '\t' || b == '\r') {
        width = 1;
        return true;
    }
    if (b == 0xA1 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA1) {  // 　
        width = 2;
        return true;
    }
    return false;
}

// [from, to) without blanks at either end.
inline void TrimLine(std::string_view s, std::size_t& from, std::size_t& to)
{
    std::size_t w = 0;
    while (from < to && IsBlankAt(s, from, w)) from += w;
    while (to > from) {
        const auto b = static_cast<unsigned char>(s[to - 1]);
        if (b == ' ' || b == '\t' || b == '\r') {
            --to;
        } else if (to - from >= 2 && b == 0xA1 && static_cast<unsigned char>(s[to - 2]) == 0xA1 &&
                   !IsTrailPosition(s.substr(from, to - from), to - from - 1)) {
            to -= 2;
        } else {
            break;
        }
    }
}

std::string_view TrimUtf8(std::string_view s);

// A title the list shows: its first kMaxTitleChars characters, and … when it runs longer.
inline constexpr std::size_t kMaxTitleChars = 48;
std::string ShortTitle(std::string_view utf8);

// What makes two headings one chapter: their number and heading word (第001回 and 第一回), else
// the title without blanks.
std::u32string ChapterKey(std::string_view gbk);

// The number a heading carries near its start (第十二章, 12、, 【第三章】), or -1.
long long HeadingNumber(std::string_view gbk);

// Whether a line (its blanks at the front left out) can begin a built-in heading: a quick look at
// its first character's bytes, before the line is decoded at all.
bool MayBeginBuiltinHeading(std::string_view gbk);

inline std::string CompileMessage(int error)
{
    std::array<PCRE2_UCHAR, 256> buffer{};
    pcre2_get_error_message(error, buffer.data(), buffer.size());
    return reinterpret_cast<const char*>(buffer.data());
}

// A compiled line pattern: UTF, multi-line, CR LF/LF/CR line ends, with a match limit.
class LinePattern {
public:
    explicit LinePattern(std::string_view utf8)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        compile_ = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(compile_, PCRE2_NEWLINE_ANYCRLF);
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_NEVER_BACKSLASH_C, &error, &offset, compile_);
        if (!code_) {
            pcre2_compile_context_free(compile_);
            // \C takes one byte of a character: a title found by it could begin inside one.
            if (error == PCRE2_ERROR_BACKSLASH_C_CALLER_DISABLED || error == PCRE2_ERROR_BACKSLASH_C_LIBRARY_DISABLED)
                throw ChapterRuleError(ChapterRuleError::Kind::Refused,
                                       "这个规则用了 \\C：它只匹配一个字的一个字节，找到的标题会从一个字的中间开始，"
                                       "请改用 . 或 \\X");
            // The offset PCRE2 gives is in code units (bytes); the user counts characters.
            std::size_t characters = 0;
            for (std::size_t i = 0; i < offset && i < utf8.size(); ++i)
                if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++characters;
            throw ChapterRuleError(ChapterRuleError::Kind::Compile, CompileMessage(error), characters);
        }
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        match_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
    }
    ~LinePattern()
    {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(match_);
        pcre2_code_free(code_);
        pcre2_compile_context_free(compile_);
    }
    LinePattern(const LinePattern&) = delete;
    LinePattern& operator=(const LinePattern&) = delete;

    // Where the first match in the text begins, or npos; throws when the match limit is reached.
    // The text is the decoder's UTF-8, always valid: PCRE2 need not check it at every call.
    std::size_t Find(std::string_view text, uint32_t options = PCRE2_NO_UTF_CHECK) const
    {
        const int rc =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, match_, context_);
        if (rc >= 0) return pcre2_get_ovector_pointer(match_)[0];
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
            rc == PCRE2_ERROR_JIT_STACKLIMIT)
            throw ChapterRuleError(ChapterRuleError::Kind::MatchLimit,
                                   "这个规则回溯过多，超出了匹配上限，已停止查找（" + CompileMessage(rc) + "）");
        return std::string_view::npos;
    }

private:
    pcre2_compile_context* compile_ = nullptr;
    pcre2_code* code_ = nullptr;
    pcre2_match_data* match_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

// One line of the book: [begin, end) without its line break; next is where the following starts.
struct Line {
    std::size_t begin, end, next;
};

// Calls visit(line, lineNumber) for every line; stops early when progress says so.
template <class Visit>
void ForEachLine(std::string_view book, const ScanProgress& progress, Visit visit)
{
    std::size_t number = 0;
    for (std::size_t at = 0; at < book.size(); ++number) {
        const void* lf = std::memchr(book.data() + at, '\n', book.size() - at);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - book.data()) : book.size();
        const Line line{at, end > at && book[end - 1] == '\r' ? end - 1 : end, lf ? end + 1 : book.size()};
        visit(line, number);
        at = line.next;
        if (progress && number % kProgressLines == kProgressLines - 1 && !progress()) return;
    }
}

// Scans the lines with patterns: the entry of a line is its title from where the first pattern
// matches to the line's end, blanks at either end trimmed.
struct PatternScan {
    std::vector<const LinePattern*> patterns;  // one list per pattern
    std::size_t maxLineBytes;
    bool (*firstCharacter)(std::string_view) = nullptr;  // a quick test on a line's first character
};

// A line's title by the patterns: where the first one matches in its decoded text, to its end.
void MatchLine(std::string_view utf8, const Line& line, std::size_t number, const PatternScan& scan,
               std::vector<std::vector<HeadingEntry>>& lists);
// Every line of the book through the patterns, one list of entries for each.
std::vector<std::vector<HeadingEntry>> ScanLines(std::string_view book, const PatternScan& scan,
                                                 const ScanProgress& progress);

// 默认's matches with the starts and ends of their lines.
std::vector<HeadingEntry> ScanDefault(std::string_view book);
// The built-in rules' compiled patterns, by the rule's place in ChapterRules() (none for 默认).
const std::vector<std::unique_ptr<LinePattern>>& BuiltinPatterns();

// Whether book[from, to) holds anything but blanks and line breaks.
bool HasTextBetween(std::string_view book, std::size_t from, std::size_t to);
// Whether chapter j holds any text besides its heading line.
std::vector<bool> ChaptersWithText(std::string_view book, const std::vector<HeadingEntry>& entries);

}  // namespace txt::chapter_rules_parts
