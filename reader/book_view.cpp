#include "reader/book_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <list>
#include <thread>
#include <unordered_map>

#include "platform/codepage.h"
#include "reader/book_search.h"
#include "reader/line_breaks.h"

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

// What the standard control's plain text makes of a character.
inline char16_t AsPlainText(char16_t c)
{
    switch (c) {
        case u'\r':
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            return u'\n';
        case 0xA0:
            return u' ';
        default:
            return c;
    }
}

QString ToQString(std::u16string&& text)
{
    for (char16_t& c : text) c = AsPlainText(c);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Where the standard control's words end: ASCII punctuation.
bool WordSeparator(QChar c)
{
    return c.unicode() < 128 && std::strchr(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\", c.toLatin1()) && c.unicode() != 0;
}

bool Before(int paraA, int lineA, int paraB, int lineB)
{
    return paraA < paraB || (paraA == paraB && lineA < lineB);
}

}  // namespace

BookView::BookView(QWidget* parent) : QAbstractScrollArea(parent), layouts_(std::make_unique<LayoutCache>())
{
    InstallBookViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollBarAction(action); });
    Reindex();
}

BookView::~BookView() = default;

// --- The text ---

std::string_view BookView::Bytes() const
{
    if (borrowed_) {
        if (SourceChanged()) return {};
        return {borrowedData_, borrowedSize_};
    }
    return own_;
}

bool BookView::SourceChanged() const
{
    return borrowed_ && (borrowed_->data() != borrowedData_ || borrowed_->size() != borrowedSize_);
}

void BookView::CheckSource() const
{
    if (SourceChanged()) {
        // The borrowed bytes are gone: show nothing rather than read what is no longer there.
        auto* self = const_cast<BookView*>(this);
        self->borrowed_ = nullptr;
        self->own_.clear();
        self->Reindex();
    }
}

void BookView::SetText(std::string_view gbk)
{
    if (!own_.empty() && gbk.data() >= own_.data() && gbk.data() < own_.data() + own_.size()) {
        // The view's own bytes (or a part of them): copied before the old text goes.
        std::string copy(gbk);
        own_ = std::move(copy);
        Reindex();
        return;
    }
    borrowed_ = nullptr;
    own_.clear();
    own_.shrink_to_fit();  // the old text's memory goes before the new text comes
    own_.assign(gbk.data(), gbk.size());
    Reindex();
}

void BookView::ShowBorrowed(const std::string& gbk)
{
    own_.clear();
    own_.shrink_to_fit();
    borrowed_ = &gbk;
    borrowedData_ = gbk.data();
    borrowedSize_ = gbk.size();
    Reindex();
}

void BookView::KeepBorrowed(std::string&& gbk)
{
    if (!borrowed_ || borrowed_ != &gbk || SourceChanged()) return;
    own_ = std::move(gbk);
    borrowed_ = nullptr;
    if (own_.data() != borrowedData_) {
        // A short string moves by copy: the index points into the old place.
        const Cursor keep = cursor_;
        const int para = topPara_, line = topLine_;
        index_.Build(own_);
        cursor_ = keep;
        topPara_ = para;
        topLine_ = line;
        InvalidateLayouts();
    }
}

void BookView::Reindex()
{
    const std::string_view bytes = borrowed_ ? std::string_view(borrowedData_, borrowedSize_) : std::string_view(own_);
    index_.Build(bytes);
    layouts_->Clear();
    spanStarts_.assign(static_cast<std::size_t>(index_.Count()), -1);
    cursor_ = Cursor();
    topPara_ = 0;
    topLine_ = 0;
    desiredX_ = -1;
    pageY_ = -1;
    speechStart_ = speechLength_ = 0;
    UpdateScrollBar();
    viewport()->update();
    NotifyAccessibility(true);
    emit cursorPositionChanged();
    emit textReplaced();
}

QString BookView::toPlainText() const
{
    CheckSource();
    std::u16string text = GbkToUtf16(Bytes());
    // One line break where the bytes have CR LF; every other CR is a break of its own.
    DropCrBeforeLf(text);
    return ToQString(std::move(text));
}

QString BookView::Text(int from, int to) const
{
    CheckSource();
    from = std::clamp(from, 0, static_cast<int>(index_.Units()));
    to = std::clamp(to, from, static_cast<int>(index_.Units()));
    if (from == to) return {};
    QString out;
    out.reserve(to - from);
    for (int p = index_.ParagraphAt(from); p < index_.Count() && index_.UnitStart(p) < to; ++p) {
        const QString text = ParagraphText(p);
        const int start = static_cast<int>(index_.UnitStart(p));
        const int a = std::max(from - start, 0);
        const int b = std::min(to - start, static_cast<int>(text.size()));
        if (b > a) out += QStringView(text).mid(a, b - a);
        if (index_.EndsWithBreak(p) && start + text.size() >= from && start + text.size() < to) out += u'\n';
    }
    for (QChar& c : out) c = QChar(AsPlainText(c.unicode()));
    return out;
}

