// The paragraphs of a GBK text as a text view shows them, found in one pass over its bytes:
// where each starts in the bytes and in UTF-16 code units (the view's caret positions), so
// that only the paragraphs on screen are ever decoded.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace txt {

class LineIndex {
public:
    // A paragraph longer than this many bytes is cut, at a character boundary, into pieces
    // that follow each other without a line break: a view lays out one piece at a time.
    static constexpr std::size_t kMaxPieceBytes = 32 * 1024;

    LineIndex() { Build({}); }
    // Indexes text; a large one is split at line feeds and measured on several threads, with
    // the same result as one pass.
    static constexpr std::size_t kMinPartBytes = 8u << 20;
    void Build(std::string_view gbk, std::size_t maxPieceBytes = kMaxPieceBytes,
               std::size_t minPartBytes = kMinPartBytes);

    // Paragraphs (pieces): at least one. The text as a view gives it back has one '\n' for
    // each line break, so its length is Units() and a line break is one position.
    int Count() const { return static_cast<int>(starts_.size()); }
    std::int64_t Units() const { return units_; }
    std::int64_t ByteStart(int i) const { return starts_[static_cast<std::size_t>(i)].byte; }
    std::int64_t UnitStart(int i) const { return starts_[static_cast<std::size_t>(i)].unit; }
    // Where its characters end (before its line break) and how many code units they are.
    std::int64_t ContentEnd(int i) const;
    std::int64_t UnitLength(int i) const;
    // Whether a line break (rather than the next piece of the same paragraph) follows it.
    bool EndsWithBreak(int i) const;
    // The paragraph that holds a position: the last one starting at or before it.
    int ParagraphAt(std::int64_t unit) const;
    // Every character converts back to the same bytes: GbkToUtf16 gives no U+FFFD for bad
    // bytes, and every line break is CR LF, with no control character but tab.
    bool ConvertsBack() const { return clean_; }

private:
    struct Start {
        std::int64_t byte;
        std::int64_t unit;
    };
    std::string_view text_;
    std::vector<Start> starts_;
    std::int64_t units_ = 0;
    bool clean_ = true;
};

}  // namespace txt
