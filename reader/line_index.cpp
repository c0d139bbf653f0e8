#include "reader/line_index.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/codepage.h"

namespace txt {

namespace {

struct Part {
    std::vector<std::int64_t> byteStarts;  // paragraph starts
    std::vector<std::int64_t> unitStarts;  // relative to the part's first paragraph
    std::int64_t units = 0;                // the part's code units, line breaks included
    bool clean = true;
    bool endsWithBreak = false;  // its last paragraph ends with a line break
};

// Measures [from, to) of the text; `from` starts a paragraph, `to` is the text's end or just
// after a line feed.
void Measure(std::string_view text, std::size_t from, std::size_t to, std::size_t maxPiece, Part& part)
{
    std::size_t at = from;
    while (at < to) {
        const GbkParagraph p = MeasureGbkParagraph(text.substr(0, to), at, maxPiece);
        part.byteStarts.push_back(static_cast<std::int64_t>(at));
        part.unitStarts.push_back(part.units);
        const bool hasBreak = p.next != p.contentEnd;
        part.units += static_cast<std::int64_t>(p.units) + (hasBreak ? 1 : 0);
        part.clean = part.clean && p.clean;
        part.endsWithBreak = hasBreak;
        at = p.next;
    }
}

}  // namespace

void LineIndex::Build(std::string_view gbk, std::size_t maxPieceBytes, std::size_t minPartBytes)
{
    text_ = gbk;
    starts_.clear();
    units_ = 0;
    clean_ = true;
    if (maxPieceBytes == 0) maxPieceBytes = 1;

    // Parts of at least minPartBytes, cut just after a line feed: a line feed is never carried
    // along by a character, so each part starts a paragraph exactly where one pass would.
    const std::size_t kMinPart = std::max<std::size_t>(minPartBytes, 1);
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    const std::size_t partCount = std::max<std::size_t>(1, std::min<std::size_t>(cores, gbk.size() / kMinPart));
    std::vector<std::size_t> cuts{0};
    for (std::size_t k = 1; k < partCount; ++k) {
        const std::size_t want = std::max(cuts.back(), gbk.size() / partCount * k);
        const void* lf = want < gbk.size() ? std::memchr(gbk.data() + want, '\n', gbk.size() - want) : nullptr;
        if (!lf) break;
        cuts.push_back(static_cast<std::size_t>(static_cast<const char*>(lf) - gbk.data()) + 1);
    }
    cuts.push_back(gbk.size());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (cuts.size() == 1) cuts.push_back(0);  // an empty text: one empty part

    std::vector<Part> parts(cuts.size() - 1);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 1; k < parts.size(); ++k)
            threads.emplace_back([&, k] { Measure(gbk, cuts[k], cuts[k + 1], maxPieceBytes, parts[k]); });
        Measure(gbk, cuts[0], cuts[1], maxPieceBytes, parts[0]);
    }

    std::size_t total = 1;
    for (const Part& part : parts) total += part.byteStarts.size();
    starts_.reserve(total);
    for (const Part& part : parts) {
        for (std::size_t i = 0; i < part.byteStarts.size(); ++i)
            starts_.push_back({part.byteStarts[i], units_ + part.unitStarts[i]});
        units_ += part.units;
        clean_ = clean_ && part.clean;
    }
    // After a final line break (or in an empty text) stands an empty paragraph, as in a text
    // document.
    if (starts_.empty() || parts.back().endsWithBreak)
        starts_.push_back({static_cast<std::int64_t>(gbk.size()), units_});
}

std::int64_t LineIndex::ContentEnd(int i) const
{
    const std::size_t k = static_cast<std::size_t>(i);
    const std::int64_t start = starts_[k].byte;
    if (k + 1 == starts_.size()) return static_cast<std::int64_t>(text_.size());
    std::int64_t end = starts_[k + 1].byte;
    // Characters never hold a CR or an LF: those at the end are the line break (CR LF, CR CR
    // LF, a lone CR or LF).
    if (end > start && text_[static_cast<std::size_t>(end - 1)] == '\n') --end;
    while (end > start && text_[static_cast<std::size_t>(end - 1)] == '\r') --end;
    return end;
}

bool LineIndex::EndsWithBreak(int i) const
{
    const std::size_t k = static_cast<std::size_t>(i);
    if (k + 1 == starts_.size()) return false;
    const char last = text_[static_cast<std::size_t>(starts_[k + 1].byte - 1)];
    return last == '\n' || last == '\r';
}

std::int64_t LineIndex::UnitLength(int i) const
{
    const std::size_t k = static_cast<std::size_t>(i);
    const std::int64_t next = k + 1 == starts_.size() ? units_ : starts_[k + 1].unit;
    return next - starts_[k].unit - (EndsWithBreak(i) ? 1 : 0);
}

int LineIndex::ParagraphAt(std::int64_t unit) const
{
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), unit,
                                     [](std::int64_t u, const Start& s) { return u < s.unit; });
    return it == starts_.begin() ? 0 : static_cast<int>(it - starts_.begin()) - 1;
}

}  // namespace txt
