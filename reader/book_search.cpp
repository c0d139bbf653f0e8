#include "reader/book_search.h"

#include <string.h>  // memmem

#include <algorithm>
#include <vector>

#include "reader/script_forms.h"

namespace txt {

namespace {

bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// A byte that is always a character of its own, whatever comes before it: never a lead byte,
// never a second byte (0x40 on) and never a four-byte sequence's digit. The byte after it starts
// a character.
bool IsSyncByte(unsigned char b)
{
    return b < 0x30 || InRange(b, 0x3A, 0x3F);
}

// The character's folded form when it is a Latin letter or a digit, halfwidth or fullwidth
// (lower-case ASCII); 0 for every other character, which matches only its own bytes.
char FoldedLatin(const unsigned char* p, std::size_t length)
{
    if (length == 1) {
        const unsigned char b = p[0];
        if (InRange(b, 'A', 'Z')) return static_cast<char>(b - 'A' + 'a');
        if (InRange(b, 'a', 'z') || InRange(b, '0', '9')) return static_cast<char>(b);
        return 0;
    }
    if (length == 2 && p[0] == 0xA3) {
        const unsigned char t = p[1];
        if (InRange(t, 0xC1, 0xDA)) return static_cast<char>(t - 0xC1 + 'a');  // Ａ to Ｚ
        if (InRange(t, 0xE1, 0xFA)) return static_cast<char>(t - 0xE1 + 'a');  // ａ to ｚ
        if (InRange(t, 0xB0, 0xB9)) return static_cast<char>(t - 0xB0 + '0');  // ０ to ９
    }
    return 0;
}

struct QueryChar {
    std::string_view bytes;
    char folded = 0;                                  // nonzero: matches any form of this letter or digit
    const std::vector<std::string>* forms = nullptr;  // set: matches any of these (the other scripts')
};

std::vector<QueryChar> SplitQuery(std::string_view query, const ScriptForms* scripts)
{
    std::vector<QueryChar> chars;
    const auto* p = reinterpret_cast<const unsigned char*>(query.data());
    for (std::size_t i = 0; i < query.size();) {
        const std::size_t length = CharacterBytes(query, i);
        QueryChar c{query.substr(i, length), FoldedLatin(p + i, length)};
        if (scripts && !c.folded) c.forms = scripts->Of(c.bytes);
        // The euro sign has two forms in the text model: CP936's 0x80 and GB18030's A2E3.
        static const std::vector<std::string> kEuro{"\x80", "\xA2\xE3"};
        if (!c.forms && (c.bytes == kEuro[0] || c.bytes == kEuro[1])) c.forms = &kEuro;
        chars.push_back(c);
        i += length;
    }
    return chars;
}

class Matcher {
public:
    Matcher(std::string_view text, std::string_view query, const ScriptForms* scripts)
        : text_(text), chars_(SplitQuery(query, scripts))
    {
        // The leading characters that match only themselves are looked for as bytes; the rest is
        // compared character by character.
        std::size_t bytes = 0;
        for (const QueryChar& c : chars_) {
            if (c.folded || c.forms) break;
            bytes += c.bytes.size();
            ++rawChars_;
        }
        needle_ = query.substr(0, bytes);
        if (!chars_.empty() && chars_[0].folded) {
            const auto c = static_cast<unsigned char>(chars_[0].folded);
            starts_[c] = true;
            if (c >= 'a' && c <= 'z') starts_[c - 'a' + 'A'] = true;
            starts_[0xA3] = true;  // the fullwidth forms' lead byte
        } else if (!chars_.empty() && chars_[0].forms) {
            for (const std::string& form : *chars_[0].forms) starts_[static_cast<unsigned char>(form[0])] = true;
        }
    }

    // Whether a byte may begin a hit of a query that starts with a letter or digit, or with a
    // character written otherwise in another script.
    bool MayStart(unsigned char b) const { return starts_[b]; }

    bool Empty() const { return chars_.empty(); }
    bool HasNeedle() const { return !needle_.empty(); }
    std::string_view Needle() const { return needle_; }