namespace {

QString ParagraphTextIn(const LineIndex& index, std::string_view bytes, int para)
{
    const auto start = static_cast<std::size_t>(index.ByteStart(para));
    const auto end = static_cast<std::size_t>(index.ContentEnd(para));
    if (end > bytes.size() || start > end) return {};  // the bytes went since they were indexed
    const std::u16string text = GbkToUtf16(bytes.substr(start, end - start));
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Positions [from, to) of the indexed bytes as shown through `transform`.
// `onParagraphs` hears now and then how many paragraphs were done since it last heard.
QString ShownTextIn(const LineIndex& index, std::string_view bytes, const DisplayTransform& transform, int from, int to,
                    std::stop_token stop = {}, const std::function<void(int)>& onParagraphs = {})
{
    from = std::clamp(from, 0, static_cast<int>(index.Units()));
    to = std::clamp(to, from, static_cast<int>(index.Units()));
    QString out;
    for (int p = index.ParagraphAt(from); from < to && p < index.Count() && index.UnitStart(p) < to; ++p) {
        if (p % 1024 == 0 && (onParagraphs || stop.stop_possible())) {
            if (stop.stop_requested()) return {};
            if (onParagraphs) onParagraphs(1024);
        }
        const int start = static_cast<int>(index.UnitStart(p));
        const int length = static_cast<int>(index.UnitLength(p));
        PositionMap map;
        const QString shown = transform.Display(ParagraphTextIn(index, bytes, p), map);
        const int a = map.ToDisplay(std::max(from - start, 0));
        const int b = map.ToDisplay(std::min(to - start, length));
        if (b > a) out += QStringView(shown).mid(a, b - a);
        if (index.EndsWithBreak(p) && start + length >= from && start + length < to) out += u'\n';
    }
    for (QChar& c : out) c = QChar(AsPlainText(c.unicode()));
    return out;
}

}  // namespace

QString BookView::ShownText(int from, int to) const
{
    if (!transform_) return Text(from, to);
    CheckSource();
    return ShownTextIn(index_, Bytes(), *transform_, from, to);
}

std::u16string BookView::ShownPlainTextOf(std::string_view gbk, const DisplayTransform& transform, std::stop_token stop,
                                          const std::function<void(double)>& progress)
{
    LineIndex index;
    index.Build(gbk);
    // A long text in parts of whole paragraphs, one a core: each paragraph is shown the same
    // whichever part it is in, so the parts joined are the text converted in one go.
    const int count = index.Count();
    const int parts = gbk.size() < kShownTextPartBytes
                          ? 1
                          : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<QString> shown(static_cast<std::size_t>(parts));
    std::atomic<std::int64_t> done = 0;
    const auto onParagraphs = [&](int paragraphs) {
        const std::int64_t now = done += paragraphs;
        if (progress) progress(std::min(1.0, static_cast<double>(now) / count));
    };
    {
        std::vector<std::jthread> workers;
        for (int part = 0; part < parts; ++part) {
            const int first = static_cast<int>(static_cast<std::int64_t>(count) * part / parts);
            const int end = static_cast<int>(static_cast<std::int64_t>(count) * (part + 1) / parts);
            const int from = static_cast<int>(index.UnitStart(first));
            const int to = end < count ? static_cast<int>(index.UnitStart(end)) : static_cast<int>(index.Units());
            auto work = [&, part, from, to] {
                shown[static_cast<std::size_t>(part)] =
                    ShownTextIn(index, gbk, transform, from, to, stop, onParagraphs);
            };
            if (part + 1 == parts) {
                work();  // the last part on this thread
            } else {
                workers.emplace_back(work);
            }
        }
    }
    if (stop.stop_requested()) return {};
    std::size_t size = 0;
    for (const QString& part : shown) size += static_cast<std::size_t>(part.size());
    std::u16string text;
    text.reserve(size);
    for (QString& part : shown) {
        text.append(reinterpret_cast<const char16_t*>(part.utf16()), static_cast<std::size_t>(part.size()));
        part = QString();
    }
    return text;
}

QString BookView::ShownPlainText() const
{
    return transform_ ? ShownText(0, static_cast<int>(index_.Units())) : toPlainText();
}

void BookView::SetDisplayTransform(std::shared_ptr<const DisplayTransform> transform)
{
    CheckSource();
    if (transform == transform_) return;
    // The line at the top keeps the same text there.
    const int topPosition = LineStart({topPara_, topLine_});
    transform_ = std::move(transform);
    layouts_->Clear();
    const Line top = LineOf(topPosition);
    topPara_ = top.para;
    topLine_ = top.line;
    desiredX_ = -1;
    pageY_ = -1;
    UpdateScrollBar();
    viewport()->update();
    NotifyAccessibility(true);
}

int BookView::ToLayout(int para, int local) const
{
    if (!transform_ && !typesetting_.uniformIndent) return local;
    LayoutOf(para);
    const PositionMap* map = layouts_->MapOf(para);
    return map ? map->ToDisplay(local) : local;
}

int BookView::FromLayout(int para, int layoutPosition) const
{
    if (!transform_ && !typesetting_.uniformIndent) return layoutPosition;
    LayoutOf(para);
    const PositionMap* map = layouts_->MapOf(para);
    return map ? map->ToSource(layoutPosition) : layoutPosition;
}

int BookView::StepInLayout(int para, int local, bool forward, int mode) const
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

QString BookView::ParagraphText(int para) const
{
    return ParagraphTextIn(index_, Bytes(), para);
}

// --- Layout ---

int BookView::WrapWidth() const
{
    const Typesetting& t = typesetting_;
    int width = viewport()->width() - 2 * kMargin - t.leftMargin - t.rightMargin;
    if (t.maxWidth > 0) width = std::min(width, t.maxWidth);
    // Margins wider than the window still leave room for a few characters.
    if (t.leftMargin > 0 || t.rightMargin > 0 || t.maxWidth > 0)
        width = std::max(width, 2 * QFontMetrics(font()).height());
    return std::max(width, 1);
}

int BookView::TextLeft() const
{
    const Typesetting& t = typesetting_;
    const int room = viewport()->width() - 2 * kMargin - t.leftMargin - t.rightMargin;
    int left = kMargin + t.leftMargin + std::max(room - WrapWidth(), 0) / 2;  // a narrower text is centred
    if (left + WrapWidth() > viewport()->width()) left = std::max(viewport()->width() - WrapWidth() - kMargin, 0);
    return left;
}

void BookView::SetTypesetting(const Typesetting& typesetting)
{
    if (typesetting == typesetting_) return;
    typesetting_ = typesetting;
    topOffset_ = 0;
    InvalidateLayouts();
}

bool BookView::IsBlankParagraph(int para) const
{
    const QString text = LayoutOf(para)->text();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

int BookView::TopY() const
{
    return (topPara_ == 0 && topLine_ == 0 ? kMargin : 0) - topOffset_;
}

void BookView::InvalidateLayouts()
{
    layouts_->Clear();
    std::fill(spanStarts_.begin(), spanStarts_.end(), -1);
    topLine_ = std::min(topLine_, std::max(LineCount(topPara_) - 1, 0));
    UpdateScrollBar();
    viewport()->update();
}

QString BookView::ParagraphRange(int from, int to) const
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

int BookView::SpanStart(int para) const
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

int BookView::SpanLength(int para) const
{
    const int end =
        EndsParagraph(para) ? static_cast<int>(index_.UnitStart(para) + index_.UnitLength(para)) : SpanStart(para + 1);
    return end - SpanStart(para);
}

int BookView::SpanAt(int position) const
{
    const int para = index_.ParagraphAt(position);
    if (!EndsParagraph(para) && position >= SpanStart(para + 1)) return para + 1;
    return para;
}

QString BookView::SpanText(int para) const
{
    const int start = SpanStart(para);
    if (start == index_.UnitStart(para) && EndsParagraph(para)) return ParagraphText(para);
    return ParagraphRange(start, start + SpanLength(para));
}

QTextLayout* BookView::LayoutOf(int para) const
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

std::unique_ptr<QTextLayout> BookView::LaidOut(const QString& text) const
{
    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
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

int BookView::LineCount(int para) const
{
    return std::max(LayoutOf(para)->lineCount(), 1);
}

int BookView::LineHeight(Line at) const
{
    const QTextLayout* layout = LayoutOf(at.para);
    const Typesetting& t = typesetting_;
    if (t.hideBlankLines && IsBlankParagraph(at.para)) return 0;
    if (at.line >= layout->lineCount()) return QFontMetrics(font()).lineSpacing();
    const qreal height = layout->lineAt(at.line).height();
    int pitch = t.lineSpacingPercent == 100 ? qCeil(height) : qCeil(height * t.lineSpacingPercent / 100.0);
    if (at.line + 1 >= layout->lineCount()) pitch += t.paragraphSpacing;
    return std::max(pitch, 1);
}

BookView::Line BookView::LineOf(int position) const
{
    const int para = SpanAt(position);
    const QTextLayout* layout = LayoutOf(para);
    const int local = position - SpanStart(para);
    const QTextLine line = layout->lineForTextPosition(ToLayout(para, local));
    return {para, line.isValid() ? line.lineNumber() : std::max(layout->lineCount() - 1, 0)};
}

bool BookView::NextLine(Line& at) const
{
    if (at.line + 1 < LineCount(at.para)) {
        ++at.line;
        return true;
    }
    if (at.para + 1 >= index_.Count()) return false;
    at = {at.para + 1, 0};
    return true;
}

bool BookView::PreviousLine(Line& at) const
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

std::optional<int> BookView::LineTop(Line at, int limit) const
{
    if (Before(at.para, at.line, topPara_, topLine_)) return std::nullopt;
    Line walk{topPara_, topLine_};
    int y = TopY();
    while (walk.para != at.para || walk.line != at.line) {
        y += LineHeight(walk);
        if (y > limit || !NextLine(walk)) return std::nullopt;
    }
    return y;
}

BookView::Line BookView::LastTop() const
{
    // The top line that puts the text's last line at the bottom of the view, above the margin
    // the standard control keeps below the text.
    const int height = viewport()->height();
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

// The scroll bar counts characters: its value is the position where the top line starts, so
// the thumb moves in proportion to the text whatever the length of its paragraphs.
int BookView::LineStart(Line at) const
{
    const QTextLayout* layout = LayoutOf(at.para);
    const int local = at.line < layout->lineCount() ? FromLayout(at.para, layout->lineAt(at.line).textStart()) : 0;
    return SpanStart(at.para) + local;
}

BookView::Line BookView::LineAtStart(int position) const
{
    const Line at = LineOf(std::clamp(position, 0, static_cast<int>(index_.Units())));
    const Line last = LastTop();
    return Before(last.para, last.line, at.para, at.line) ? last : at;
}

int BookView::LinesPerPage() const
{
    // The lines wholly on screen from the top one, less one that stays in sight.
    Line at{topPara_, topLine_};
    int y = TopY();
    int lines = 0;
    do {
        y += LineHeight(at);
        if (y > viewport()->height()) break;
        ++lines;
    } while (NextLine(at));
    return std::max(lines - 1, 1);
}

void BookView::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const Line last = LastTop();
    if (Before(last.para, last.line, topPara_, topLine_)) {
        topPara_ = last.para;
        topLine_ = last.line;
    }
    // A page is about the characters on screen.
    Line bottom{topPara_, topLine_};
    for (int i = LinesPerPage(); i > 0 && NextLine(bottom); --i) {
    }
    settingBar_ = true;
    bar->setRange(0, LineStart(last));
    bar->setPageStep(std::max(LineStart(bottom) - LineStart({topPara_, topLine_}), 1));
    bar->setSingleStep(std::max(bar->pageStep() / LinesPerPage(), 1));
    bar->setValue(LineStart({topPara_, topLine_}));
    settingBar_ = false;
}

void BookView::ScrollBarAction(int action)
{
    CheckSource();
    // Steps and pages of the scroll bar go by lines, as the keys and the wheel do.
    Line top{topPara_, topLine_};
    int lines = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            lines = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            lines = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
        case QAbstractSlider::SliderPageStepSub: {
            // The same page as Page Down and Page Up (and the standard control's bar) bring.
            const std::optional<Line> page = PageTop(action == QAbstractSlider::SliderPageStepAdd ? 1 : -1);
            top = page ? *page : LastTop();
            break;
        }
        default:
            return;
    }
    for (; lines > 0 && NextLine(top); --lines) {
    }
    for (; lines < 0 && PreviousLine(top); ++lines) {
    }
    const Line last = LastTop();
    if (Before(last.para, last.line, top.para, top.line)) top = last;
    verticalScrollBar()->setSliderPosition(LineStart(top));
}

void BookView::ScrollTo(Line top)
{
    const Line last = LastTop();
    if (Before(last.para, last.line, top.para, top.line)) top = last;
    if (top.para < 0) top = {0, 0};
    if (top.para == topPara_ && top.line == topLine_ && topOffset_ == 0) return;
    topOffset_ = 0;
    topPara_ = top.para;
    topLine_ = top.line;
    settingBar_ = true;
    verticalScrollBar()->setValue(LineStart(top));
    settingBar_ = false;
    viewport()->update();
}

void BookView::ScrollLines(int lines)
{
    Line top{topPara_, topLine_};
    for (; lines > 0 && NextLine(top); --lines) {
    }
    for (; lines < 0 && PreviousLine(top); ++lines) {
    }
    ScrollTo(top);
}

bool BookView::Continue(int direction)
{
    return continuation_ && continuation_(direction);
}

bool BookView::ScrollPixels(int pixels)
{
    CheckSource();
    const Line last = LastTop();
    int moved = 0;
    while (pixels > 0 && Before(topPara_, topLine_, last.para, last.line)) {
        // The top line's room, with the margin above the text's first line.
        const int room = LineHeight({topPara_, topLine_}) + (topPara_ == 0 && topLine_ == 0 ? kMargin : 0);
        const int step = std::min(pixels, room - topOffset_);
        topOffset_ += step;
        pixels -= step;
        moved += step;
        if (topOffset_ >= room) {
            Line next{topPara_, topLine_};
            NextLine(next);
            topPara_ = next.para;
            topLine_ = next.line;
            topOffset_ = 0;
        }
    }
    if (moved == 0) return false;
    settingBar_ = true;
    verticalScrollBar()->setValue(LineStart({topPara_, topLine_}));
    settingBar_ = false;
    viewport()->scroll(0, -moved);  // only the strip that comes into sight is drawn
    return true;
}

void BookView::scrollContentsBy(int, int)
{
    if (settingBar_) return;
    const Line top = LineAtStart(verticalScrollBar()->value());
    topOffset_ = 0;
    topPara_ = top.para;
    topLine_ = top.line;
    viewport()->update();
}

// --- Positions ---

int BookView::PositionAt(const QPoint& point) const
{
    CheckSource();
    Line at{topPara_, topLine_};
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
        if (y + h >= viewport()->height()) break;
        y += h;
        at = next;
    }
    const QTextLayout* layout = LayoutOf(at.para);
    const QTextLine line = layout->lineAt(at.line);
    const int local = line.isValid() ? FromLayout(at.para, line.xToCursor(point.x() - TextLeft())) : 0;
    return SpanStart(at.para) + local;
}

QRect BookView::CursorRect(int position) const
{
    CheckSource();
    position = std::clamp(position, 0, static_cast<int>(index_.Units()));
    const Line at = LineOf(position);
    const std::optional<int> top = LineTop(at, viewport()->height());
    if (!top) return {};
    const QTextLine line = LayoutOf(at.para)->lineAt(at.line);
    const int local = position - SpanStart(at.para);
    const int x = TextLeft() + qRound(line.cursorToX(ToLayout(at.para, local)));
    return QRect(x, *top, 1, LineHeight(at));
}

// --- Caret and selection ---

void BookView::setTextCursor(const Cursor& cursor)
{
    Select(cursor, true);
}

void BookView::Select(const Cursor& cursor, bool scroll)
{
    CheckSource();
    const int last = static_cast<int>(index_.Units());
    Cursor c;
    c.setPosition(std::clamp(cursor.anchor(), 0, last));
    c.setPosition(std::clamp(cursor.position(), 0, last), QTextCursor::KeepAnchor);
    const bool selectionWas = cursor_.hasSelection();
    const bool moved = c.position() != cursor_.position() || c.anchor() != cursor_.anchor();
    cursor_ = c;
    desiredX_ = -1;
    pageY_ = -1;
    if (scroll) ensureCursorVisible();
    caretOn_ = true;
    viewport()->update();
    if (moved) {
        emit cursorPositionChanged();
        if (selectionWas || c.hasSelection()) emit selectionChanged();
        NotifyAccessibility(false);
    }
}

void BookView::SetCursor(int position, QTextCursor::MoveMode mode, bool keepX, bool scroll)
{
    Cursor c = cursor_;
    c.setPosition(position, mode);
    const qreal x = desiredX_;
    Select(c, scroll);
    if (keepX) desiredX_ = x;
}

void BookView::selectAll()
{
    CheckSource();
    Cursor c;
    c.setPosition(0);
    c.setPosition(static_cast<int>(index_.Units()), QTextCursor::KeepAnchor);
    // The text stays where it is, as in the standard control (a whole book is not scrolled to
    // its last page).
    Select(c, false);
}

QString BookView::SelectedText() const
{
    return ShownText(cursor_.selectionStart(), cursor_.selectionEnd());
}

void BookView::copy() const
{
    CheckSource();
    if (cursor_.hasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void BookView::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    CheckSource();
    const bool vertical = operation == QTextCursor::Up || operation == QTextCursor::Down;
    int target = VisualMove(cursor_.position(), operation);
    // On the first or the last line, Shift+Up and Shift+Down select to the text's start or end
    // (a plain Up or Down stays), as in the standard control.
    if (vertical && target == cursor_.position() && mode == QTextCursor::KeepAnchor)
        target = operation == QTextCursor::Up ? 0 : static_cast<int>(index_.Units());
    SetCursor(target, mode, vertical);
}

int BookView::VisualMove(int position, QTextCursor::MoveOperation operation)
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
            if (desiredX_ < 0)
                desiredX_ =
                    LayoutOf(at.para)->lineAt(at.line).cursorToX(ToLayout(at.para, position - SpanStart(at.para)));
            // On the first or the last line the caret stays, as in the standard control.
            const bool moved = operation == QTextCursor::Up ? PreviousLine(at) : NextLine(at);
            if (!moved) return position;
            const QTextLine line = LayoutOf(at.para)->lineAt(at.line);
            return SpanStart(at.para) + FromLayout(at.para, line.xToCursor(desiredX_));
        }
        default:
            return position;
    }
}

