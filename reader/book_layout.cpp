#include "reader/book_layout.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>

#include "platform/codepage.h"
#include "reader/shown_text.h"

namespace txt {

// Laid-out paragraphs, the most recently used first. A pointer handed out stays valid until
// `kKept` other paragraphs have been laid out.
struct LayoutCache {
    // At most this many paragraphs, and laid-out text of at most kMaxChars characters (a book
    // of very long paragraphs is not kept laid out whole); the newest kKept stay in any case.
    static constexpr std::size_t kCapacity = 512;
    static constexpr qsizetype kMaxChars = 1 << 20;
    static constexpr std::size_t kKept = 32;
    struct Entry {
        int para;
        std::unique_ptr<QTextLayout> layout;
        PositionMap map;  // the paragraph's positions in the laid-out (shown) text
    };
    std::list<Entry> order;
    std::unordered_map<int, decltype(order)::iterator> byPara;
    qsizetype chars = 0;

    QTextLayout* Find(int para)
    {
        const auto it = byPara.find(para);
        if (it == byPara.end()) return nullptr;
        order.splice(order.begin(), order, it->second);
        return order.front().layout.get();
    }
    const PositionMap* MapOf(int para) const
    {
        const auto it = byPara.find(para);
        return it == byPara.end() ? nullptr : &it->second->map;
    }
    QTextLayout* Add(int para, std::unique_ptr<QTextLayout> layout, PositionMap map)
    {
        chars += layout->text().size();
        order.push_front({para, std::move(layout), std::move(map)});
        byPara[para] = order.begin();
        while (order.size() > kKept && (order.size() > kCapacity || chars > kMaxChars)) {
            chars -= order.back().layout->text().size();
            byPara.erase(order.back().para);
            order.pop_back();
        }
        return order.front().layout.get();
    }
    void Clear()
    {
        order.clear();
        byPara.clear();
        chars = 0;
    }
};

namespace {

bool Before(BookLayout::Line a, BookLayout::Line b)
{
    return a.para < b.para || (a.para == b.para && a.line < b.line);
}

bool Same(BookLayout::Line a, BookLayout::Line b)
{
    return a.para == b.para && a.line == b.line;
}

}  // namespace

bool BookLayout::IsWordSeparator(QChar c)
{
    return c.unicode() < 128 && std::strchr(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\", c.toLatin1()) && c.unicode() != 0;
}

BookLayout::BookLayout() : layouts_(std::make_unique<LayoutCache>())
{
    SetBytes({});
}

BookLayout::~BookLayout() = default;

// --- What is laid out, and how ---

void BookLayout::SetBytes(std::string_view gbk)
{
    bytes_ = gbk;
    index_.Build(gbk);
    layouts_->Clear();
    spanStarts_.assign(static_cast<std::size_t>(index_.Count()), -1);
    top_ = {};
}

void BookLayout::MoveBytes(std::string_view gbk)
{
    const Line top = top_;
    bytes_ = gbk;
    index_.Build(gbk);
    spanStarts_.resize(static_cast<std::size_t>(index_.Count()), -1);
    top_ = top;
    Invalidate();
}

void BookLayout::SetFont(const QFont& font)
{
    font_ = font;
    Invalidate();
}

void BookLayout::SetPaintDevice(const QPaintDevice* device)
{
    device_ = device;
    Invalidate();
}

void BookLayout::SetViewportSize(QSize size)
{
    if (size == size_) return;
    const bool wraps = size.width() != size_.width();
    size_ = size;
    if (wraps) Invalidate();
}

bool BookLayout::SetTypesetting(const Typesetting& typesetting)
{
    if (typesetting == typesetting_) return false;
    typesetting_ = typesetting;
    topOffset_ = 0;
    Invalidate();
    return true;
}

bool BookLayout::SetDisplayTransform(std::shared_ptr<const DisplayTransform> transform)
{
    if (transform == transform_) return false;
    // The line at the top keeps the same text there.
    const int topPosition = LineStart(top_);
    transform_ = std::move(transform);
    layouts_->Clear();
    top_ = LineOf(topPosition);
    return true;
}

void BookLayout::Invalidate()
{
    layouts_->Clear();
    std::fill(spanStarts_.begin(), spanStarts_.end(), -1);
    top_.line = std::min(top_.line, std::max(LineCount(top_.para) - 1, 0));
}

// --- The text ---

QString BookLayout::Text(int from, int to) const
{
    return TextIn(index_, bytes_, from, to);
}

QString BookLayout::ShownText(int from, int to) const
{
    if (!transform_) return Text(from, to);
    return ShownTextIn(index_, bytes_, *transform_, from, to);
}

QString BookLayout::ParagraphText(int para) const
{
    return ParagraphTextIn(index_, bytes_, para);
}

int BookLayout::PositionOfByte(std::size_t offset) const
{
    const std::string_view bytes = bytes_;
    offset = std::min(offset, bytes.size());
    // The last paragraph starting at or before the offset.
    int low = 0;
    int high = index_.Count() - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (static_cast<std::size_t>(index_.ByteStart(mid)) <= offset) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    const auto start = static_cast<std::size_t>(index_.ByteStart(low));
    const auto end = std::min(static_cast<std::size_t>(index_.ContentEnd(low)), bytes.size());
    if (offset >= end) return static_cast<int>(index_.UnitStart(low) + index_.UnitLength(low));
    return static_cast<int>(index_.UnitStart(low)) +
           static_cast<int>(GbkToUtf16(bytes.substr(start, offset - start)).size());
}

std::size_t BookLayout::ByteOfPosition(int position) const
{
    const std::string_view bytes = bytes_;
    position = std::clamp(position, 0, static_cast<int>(index_.Units()));
    const int para = index_.ParagraphAt(position);
    auto at = static_cast<std::size_t>(index_.ByteStart(para));
    const auto end = std::min(static_cast<std::size_t>(index_.ContentEnd(para)), bytes.size());
    if (at >= end) return at;
    // Read as PositionOfByte reads it, so that the two give each other back.
    const auto units = static_cast<std::size_t>(position - index_.UnitStart(para));
    return at + GbkByteAtUnit(bytes.substr(at, end - at), units);
}

// --- Paragraph layouts ---

QString BookLayout::ParagraphRange(int from, int to) const
{
    QString out;
    for (int p = index_.ParagraphAt(from); p < index_.Count() && index_.UnitStart(p) < to; ++p) {
        const int start = static_cast<int>(index_.UnitStart(p));
        const QString text = ParagraphText(p);
        const int a = std::max(from - start, 0);
        const int b = std::min(to - start, static_cast<int>(text.size()));
        if (b > a) out += QStringView(text).mid(a, b - a);
    }
    return out;
}

int BookLayout::SpanStart(int para) const
{
    if (para == 0 || index_.EndsWithBreak(para - 1)) return static_cast<int>(index_.UnitStart(para));
    if (spanStarts_[static_cast<std::size_t>(para)] >= 0) return spanStarts_[static_cast<std::size_t>(para)];
    // Worked out from the nearest piece before whose start is known, at most kChain pieces
    // back: a jump into the middle of a paragraph of many megabytes starts its lines afresh
    // there rather than laying out everything before it.
    constexpr int kChain = 16;
    int first = para - 1;
    while (first > 0 && !index_.EndsWithBreak(first - 1) && spanStarts_[static_cast<std::size_t>(first)] < 0 &&
           para - first < kChain)
        --first;
    if (first > 0 && !index_.EndsWithBreak(first - 1) && spanStarts_[static_cast<std::size_t>(first)] < 0)
        spanStarts_[static_cast<std::size_t>(first)] = static_cast<int>(index_.UnitStart(first));
    for (int k = first + 1; k <= para; ++k) {
        // The last line of the piece before, laid out from its own start up to the cut, runs
        // over the cut: it starts this piece's layout.
        const int from = SpanStart(k - 1);
        const int cut = static_cast<int>(index_.UnitStart(k));
        const std::unique_ptr<QTextLayout> probe = LaidOut(ParagraphRange(from, cut));
        const int lines = probe->lineCount();
        // A piece that is one line wide (a view of enormous width) keeps the cut as a break.
        const int last = lines > 1 ? from + probe->lineAt(lines - 1).textStart() : cut;
        spanStarts_[static_cast<std::size_t>(k)] = last;
    }
    return spanStarts_[static_cast<std::size_t>(para)];
}

int BookLayout::SpanLength(int para) const
{
    const int end =
        EndsParagraph(para) ? static_cast<int>(index_.UnitStart(para) + index_.UnitLength(para)) : SpanStart(para + 1);
    return end - SpanStart(para);
}

int BookLayout::SpanAt(int position) const
{
    const int para = index_.ParagraphAt(position);
    if (!EndsParagraph(para) && position >= SpanStart(para + 1)) return para + 1;
    return para;
}

QString BookLayout::SpanText(int para) const
{
    const int start = SpanStart(para);
    if (start == index_.UnitStart(para) && EndsParagraph(para)) return ParagraphText(para);
    return ParagraphRange(start, start + SpanLength(para));
}

QTextLayout* BookLayout::LayoutOf(int para) const
{
    if (QTextLayout* found = layouts_->Find(para)) return found;
    PositionMap map;
    QString text = SpanText(para);
    if (transform_) text = transform_->Display(text, map);
    if (typesetting_.uniformIndent && (para == 0 || index_.EndsWithBreak(para - 1))) {
        // Every paragraph starts with two full-width blanks: the blanks it has are shown as them.
        qsizetype blanks = 0;
        while (blanks < text.size() && (text.at(blanks) == u' ' || text.at(blanks) == u'\t' ||
                                        text.at(blanks) == QChar(0x3000) || text.at(blanks) == QChar(0xA0)))
            ++blanks;
        if (blanks < text.size()) {  // a paragraph of blanks alone stays as it is
            text = QStringLiteral("\u3000\u3000") + text.mid(blanks);
            map = map.WithLeadingReplaced(static_cast<int>(blanks), 2);
        }
    }
    return layouts_->Add(para, LaidOut(text), std::move(map));
}

std::unique_ptr<QTextLayout> BookLayout::LaidOut(const QString& text) const
{
    auto layout = std::make_unique<QTextLayout>(text, font_, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal width = WrapWidth();
    const qreal pitch = typesetting_.lineSpacingPercent / 100.0;
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        if (pitch == 1.0) {
            line.setPosition(QPointF(0, y));
            y += line.height();
        } else {
            // The extra room of a wider spacing is shared above and below the line.
            const qreal extra = line.height() * (pitch - 1.0);
            line.setPosition(QPointF(0, y + extra / 2));
            y += qCeil(line.height() * pitch);
        }
    }
    layout->endLayout();
    return layout;
}

int BookLayout::ToLayout(int para, int local) const
{
    if (!transform_ && !typesetting_.uniformIndent) return local;
    LayoutOf(para);
    const PositionMap* map = layouts_->MapOf(para);
    return map ? map->ToDisplay(local) : local;
}

int BookLayout::FromLayout(int para, int layoutPosition) const
{
    if (!transform_ && !typesetting_.uniformIndent) return layoutPosition;
    LayoutOf(para);
    const PositionMap* map = layouts_->MapOf(para);
    return map ? map->ToSource(layoutPosition) : layoutPosition;
}

int BookLayout::StepInLayout(int para, int local, bool forward, int mode) const
{
    const QTextLayout* layout = LayoutOf(para);
    const auto how = static_cast<QTextLayout::CursorMode>(mode);
    // A shown phrase longer than the book's is crossed in one step.
    for (int at = ToLayout(para, local);;) {
        const int next = forward ? layout->nextCursorPosition(at, how) : layout->previousCursorPosition(at, how);
        if (next == at) return local;
        const int back = FromLayout(para, next);
        if (forward ? back > local : back < local) return back;
        at = next;
    }
}

bool BookLayout::IsBlankParagraph(int para) const
{
    const QString text = LayoutOf(para)->text();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// --- Lines ---

int BookLayout::WrapWidth() const
{
    const Typesetting& t = typesetting_;
    int width = size_.width() - 2 * kMargin - t.leftMargin - t.rightMargin;
    if (t.maxWidth > 0) width = std::min(width, t.maxWidth);
    // Margins wider than the window still leave room for a few characters.
    if (t.leftMargin > 0 || t.rightMargin > 0 || t.maxWidth > 0)
        width = std::max(width, 2 * QFontMetrics(font_).height());
    return std::max(width, 1);
}

int BookLayout::TextLeft() const
{
    const Typesetting& t = typesetting_;
    const int room = size_.width() - 2 * kMargin - t.leftMargin - t.rightMargin;
    int left = kMargin + t.leftMargin + std::max(room - WrapWidth(), 0) / 2;  // a narrower text is centred
    if (left + WrapWidth() > size_.width()) left = std::max(size_.width() - WrapWidth() - kMargin, 0);
    return left;
}

int BookLayout::LineCount(int para) const
{
    return std::max(LayoutOf(para)->lineCount(), 1);
}

int BookLayout::LineHeight(Line at) const
{
    const QTextLayout* layout = LayoutOf(at.para);
    const Typesetting& t = typesetting_;
    if (t.hideBlankLines && IsBlankParagraph(at.para)) return 0;
    if (at.line >= layout->lineCount()) return QFontMetrics(font_).lineSpacing();
    const qreal height = layout->lineAt(at.line).height();
    int pitch = t.lineSpacingPercent == 100 ? qCeil(height) : qCeil(height * t.lineSpacingPercent / 100.0);
    if (at.line + 1 >= layout->lineCount()) pitch += t.paragraphSpacing;
    return std::max(pitch, 1);
}

BookLayout::Line BookLayout::LineOf(int position) const
{
    const int para = SpanAt(position);
    const QTextLayout* layout = LayoutOf(para);
    const int local = position - SpanStart(para);
    const QTextLine line = layout->lineForTextPosition(ToLayout(para, local));
    return {para, line.isValid() ? line.lineNumber() : std::max(layout->lineCount() - 1, 0)};
}

bool BookLayout::NextLine(Line& at) const
{
    if (at.line + 1 < LineCount(at.para)) {
        ++at.line;
        return true;
    }
    if (at.para + 1 >= index_.Count()) return false;
    at = {at.para + 1, 0};
    return true;
}

bool BookLayout::PreviousLine(Line& at) const
{
    if (at.line > 0) {
        --at.line;
        return true;
    }
    if (at.para == 0) return false;
    at.para -= 1;
    at.line = LineCount(at.para) - 1;
    return true;
}

int BookLayout::LineStart(Line at) const
{
    const QTextLayout* layout = LayoutOf(at.para);
    const int local = at.line < layout->lineCount() ? FromLayout(at.para, layout->lineAt(at.line).textStart()) : 0;
    return SpanStart(at.para) + local;
}

int BookLayout::VisualMove(int position, QTextCursor::MoveOperation operation) const
{
    qreal desiredX = -1;
    return VisualMove(position, operation, desiredX);
}

int BookLayout::VisualMove(int position, QTextCursor::MoveOperation operation, qreal& desiredX) const
{
    const int units = static_cast<int>(index_.Units());
    const int para = SpanAt(position);
    const int start = SpanStart(para);
    const int length = SpanLength(para);
    const int local = position - start;
    QTextLayout* layout = LayoutOf(para);
    switch (operation) {
        case QTextCursor::Start:
            return 0;
        case QTextCursor::End:
            return units;
        case QTextCursor::NextCharacter:
        case QTextCursor::Right:
        case QTextCursor::NextWord:
        case QTextCursor::WordRight: {
            const auto mode = operation == QTextCursor::NextWord || operation == QTextCursor::WordRight
                                  ? QTextLayout::SkipWords
                                  : QTextLayout::SkipCharacters;
            if (local < length) {
                const int next = StepInLayout(para, local, true, mode);
                if (mode == QTextLayout::SkipWords && next == length && !EndsParagraph(para)) {
                    // The cut between two pieces of a paragraph is no word boundary: the word goes on
                    // in the next piece.
                    const int from = ToLayout(para, local);
                    const QString rest = layout->text().mid(from);
                    QTextLayout joined(rest + LayoutOf(para + 1)->text());
                    const int n = joined.nextCursorPosition(0, mode);
                    if (n <= rest.size()) return start + FromLayout(para, from + n);
                    return SpanStart(para + 1) + FromLayout(para + 1, n - static_cast<int>(rest.size()));
                }
                return start + next;
            }
            return std::min(position + (index_.EndsWithBreak(para) ? 1 : 0), units);
        }
        case QTextCursor::PreviousCharacter:
        case QTextCursor::Left:
        case QTextCursor::PreviousWord:
        case QTextCursor::WordLeft: {
            const auto mode = operation == QTextCursor::PreviousWord || operation == QTextCursor::WordLeft
                                  ? QTextLayout::SkipWords
                                  : QTextLayout::SkipCharacters;
            if (local > 0) {
                const int previous = StepInLayout(para, local, false, mode);
                if (mode == QTextLayout::SkipWords && previous == 0 && para > 0 && !index_.EndsWithBreak(para - 1)) {
                    // The word may begin in the piece before.
                    const QString before = LayoutOf(para - 1)->text();
                    const int to = ToLayout(para, local);
                    QTextLayout joined(before + layout->text().left(to));
                    const int p = joined.previousCursorPosition(static_cast<int>(before.size()) + to, mode);
                    if (p >= before.size()) return start + FromLayout(para, p - static_cast<int>(before.size()));
                    return SpanStart(para - 1) + FromLayout(para - 1, p);
                }
                return start + previous;
            }
            if (para == 0) return 0;
            if (index_.EndsWithBreak(para - 1)) return position - 1;
            // The piece before belongs to the same paragraph.
            const int prevStart = SpanStart(para - 1);
            return prevStart + StepInLayout(para - 1, position - prevStart, false, mode);
        }
        case QTextCursor::StartOfLine: {
            const Line at = LineOf(position);
            return SpanStart(at.para) + FromLayout(at.para, LayoutOf(at.para)->lineAt(at.line).textStart());
        }
        case QTextCursor::EndOfLine: {
            const Line at = LineOf(position);
            QTextLayout* l = LayoutOf(at.para);
            const QTextLine line = l->lineAt(at.line);
            int end = line.textStart() + line.textLength();
            // A wrapped line ends before the blank it broke at.
            if ((at.line < l->lineCount() - 1 || !EndsParagraph(at.para)) && end > 0 && l->text().at(end - 1).isSpace())
                --end;
            return std::min(SpanStart(at.para) + FromLayout(at.para, end), units);
        }
        case QTextCursor::StartOfBlock: {
            int p = para;
            while (p > 0 && !index_.EndsWithBreak(p - 1)) --p;
            return static_cast<int>(index_.UnitStart(p));
        }
        case QTextCursor::EndOfBlock: {
            int p = para;
            while (p + 1 < index_.Count() && !index_.EndsWithBreak(p)) ++p;
            return static_cast<int>(index_.UnitStart(p) + index_.UnitLength(p));
        }
        case QTextCursor::Up:
        case QTextCursor::Down: {
            Line at = LineOf(position);
            // The column as the standard control keeps it: unrounded, so that a caret between two
            // characters of the line above goes where that control's goes.
            if (desiredX < 0)
                desiredX =
                    LayoutOf(at.para)->lineAt(at.line).cursorToX(ToLayout(at.para, position - SpanStart(at.para)));
            // On the first or the last line the caret stays, as in the standard control.
            const bool moved = operation == QTextCursor::Up ? PreviousLine(at) : NextLine(at);
            if (!moved) return position;
            const QTextLine line = LayoutOf(at.para)->lineAt(at.line);
            return SpanStart(at.para) + FromLayout(at.para, line.xToCursor(desiredX));
        }
        default:
            return position;
    }
}

std::pair<int, int> BookLayout::WordAt(int position) const
{
    // The standard control's word under the caret: from the start of the word (found back from
    // the next position, so that a caret on a word's first letter keeps that word) on to the
    // end of its letters, which ends at a blank or at ASCII punctuation.
    const auto separator = IsWordSeparator;
    const int para = SpanAt(position);
    const int start = SpanStart(para);
    const QTextLayout* layout = LayoutOf(para);
    const QString text = layout->text();
    const int length = static_cast<int>(text.size());
    const int local = std::clamp(ToLayout(para, position - start), 0, length);
    int from = local;
    if (local > 0 && !(local == length && (text.at(local - 1).isSpace() || separator(text.at(local - 1)))))
        from = layout->previousCursorPosition(local < length ? local + 1 : local, QTextLayout::SkipWords);
    int to = from;
    if (to < length && separator(text.at(to))) {
        while (to < length && separator(text.at(to))) ++to;
    } else {
        while (to < length && !text.at(to).isSpace() && !separator(text.at(to))) ++to;
    }
    return {start + FromLayout(para, from), start + FromLayout(para, to)};
}

// --- What is on screen ---

int BookLayout::TopY() const
{
    return (top_.para == 0 && top_.line == 0 ? kMargin : 0) - topOffset_;
}

std::optional<int> BookLayout::LineTop(Line at, int limit) const
{
    if (Before(at, top_)) return std::nullopt;
    Line walk = top_;
    int y = TopY();
    while (!Same(walk, at)) {
        y += LineHeight(walk);
        if (y > limit || !NextLine(walk)) return std::nullopt;
    }
    return y;
}

BookLayout::Line BookLayout::LastTop() const
{
    // The top line that puts the text's last line at the bottom of the area, above the margin
    // the standard control keeps below the text.
    const int height = size_.height();
    Line at{index_.Count() - 1, LineCount(index_.Count() - 1) - 1};
    int used = LineHeight(at) + kMargin;
    Line prev = at;
    while (PreviousLine(prev)) {
        const int h = LineHeight(prev);
        const int margin = prev.para == 0 && prev.line == 0 ? kMargin : 0;
        if (used + h + margin > height) break;
        used += h;
        at = prev;
    }
    return at;
}

BookLayout::Line BookLayout::LineAtStart(int position) const
{
    const Line at = LineOf(std::clamp(position, 0, static_cast<int>(index_.Units())));
    const Line last = LastTop();
    return Before(last, at) ? last : at;
}

int BookLayout::LinesPerPage() const
{
    // The lines wholly on screen from the top one, less one that stays in sight.
    Line at = top_;
    int y = TopY();
    int lines = 0;
    do {
        y += LineHeight(at);
        if (y > size_.height()) break;
        ++lines;
    } while (NextLine(at));
    return std::max(lines - 1, 1);
}

std::optional<BookLayout::Line> BookLayout::PageTop(int direction) const
{
    const int height = size_.height();
    Line at = top_;
    if (direction > 0) {
        // The first line that is not wholly on screen; none when the text's end is.
        int y = TopY();
        while (y + LineHeight(at) <= height) {
            y += LineHeight(at);
            if (!NextLine(at)) return std::nullopt;
        }
        return at;
    }
    // The highest line that a screen's height above the top line still reaches.
    int above = 0;
    for (Line prev = at; PreviousLine(prev);) {
        above += LineHeight(prev);
        if (above > height) break;
        at = prev;
    }
    return at;
}

int BookLayout::PositionAt(QPoint point) const
{
    Line at = top_;
    int y = TopY();
    // Above the first line (in the margin) is the start of its paragraph, as in the standard
    // control.
    if (point.y() < y) return SpanStart(at.para);
    while (true) {
        const int h = LineHeight(at);
        Line next = at;
        if (point.y() < y + h) break;
        if (!NextLine(next)) {
            // Below the text's last line: the text's end.
            return static_cast<int>(index_.Units());
        }
        if (y + h >= size_.height()) break;
        y += h;
        at = next;
    }
    const QTextLayout* layout = LayoutOf(at.para);
    const QTextLine line = layout->lineAt(at.line);
    const int local = line.isValid() ? FromLayout(at.para, line.xToCursor(point.x() - TextLeft())) : 0;
    return SpanStart(at.para) + local;
}

QRect BookLayout::CursorRect(int position) const
{
    position = std::clamp(position, 0, static_cast<int>(index_.Units()));
    const Line at = LineOf(position);
    const std::optional<int> top = LineTop(at, size_.height());
    if (!top) return {};
    const QTextLine line = LayoutOf(at.para)->lineAt(at.line);
    const int local = position - SpanStart(at.para);
    const int x = TextLeft() + qRound(line.cursorToX(ToLayout(at.para, local)));
    return QRect(x, *top, 1, LineHeight(at));
}

bool BookLayout::ScrollTo(Line top)
{
    const Line last = LastTop();
    if (Before(last, top)) top = last;
    if (top.para < 0) top = {0, 0};
    if (Same(top, top_) && topOffset_ == 0) return false;
    topOffset_ = 0;
    top_ = top;
    return true;
}

bool BookLayout::ScrollLines(int lines)
{
    Line top = top_;
    for (; lines > 0 && NextLine(top); --lines) {
    }
    for (; lines < 0 && PreviousLine(top); ++lines) {
    }
    return ScrollTo(top);
}

int BookLayout::ScrollPixels(int pixels)
{
    const Line last = LastTop();
    int moved = 0;
    while (pixels > 0 && Before(top_, last)) {
        // The top line's room, with the margin above the text's first line.
        const int room = LineHeight(top_) + (top_.para == 0 && top_.line == 0 ? kMargin : 0);
        const int step = std::min(pixels, room - topOffset_);
        topOffset_ += step;
        pixels -= step;
        moved += step;
        if (topOffset_ >= room) {
            NextLine(top_);
            topOffset_ = 0;
        }
    }
    return moved;
}

void BookLayout::ScrollToStart(int position)
{
    top_ = LineAtStart(position);
    topOffset_ = 0;
}

bool BookLayout::ShowPosition(int position)
{
    const Line at = LineOf(position);
    const int height = size_.height();
    if (Before(at, top_)) return ScrollTo(at);
    const int h = LineHeight(at);
    if (const std::optional<int> top = LineTop(at, height); top && *top + h <= height) return false;
    // Below the bottom: the line becomes the last one on screen.
    Line top = at;
    int used = h;
    Line prev = at;
    while (PreviousLine(prev)) {
        const int ph = LineHeight(prev);
        if (used + ph > height) break;
        used += ph;
        top = prev;
    }
    return ScrollTo(top);
}

bool BookLayout::ShowRange(int from, int to)
{
    const int last = static_cast<int>(index_.Units());
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    const Line first = LineOf(from);
    const Line end = LineOf(std::max(from, to - 1));
    const int height = size_.height();
    const std::optional<int> top = LineTop(first, height);
    const std::optional<int> bottom = LineTop(end, height);
    if (top && bottom && *bottom + LineHeight(end) <= height) return false;
    return ScrollTo(first);
}

int BookLayout::PageMove(int position, int direction, qreal& desiredX, int& pageY, bool& scrolled)
{
    // As the standard control pages: Page Down makes the first line that is not wholly on
    // screen the top one (so no line goes unseen, whatever the lines' heights), Page Up brings
    // what fits above the top; the caret keeps its place on screen and its column.
    scrolled = ShowPosition(position);
    const int height = size_.height();
    const auto topOf = [&](int p) { return LineTop(LineOf(p), std::numeric_limits<int>::max() / 2); };
    // The caret's place on screen is kept from the first of several pages in a row.
    if (pageY < 0) pageY = topOf(position).value_or(0);
    int caretY = pageY;
    const bool atTop = top_.para == 0 && top_.line == 0;
    const std::optional<Line> top = PageTop(direction);
    if (top && ScrollTo(*top)) scrolled = true;
    if (direction > 0 && !top) caretY = height;  // the end is on screen: the caret to the last line
    if (direction < 0 && atTop) caretY = 0;      // already at the top: the caret to the first line
    const auto operation = direction > 0 ? QTextCursor::Down : QTextCursor::Up;
    int p = position;
    while (true) {
        const int next = VisualMove(p, operation, desiredX);
        if (next == p) break;
        p = next;
        const std::optional<int> y = topOf(p);
        if (direction > 0 ? (y && *y >= caretY) : (!y || *y <= caretY)) break;
    }
    return p;
}

BookLayout::ScrollSteps BookLayout::FitScrollSteps()
{
    const Line last = LastTop();
    if (Before(last, top_)) top_ = last;
    // A page is about the characters on screen.
    Line bottom = top_;
    for (int i = LinesPerPage(); i > 0 && NextLine(bottom); --i) {
    }
    ScrollSteps steps;
    steps.maximum = LineStart(last);
    steps.pageStep = std::max(LineStart(bottom) - LineStart(top_), 1);
    steps.singleStep = std::max(steps.pageStep / LinesPerPage(), 1);
    steps.value = LineStart(top_);
    return steps;
}

}  // namespace txt