    // The length of a match whose first `from` characters are already known to match at
    // `start`, checking the rest; 0 when there is none.
    std::size_t MatchAt(std::size_t start, std::size_t at, std::size_t from) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        for (std::size_t k = from; k < chars_.size(); ++k) {
            if (at >= text_.size()) return 0;
            const std::size_t length = CharacterBytes(text_, at);
            const QueryChar& c = chars_[k];
            if (c.folded) {
                if (FoldedLatin(p + at, length) != c.folded) return 0;
            } else if (c.forms) {
                const std::string_view shown = text_.substr(at, length);
                if (std::find(c.forms->begin(), c.forms->end(), shown) == c.forms->end()) return 0;
            } else if (text_.substr(at, length) != c.bytes) {
                return 0;
            }
            at += length;
        }
        return at - start;
    }

    std::size_t RawChars() const { return rawChars_; }

private:
    std::string_view text_;
    std::vector<QueryChar> chars_;
    std::string_view needle_;
    std::size_t rawChars_ = 0;
    bool starts_[256] = {};
};

// Keeps a character start that only moves forward, so that telling whether an offset starts a
// character costs, over the whole text, one pass.
class Boundaries {
public:
    explicit Boundaries(std::string_view text) : text_(text) {}

    bool StartsCharacter(std::size_t offset)
    {
        if (offset < known_) return false;  // inside the character last stepped over, or before it
        // From the last byte that is always a character of its own, if it lies after what is known.
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        for (std::size_t j = offset; j > known_; --j) {
            if (IsSyncByte(p[j - 1])) {
                known_ = j;
                break;
            }
        }
        while (known_ < offset) known_ += CharacterBytes(text_, known_);
        return known_ == offset;
    }

private:
    std::string_view text_;
    std::size_t known_ = 0;
};

}  // namespace

std::size_t CharacterBytes(std::string_view text, std::size_t i)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b = p[i];
    if (b < 0x81 || b == 0xFF || i + 1 >= n) return 1;
    const unsigned char second = p[i + 1];
    if (InRange(second, 0x30, 0x39)) {
        const bool four = i + 3 < n && InRange(p[i + 2], 0x81, 0xFE) && InRange(p[i + 3], 0x30, 0x39);
        return four ? 4 : 1;
    }
    if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) return 2;
    return 1;  // a line break or other ASCII byte after a lead byte is read again
}

namespace {

// One form of the query walked through the text a block at a time.
class PatternScan {
public:
    PatternScan(std::string_view text, std::string_view pattern, const ScriptForms* scripts)
        : text_(text), matcher_(text, pattern, scripts), boundaries_(text)
    {
    }

    bool Empty() const { return matcher_.Empty(); }

    // Appends the hits that start in [blockStart, blockEnd) and after the last hit's end.
    void Block(std::size_t blockStart, std::size_t blockEnd, std::vector<SearchHit>& hits)
    {
        std::size_t from = std::max(walk_, blockStart);
        if (matcher_.HasNeedle()) {
            const std::string_view needle = matcher_.Needle();
            while (from < blockEnd) {
                const std::size_t searchEnd = std::min(text_.size(), blockEnd + needle.size() - 1);
                if (searchEnd < from + needle.size()) break;
                const void* found = memmem(text_.data() + from, searchEnd - from, needle.data(), needle.size());
                if (!found) break;
                const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
                // The rest of the word first, then (only for a match) whether it starts a character:
                // where the needle's first character is common, most places found fail the rest.
                const std::size_t length = matcher_.MatchAt(at, at + needle.size(), matcher_.RawChars());
                // The query's last character may be cut short (a lone lead byte): its bytes then
                // begin a longer character of the text, which is no hit.
                if (length && boundaries_.StartsCharacter(at) && EndsACharacter(at, length)) {
                    hits.push_back({at, length});
                    from = at + length;  // hits do not overlap
                    continue;
                }
                from = at + 1;
            }
        } else {
            // The first character is a letter or digit in either width, or has forms in other
            // scripts: the bytes its forms start with mark where a hit may start.
            const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
            while (from < blockEnd) {
                std::size_t at = from;
                while (at < blockEnd && !matcher_.MayStart(p[at])) ++at;
                if (at == blockEnd) {
                    from = blockEnd;
                    break;
                }
                // The bytes first, then (rarely) whether they start a character.
                std::size_t length = matcher_.MatchAt(at, at, 0);
                if (length && !boundaries_.StartsCharacter(at)) length = 0;
                if (length) {
                    hits.push_back({at, length});
                    from = at + length;
                } else {
                    from = at + 1;
                }
            }
        }
        walk_ = std::max(walk_, from);
    }

private:
    // Whether text[at, at + length), at a character's start, ends at a character's end.
    bool EndsACharacter(std::size_t at, std::size_t length) const
    {
        std::size_t p = at;
        while (p < at + length) p += CharacterBytes(text_, p);
        return p == at + length;
    }