std::optional<BookView::Line> BookView::PageTop(int direction) const
{
    const int height = viewport()->height();
    Line at{topPara_, topLine_};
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

int BookView::PageMove(int position, int direction)
{
    // As the standard control pages: Page Down makes the first line that is not wholly on
    // screen the top one (so no line goes unseen, whatever the lines' heights), Page Up brings
    // what fits above the top; the caret keeps its place on screen and its column.
    ensureCursorVisible();
    const int height = viewport()->height();
    const auto topOf = [&](int p) { return LineTop(LineOf(p), std::numeric_limits<int>::max() / 2); };
    // The caret's place on screen is kept from the first of several pages in a row.
    if (pageY_ < 0) pageY_ = topOf(position).value_or(0);
    int caretY = pageY_;
    const bool atTop = topPara_ == 0 && topLine_ == 0;
    const std::optional<Line> top = PageTop(direction);
    if (top) ScrollTo(*top);
    if (direction > 0 && !top) caretY = height;  // the end is on screen: the caret to the last line
    if (direction < 0 && atTop) caretY = 0;      // already at the top: the caret to the first line
    const auto operation = direction > 0 ? QTextCursor::Down : QTextCursor::Up;
    int p = position;
    while (true) {
        const int next = VisualMove(p, operation);
        if (next == p) break;
        p = next;
        const std::optional<int> y = topOf(p);
        if (direction > 0 ? (y && *y >= caretY) : (!y || *y <= caretY)) break;
    }
    return p;
}

void BookView::ensureCursorVisible()
{
    CheckSource();
    const Line at = LineOf(cursor_.position());
    const int height = viewport()->height();
    if (Before(at.para, at.line, topPara_, topLine_)) {
        ScrollTo(at);
        return;
    }
    const int h = LineHeight(at);
    if (const std::optional<int> top = LineTop(at, height); top && *top + h <= height) return;
    // Below the bottom: the caret's line becomes the last one on screen.
    Line top = at;
    int used = h;
    Line prev = at;
    while (PreviousLine(prev)) {
        const int ph = LineHeight(prev);
        if (used + ph > height) break;
        used += ph;
        top = prev;
    }
    ScrollTo(top);
}

void BookView::SetSpeechHighlight(int start, int length)
{
    CheckSource();
    const int last = static_cast<int>(index_.Units());
    start = std::clamp(start, 0, last);
    length = std::clamp(length, 0, last - start);
    if (start == speechStart_ && length == speechLength_) return;
    speechStart_ = start;
    speechLength_ = length;
    viewport()->update();
}

void BookView::ShowRange(int from, int to)
{
    CheckSource();
    const int last = static_cast<int>(index_.Units());
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    const Line first = LineOf(from);
    const Line end = LineOf(std::max(from, to - 1));
    const int height = viewport()->height();
    const std::optional<int> top = LineTop(first, height);
    const std::optional<int> bottom = LineTop(end, height);
    if (top && bottom && *bottom + LineHeight(end) <= height) return;
    ScrollTo(first);
}

std::pair<int, int> BookView::WordAt(int position) const
{
    // The standard control's word under the caret: from the start of the word (found back from
    // the next position, so that a caret on a word's first letter keeps that word) on to the
    // end of its letters, which ends at a blank or at ASCII punctuation.
    const auto separator = WordSeparator;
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

void BookView::SelectWordAt(int position)
{
    if (SpanLength(SpanAt(position)) == 0) return;  // an empty line: nothing to select
    const auto [from, to] = WordAt(position);
    Cursor c;
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    Select(c, false);
}

// --- Events ---

void BookView::paintEvent(QPaintEvent* event)
{
    CheckSource();
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const int selStart = cursor_.selectionStart();
    const int selEnd = cursor_.selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    QTextCharFormat spoken;
    spoken.setBackground(SpeechHighlightColor());

    const int height = viewport()->height();
    int y = TopY();
    for (int para = topPara_; para < index_.Count() && y < height; ++para) {
        QTextLayout* layout = LayoutOf(para);
        const int firstLine = para == topPara_ ? std::min(topLine_, std::max(layout->lineCount() - 1, 0)) : 0;
        if (typesetting_.hideBlankLines && IsBlankParagraph(para)) continue;
        qreal lineTop = 0;
        if (layout->lineCount() > 0) {
            // The top of the line's room: a wider spacing put the line in the middle of it.
            const QTextLine first = layout->lineAt(firstLine);
            lineTop = first.y() - first.height() * (typesetting_.lineSpacingPercent - 100) / 200.0;
        }
        const QPointF origin(TextLeft(), y - lineTop);
        const int start = SpanStart(para);
        const int length = SpanLength(para);
        QList<QTextLayout::FormatRange> selections;
        if (speechLength_ > 0 && speechStart_ < start + length && speechStart_ + speechLength_ > start) {
            const int a = ToLayout(para, std::max(speechStart_ - start, 0));
            const int b = ToLayout(para, std::min(speechStart_ + speechLength_ - start, length));
            selections.append({a, b - a, spoken});
        }
        // A selected line break is drawn selected too: the range reaches one past the text, as
        // the standard control gives it, and the layout draws a blank's width for it.
        const int breakLength = index_.EndsWithBreak(para) ? 1 : 0;
        if (selStart < start + length + breakLength && selEnd > start) {
            const int a = ToLayout(para, std::max(selStart - start, 0));
            const int b = selEnd - start > length ? ToLayout(para, length) + breakLength
                                                  : ToLayout(para, std::min(selEnd - start, length));
            selections.append({a, b - a, selected});
        }
        layout->draw(&painter, origin, selections, QRectF(clip));  // the clip in the painter's coordinates
        const int position = cursor_.position();
        const bool caretHere =
            position >= start &&
            (position < start + length ||
             (position == start + length && (para + 1 == index_.Count() || index_.EndsWithBreak(para))));
        if (caretHere && hasFocus() && caretOn_)
            layout->drawCursor(&painter, origin, ToLayout(para, position - start), 1);
        int bottom = 0;
        for (int i = firstLine; i < std::max(layout->lineCount(), 1); ++i) bottom += LineHeight({para, i});
        y += bottom;
    }
}

void BookView::resizeEvent(QResizeEvent* event)
{
    CheckSource();
    QAbstractScrollArea::resizeEvent(event);
    InvalidateLayouts();
}

void BookView::changeEvent(QEvent* event)
{
    CheckSource();
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) InvalidateLayouts();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) viewport()->update();
}

