// How the text view sets a GBK text, without the view: the bytes indexed by paragraph once,
// only the paragraphs asked about decoded and laid out, and the positions, lines and pages over
// them. Given the bytes, a font and the size of the area the text is shown in, it answers where
// lines wrap, where the caret goes and what is on screen, as the view shows it.
//
// Positions are UTF-16 code units of the text as the standard control's toPlainText() gives it
// (one '\n' per line break), so stored reading positions mean the same place. Lines wrap at the
// area's width, at word boundaries or anywhere, as the standard control wraps them.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTextCursor>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/display_transform.h"
#include "reader/line_index.h"
#include "reader/position_map.h"
#include "reader/typesetting.h"

class QPaintDevice;
class QTextLayout;

namespace txt {

class BookLayout {
public:
    // A line on screen: the paragraph (a piece of the index) and the line of its layout.
    struct Line {
        int para = 0;
        int line = 0;
    };
    // The margin around the text, as the standard control has it.
    static constexpr int kMargin = 4;

    BookLayout();
    ~BookLayout();
    BookLayout(const BookLayout&) = delete;
    BookLayout& operator=(const BookLayout&) = delete;

    // --- What is laid out, and how ---

    // Indexes `gbk` without a copy (the bytes must stay while it is shown); the text's first
    // line comes to the top (the pixels smooth scrolling moved out of sight stay as they were).
    void SetBytes(std::string_view gbk);
    // The same bytes in another place: indexed anew there, the top line kept.
    void MoveBytes(std::string_view gbk);
    std::string_view Bytes() const { return bytes_; }
    const LineIndex& Index() const { return index_; }
    // The text's length in positions.
    int Units() const { return static_cast<int>(index_.Units()); }

    // Each change lays the text out anew.
    void SetFont(const QFont& font);
    const QFont& Font() const { return font_; }
    // The device whose resolution the text is laid out for; none: the font's own.
    void SetPaintDevice(const QPaintDevice* device);
    // The area the text is shown in, in pixels; a change of width lays the text out anew.
    void SetViewportSize(QSize size);
    QSize ViewportSize() const { return size_; }
    // Spacing, margins and blank lines; positions are not affected. False when it is the same.
    bool SetTypesetting(const Typesetting& typesetting);
    const Typesetting& CurrentTypesetting() const { return typesetting_; }
    // Shows every paragraph through `transform` (none: the book's own characters); the line at
    // the top keeps the same text there. False when it is the same.
    bool SetDisplayTransform(std::shared_ptr<const DisplayTransform> transform);
    const DisplayTransform* Transform() const { return transform_.get(); }
    const std::shared_ptr<const DisplayTransform>& SharedTransform() const { return transform_; }
    // Forgets every layout (the font or the style changed): the text is laid out anew when asked.
    void Invalidate();

    // --- The text ---

    // Positions [from, to), one '\n' per line break: the book's characters, and as shown.
    QString Text(int from, int to) const;
    QString ShownText(int from, int to) const;
    // A paragraph (piece) as decoded, without its line break.
    QString ParagraphText(int para) const;

    // The position of a byte offset into the bytes (a character start; one inside a line break
    // gives the break's position), and the byte offset of a position.
    int PositionOfByte(std::size_t offset) const;
    std::size_t ByteOfPosition(int position) const;

    // --- Lines ---

    // The width lines wrap at, and where they start in the area's coordinates.
    int WrapWidth() const;
    int TextLeft() const;
    Line LineOf(int position) const;
    // The position a line starts at.
    int LineStart(Line at) const;
    int LineCount(int para) const;
    // A line's room in pixels, spacing included (0 for a hidden blank line).
    int LineHeight(Line at) const;
    bool NextLine(Line& at) const;
    bool PreviousLine(Line& at) const;
    // Where a caret move takes a position, as in the standard control. Up and Down keep the
    // column `desiredX` (worked out from the position while it is negative).
    int VisualMove(int position, QTextCursor::MoveOperation operation, qreal& desiredX) const;
    int VisualMove(int position, QTextCursor::MoveOperation operation) const;
    // The word under a position, as the standard control's double-click and its screen reader
    // interface find it: [first, second).
    std::pair<int, int> WordAt(int position) const;
    // Where the standard control's words end besides blanks: ASCII punctuation.
    static bool IsWordSeparator(QChar c);

    // --- Paragraph layouts ---