    std::string_view text_;
    Matcher matcher_;
    Boundaries boundaries_;
    std::size_t walk_ = 0;  // no hit starts before this (the end of the last one)
};

}  // namespace

SearchOutcome SearchBook(std::string_view text, std::string_view query, std::stop_token stop,
                         const std::function<void(std::span<const SearchHit>)>& onHits, const SearchLimits& limits,
                         const ScriptForms* scripts)
{
    SearchOutcome outcome;
    if (query.empty() || text.empty()) return outcome;
    std::vector<PatternScan> scans;
    const std::vector<std::string> patterns = scripts ? scripts->Variants(query) : std::vector<std::string>();
    if (scripts) {
        scans.reserve(patterns.size());
        for (const std::string& pattern : patterns) scans.emplace_back(text, pattern, scripts);
    } else {
        scans.emplace_back(text, query, nullptr);
    }

    std::vector<SearchHit> found, block;
    const std::size_t blockBytes = std::max<std::size_t>(limits.blockBytes, 1);
    std::size_t lastEnd = 0;  // the end of the last hit listed
    for (std::size_t blockStart = 0; blockStart < text.size(); blockStart += blockBytes) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        const std::size_t blockEnd = std::min(text.size(), blockStart + blockBytes);
        found.clear();
        for (PatternScan& scan : scans) scan.Block(blockStart, blockEnd, found);
        if (scans.size() > 1) {
            std::sort(found.begin(), found.end(), [](const SearchHit& a, const SearchHit& b) {
                return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
            });
        }
        bool full = false;
        for (const SearchHit& hit : found) {
            if (hit.offset < lastEnd) continue;  // overlaps a hit of another form
            if (outcome.hits == limits.maxHits) {
                outcome.capped = true;  // the hit found is the one too many
                full = true;
                break;
            }
            block.push_back(hit);
            lastEnd = hit.offset + hit.length;
            ++outcome.hits;
        }
        if (!block.empty()) {
            onHits(block);
            block.clear();
        }
        if (full) break;
    }
    return outcome;
}

Text HitContext(std::string_view text, const SearchHit& hit, int before, int after)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto isBreak = [&](std::size_t i) { return p[i] == '\r' || p[i] == '\n'; };
    // A character start before the hit: behind the nearest byte that is always a character of
    // its own, looked for within a bounded distance.
    constexpr std::size_t kLookBack = 4096;
    std::size_t start = hit.offset;
    for (std::size_t j = hit.offset; j > 0 && hit.offset - j < kLookBack; --j) {
        if (IsSyncByte(p[j - 1])) {
            start = j;
            break;
        }
        if (j == 1) start = 0;
    }
    std::vector<std::size_t> starts;
    for (std::size_t i = start; i < hit.offset; i += CharacterBytes(text, i)) {
        if (isBreak(i)) {
            starts.clear();
            continue;
        }
        starts.push_back(i);
    }
    const std::size_t first = starts.size() > static_cast<std::size_t>(before)
                                  ? starts[starts.size() - before]
                                  : (starts.empty() ? hit.offset : starts.front());
    std::size_t end = std::min(text.size(), hit.offset + hit.length);
    for (int k = 0; k < after && end < text.size() && !isBreak(end); ++k) end += CharacterBytes(text, end);
    Text context(text.substr(first, end - first));
    std::replace(context.begin(), context.end(), '\t', ' ');
    return context;
}

}  // namespace txt