void BookView::keyPressEvent(QKeyEvent* event)
{
    CheckSource();
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        OfferPrimarySelection();
        return;
    }
    struct Move {
        QKeySequence::StandardKey key;
        QTextCursor::MoveOperation operation;
        QTextCursor::MoveMode mode;
    };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QTextCursor::NextCharacter, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousChar, QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor},
        {QKeySequence::SelectNextChar, QTextCursor::NextCharacter, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToNextWord, QTextCursor::NextWord, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, QTextCursor::MoveAnchor},
        {QKeySequence::SelectNextWord, QTextCursor::NextWord, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, QTextCursor::MoveAnchor},
        {QKeySequence::SelectNextLine, QTextCursor::Down, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, QTextCursor::MoveAnchor},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, QTextCursor::MoveAnchor},
        {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToEndOfDocument, QTextCursor::End, QTextCursor::MoveAnchor},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, QTextCursor::KeepAnchor},
    };
    if (continuation_) {
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        const bool space = event->key() == Qt::Key_Space;
        const Line caretLine = LineOf(cursor_.position());
        const int lastPara = index_.Count() - 1;
        int direction = 0;
        if ((plain && (event->key() == Qt::Key_PageDown || space)) && !PageTop(1)) direction = 1;
        if (plain && event->key() == Qt::Key_Down && caretLine.para == lastPara &&
            caretLine.line + 1 >= LineCount(lastPara))
            direction = 1;
        const bool atTop = topPara_ == 0 && topLine_ == 0 && topOffset_ == 0;
        if (((plain && event->key() == Qt::Key_PageUp) || (space && event->modifiers() == Qt::ShiftModifier)) && atTop)
            direction = -1;
        if (plain && event->key() == Qt::Key_Up && caretLine.para == 0 && caretLine.line == 0) direction = -1;
        if (direction != 0 && Continue(direction)) return;
    }
    for (const Move& m : moves) {
        if (event->matches(m.key)) {
            moveCursor(m.operation, m.mode);
            OfferPrimarySelection();
            return;
        }
    }
    const bool pageDown = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage);
    const bool pageUp =
        event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage);
    if (pageDown || pageUp) {
        const bool select =
            event->matches(QKeySequence::SelectNextPage) || event->matches(QKeySequence::SelectPreviousPage);
        const int target = PageMove(cursor_.position(), pageDown ? 1 : -1);
        const int pageY = pageY_;
        SetCursor(target, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, true);
        pageY_ = pageY;
        OfferPrimarySelection();
        return;
    }
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // As in the standard control's read-only text: Space scrolls a page down, Shift+Space
        // a page up, and the caret stays.
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    // The arrows with modifiers that move nothing (Ctrl+Up, Ctrl+Down) scroll a line and leave
    // the caret, as the standard control's scroll area does.
    switch (event->key()) {
        case Qt::Key_Up:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Down:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            return;  // no horizontal scrolling: lines wrap
        default:
            event->ignore();
    }
}