    // A paragraph longer than a piece of the index is laid out as one: each piece's layout
    // starts where a line of the whole paragraph starts (the line that runs over the cut from
    // the piece before belongs to it), so lines wrap as in one paragraph. These are the
    // positions each piece's layout holds, [SpanStart, SpanStart + SpanLength).
    int SpanStart(int para) const;
    int SpanLength(int para) const;
    int SpanAt(int position) const;  // the piece whose layout holds a position
    bool EndsParagraph(int para) const { return para + 1 >= index_.Count() || index_.EndsWithBreak(para); }
    // A piece's layout of its shown text, lines set at the wrap width. It stays valid until
    // a few tens of other pieces have been laid out.
    QTextLayout* LayoutOf(int para) const;
    // A piece's positions in its layout (the shown text) and back.
    int ToLayout(int para, int local) const;
    int FromLayout(int para, int layoutPosition) const;
    bool IsBlankParagraph(int para) const;

    // --- What is on screen ---

    // The first line on screen, and the pixels of it scrolled out of sight.
    Line Top() const { return top_; }
    int TopOffset() const { return topOffset_; }
    // The position at the start of the top line.
    int TopPosition() const { return LineStart(top_); }
    // The y of the top line's top: the margin above the text's first line, less what smooth
    // scrolling moved out of sight.
    int TopY() const;
    // The y of a line's top, if it is within `limit` pixels below the top line.
    std::optional<int> LineTop(Line at, int limit) const;
    // The top line that puts the text's last line at the area's bottom (above the margin the
    // standard control keeps below the text).
    Line LastTop() const;
    // The line whose start is nearest before a position, no further than the last top.
    Line LineAtStart(int position) const;
    // The lines wholly on screen from the top one, less one that stays in sight.
    int LinesPerPage() const;
    // The top line a page down (direction 1) or up (-1) brings; none when the text's end is
    // already on screen and the page is down.
    std::optional<Line> PageTop(int direction) const;
    // The position nearest a point, and the caret's rectangle at a position (empty when that
    // line is not on screen), in the area's coordinates.
    int PositionAt(QPoint point) const;
    QRect CursorRect(int position) const;

    // Scrolling, each true when the text on screen moved: to a top line (no further than the
    // last top), by lines, by pixels (smooth scrolling: false at the end), and to the line
    // that starts nearest before a position (a scroll bar's value).
    bool ScrollTo(Line top);
    bool ScrollLines(int lines);
    // The pixels it moved.
    int ScrollPixels(int pixels);
    void ScrollToStart(int position);
    // Brings the line of a position wholly on screen: to the top from above, to the bottom
    // from below.
    bool ShowPosition(int position);
    // Brings positions [from, to) on screen: when they are not all there, the line of `from`
    // becomes the top line.
    bool ShowRange(int from, int to);
    // Where Page Down (direction 1) or Page Up (-1) takes the caret at `position`, scrolling a
    // page as the standard control does; `pageY` keeps the caret's place on screen over pages
    // in a row, `desiredX` its column (each worked out while negative). `scrolled` tells
    // whether the text moved.
    int PageMove(int position, int direction, qreal& desiredX, int& pageY, bool& scrolled);

    // The scroll bar over the text counts positions: its value is the position where the top
    // line starts, so the thumb moves in proportion to the text whatever the length of its
    // paragraphs. The top line is first brought up to the last top if it is below it.
    struct ScrollSteps {
        int maximum = 0;
        int pageStep = 1;
        int singleStep = 1;
        int value = 0;
    };
    ScrollSteps FitScrollSteps();

private:
    // The text of positions [from, to) within one paragraph, as decoded (no characters replaced).
    QString ParagraphRange(int from, int to) const;
    QString SpanText(int para) const;
    std::unique_ptr<QTextLayout> LaidOut(const QString& text) const;
    // The layout's next or previous cursor position from a paragraph position, as a paragraph
    // position that differs from it (while the layout has one).
    int StepInLayout(int para, int local, bool forward, int mode) const;

    std::string_view bytes_;
    LineIndex index_;
    QFont font_;
    const QPaintDevice* device_ = nullptr;
    QSize size_;
    Typesetting typesetting_;
    std::shared_ptr<const DisplayTransform> transform_;

    mutable std::unique_ptr<struct LayoutCache> layouts_;
    mutable std::vector<int> spanStarts_;  // per piece; -1 while not worked out

    Line top_;
    int topOffset_ = 0;  // pixels of the top line above the area's top
};

}  // namespace txt