void BookView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    dragging_ = true;
    lastDrag_ = at;
    if (tripleClick_.isActive() && (at - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click: the paragraph with its line break.
        tripleClick_.stop();
        const int from = VisualMove(cursor_.position(), QTextCursor::StartOfBlock);
        int to = VisualMove(from, QTextCursor::EndOfBlock);
        if (to < static_cast<int>(index_.Units())) ++to;
        Cursor c;
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        paragraphOnTripleClick_ = c;
        wordOnDoubleClick_ = Cursor();
        Select(c, false);
        return;
    }
    const int position = PositionAt(at);
    // A click or a drag does not scroll a partly visible line into view (neither does the
    // standard control for read-only text): the text stays under the pointer.
    if (event->modifiers() == Qt::ShiftModifier) {
        DragSelectTo(position, at.x());
        return;
    }
    wordOnDoubleClick_ = Cursor();
    paragraphOnTripleClick_ = Cursor();
    SetCursor(position, QTextCursor::MoveAnchor, false, false);
}

void BookView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    lastDrag_ = event->position().toPoint();
    const QRect area = viewport()->rect();
    if (area.contains(lastDrag_)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        autoScroll_.start(50, this);
    }
    const QPoint inside(std::clamp(lastDrag_.x(), 0, area.width() - 1),
                        std::clamp(lastDrag_.y(), 0, area.height() - 1));
    const int position = PositionAt(inside);
    DragSelectTo(position, inside.x());
}

void BookView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    autoScroll_.stop();
    OfferPrimarySelection();
}

void BookView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int position = PositionAt(at);
    SetCursor(position, QTextCursor::MoveAnchor, false, false);
    SelectWordAt(position);
    // A drag from here goes by words; a third click soon after selects the paragraph.
    wordOnDoubleClick_ = cursor_;
    paragraphOnTripleClick_ = Cursor();
    tripleClickPoint_ = at;
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    dragging_ = true;
    OfferPrimarySelection();
}

void BookView::DragSelectTo(int position, qreal x)
{
    if (paragraphOnTripleClick_.hasSelection())
        ExtendByParagraphs(position);
    else if (wordOnDoubleClick_.hasSelection())
        ExtendByWords(position, x);
    else
        SetCursor(position, QTextCursor::KeepAnchor, false, false);
}

void BookView::ExtendByWords(int position, qreal x)
{
    const Cursor word = wordOnDoubleClick_;
    // Within the word first selected, that word stays (and is brought on screen).
    if (position >= word.selectionStart() && position <= word.selectionEnd()) {
        Select(word, true);
        return;
    }
    // The word under the pointer is taken whole, when the pointer is over it, up to its nearer
    // end.
    // As the standard control finds that word, it finds none at a paragraph's start, nor at
    // its end after a blank or punctuation, nor at a blank.
    const int paraStart = VisualMove(position, QTextCursor::StartOfBlock);
    const int paraEnd = VisualMove(position, QTextCursor::EndOfBlock);
    if (position == paraStart) return;
    if (position == paraEnd) {
        const QString before = Text(position - 1, position);
        if (!before.isEmpty() && (before.at(0).isSpace() || WordSeparator(before.at(0)))) return;
    }
    const auto [from, to] = WordAt(position);
    if (from >= paraEnd || to == from) return;
    const Line line = LineOf(from);
    if (LineOf(to).line != line.line || LineOf(to).para != line.para) return;
    const int lineStart = SpanStart(line.para);
    const QTextLine textLine = LayoutOf(line.para)->lineAt(line.line);
    const qreal fromX = TextLeft() + textLine.cursorToX(ToLayout(line.para, from - lineStart));
    const qreal toX = TextLeft() + textLine.cursorToX(ToLayout(line.para, to - lineStart));
    if (x < fromX || x > toX) return;
    Cursor c;
    c.setPosition(position < word.position() ? word.selectionEnd() : word.selectionStart());
    c.setPosition(x - fromX < toX - x ? from : to, QTextCursor::KeepAnchor);
    Select(c, false);
}

void BookView::ExtendByParagraphs(int position)
{
    const Cursor paragraph = paragraphOnTripleClick_;
    if (position >= paragraph.selectionStart() && position <= paragraph.selectionEnd()) {
        Select(paragraph, true);
        return;
    }
    Cursor c;
    if (position < paragraph.position()) {
        c.setPosition(paragraph.selectionEnd());
        c.setPosition(VisualMove(position, QTextCursor::StartOfBlock), QTextCursor::KeepAnchor);
    } else {
        int to = VisualMove(position, QTextCursor::EndOfBlock);
        if (to < static_cast<int>(index_.Units())) ++to;
        c.setPosition(paragraph.selectionStart());
        c.setPosition(to, QTextCursor::KeepAnchor);
    }
    Select(c, false);
}

void BookView::OfferPrimarySelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (cursor_.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void BookView::wheelEvent(QWheelEvent* event)
{
    CheckSource();
    wheelPending_ += event->angleDelta().y();  // eighths of a degree not yet turned into lines
    const int notches = wheelPending_ / 120;
    wheelPending_ -= notches * 120;
    const int lines = event->angleDelta().y() == 0 && !event->pixelDelta().isNull()
                          ? -event->pixelDelta().y() / std::max(QFontMetrics(font()).lineSpacing(), 1)
                          : -notches * QApplication::wheelScrollLines();
    const Line last = LastTop();
    const bool atEnd = topPara_ == last.para && topLine_ == last.line;
    const bool atTop = topPara_ == 0 && topLine_ == 0 && topOffset_ == 0;
    if (lines != 0 && ((lines > 0 && atEnd) || (lines < 0 && atTop)) && Continue(lines > 0 ? 1 : -1)) {
        wheelPending_ = 0;
        event->accept();
        return;
    }
    ScrollLines(lines);
    event->accept();
}

void BookView::contextMenuEvent(QContextMenuEvent* event)
{
    CheckSource();
    // The standard control's own menu for read-only text, in its own (translated) words.
    QMenu menu(this);
    QAction* copyAction =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(cursor_.hasSelection());
    menu.addSeparator();
    QAction* all =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!IsEmpty());
    menu.exec(event->globalPos());
}

QVariant BookView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const QRect caret = cursorRect();
        // A caret off the screen: the middle of the view, as for any widget.
        if (!caret.isNull()) return caret.translated(viewport()->pos());
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void BookView::StartBlinking()
{
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash >= 2)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
    viewport()->update();
}

void BookView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    StartBlinking();
}

void BookView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void BookView::timerEvent(QTimerEvent* event)
{
    CheckSource();
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
    } else if (event->timerId() == autoScroll_.timerId()) {
        const QRect area = viewport()->rect();
        if (lastDrag_.y() < 0)
            ScrollLines(-1);
        else if (lastDrag_.y() >= area.height())
            ScrollLines(1);
        const QPoint inside(std::clamp(lastDrag_.x(), 0, area.width() - 1),
                            std::clamp(lastDrag_.y(), 0, area.height() - 1));
        DragSelectTo(PositionAt(inside), inside.x());
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- Byte offsets of the bytes on show ---

int BookView::PositionOfByte(std::size_t offset) const
{
    CheckSource();
    const std::string_view bytes = Bytes();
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

std::size_t BookView::ByteOfPosition(int position) const
{
    CheckSource();
    const std::string_view bytes = Bytes();
    position = std::clamp(position, 0, static_cast<int>(index_.Units()));
    const int para = index_.ParagraphAt(position);
    auto at = static_cast<std::size_t>(index_.ByteStart(para));
    const auto end = std::min(static_cast<std::size_t>(index_.ContentEnd(para)), bytes.size());
    if (at >= end) return at;
    // Read as PositionOfByte reads it, so that the two give each other back.
    const auto units = static_cast<std::size_t>(position - index_.UnitStart(para));
    return at + GbkByteAtUnit(bytes.substr(at, end - at), units);
}

int BookView::TopPosition() const
{
    CheckSource();
    return LineStart({topPara_, topLine_});
}

}  // namespace txt
