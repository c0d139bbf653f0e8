// The text view as a widget: the bytes it shows, the caret and the selection, the scroll bar,
// the caret's blinking and drawing. Where lines wrap and where positions are is the layout's
// (book_layout.cpp); keys and the mouse are in book_view_keys.cpp and book_view_mouse.cpp.
#include "reader/book_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>

namespace txt {

BookView::BookView(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallBookViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The text is laid out for the viewport's resolution, in the view's font.
    layout_.SetPaintDevice(viewport());
    layout_.SetFont(font());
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

void BookView::SyncSize() const
{
    layout_.SetViewportSize(viewport()->size());
}

void BookView::CheckSource() const
{
    SyncSize();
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
        // A short string moves by copy: the index points into the old place. The caret and
        // the top line stay.
        SyncSize();
        layout_.MoveBytes(own_);
        UpdateScrollBar();
        viewport()->update();
    }
}

void BookView::Reindex()
{
    SyncSize();
    layout_.SetBytes(borrowed_ ? std::string_view(borrowedData_, borrowedSize_) : std::string_view(own_));
    cursor_ = Cursor();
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
    return PlainTextOf(Bytes());
}

QString BookView::Text(int from, int to) const
{
    CheckSource();
    return layout_.Text(from, to);
}

QString BookView::ShownText(int from, int to) const
{
    CheckSource();
    return layout_.ShownText(from, to);
}

std::u16string BookView::ShownPlainTextOf(std::string_view gbk, const DisplayTransform& transform, std::stop_token stop,
                                          const std::function<void(double)>& progress)
{
    return txt::ShownPlainTextOf(gbk, transform, std::move(stop), progress);
}

QString BookView::ShownPlainText() const
{
    return Transform() ? ShownText(0, layout_.Units()) : toPlainText();
}

void BookView::SetDisplayTransform(std::shared_ptr<const DisplayTransform> transform)
{
    CheckSource();
    if (!layout_.SetDisplayTransform(std::move(transform))) return;
    desiredX_ = -1;
    pageY_ = -1;
    UpdateScrollBar();
    viewport()->update();
    NotifyAccessibility(true);
}

void BookView::SetDisplayStage(DisplayStage stage, std::shared_ptr<const DisplayTransform> transform)
{
    stages_[static_cast<std::size_t>(stage)] = std::move(transform);
    std::vector<std::shared_ptr<const DisplayTransform>> steps;
    for (const auto& step : stages_)
        if (step) steps.push_back(step);
    if (steps.empty()) return SetDisplayTransform(nullptr);
    if (steps.size() == 1) return SetDisplayTransform(steps.front());
    SetDisplayTransform(std::make_shared<TransformChain>(std::move(steps)));
}

// --- Layout ---

int BookView::WrapWidth() const
{
    CheckSource();
    return layout_.WrapWidth();
}

int BookView::TextLeft() const
{
    CheckSource();
    return layout_.TextLeft();
}

void BookView::SetTypesetting(const Typesetting& typesetting)
{
    if (typesetting == layout_.CurrentTypesetting()) return;
    CheckSource();
    layout_.SetTypesetting(typesetting);
    InvalidateLayouts();
}

void BookView::InvalidateLayouts()
{
    SyncSize();
    layout_.Invalidate();
    UpdateScrollBar();
    viewport()->update();
}

// --- Scrolling ---

void BookView::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const BookLayout::ScrollSteps steps = layout_.FitScrollSteps();
    settingBar_ = true;
    bar->setRange(0, steps.maximum);
    bar->setPageStep(steps.pageStep);
    bar->setSingleStep(steps.singleStep);
    bar->setValue(steps.value);
    settingBar_ = false;
}

void BookView::ScrollBarAction(int action)
{
    CheckSource();
    // Steps and pages of the scroll bar go by lines, as the keys and the wheel do.
    Line top = layout_.Top();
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
            const std::optional<Line> page = layout_.PageTop(action == QAbstractSlider::SliderPageStepAdd ? 1 : -1);
            top = page ? *page : layout_.LastTop();
            break;
        }
        default:
            return;
    }
    for (; lines > 0 && layout_.NextLine(top); --lines) {
    }
    for (; lines < 0 && layout_.PreviousLine(top); ++lines) {
    }
    const Line last = layout_.LastTop();
    if (last.para < top.para || (last.para == top.para && last.line < top.line)) top = last;
    verticalScrollBar()->setSliderPosition(layout_.LineStart(top));
}

void BookView::TopMoved()
{
    settingBar_ = true;
    verticalScrollBar()->setValue(layout_.TopPosition());
    settingBar_ = false;
    viewport()->update();
}

void BookView::ScrollLines(int lines)
{
    if (layout_.ScrollLines(lines)) TopMoved();
}

bool BookView::Continue(int direction)
{
    return continuation_ && continuation_(direction);
}

bool BookView::ScrollPixels(int pixels)
{
    CheckSource();
    const int moved = layout_.ScrollPixels(pixels);
    if (moved == 0) return false;
    settingBar_ = true;
    verticalScrollBar()->setValue(layout_.TopPosition());
    settingBar_ = false;
    viewport()->scroll(0, -moved);  // only the strip that comes into sight is drawn
    return true;
}

void BookView::scrollContentsBy(int, int)
{
    if (settingBar_) return;
    CheckSource();
    layout_.ScrollToStart(verticalScrollBar()->value());
    viewport()->update();
}

void BookView::ensureCursorVisible()
{
    CheckSource();
    if (layout_.ShowPosition(cursor_.position())) TopMoved();
}

void BookView::ShowRange(int from, int to)
{
    CheckSource();
    if (layout_.ShowRange(from, to)) TopMoved();
}

// --- Positions ---

int BookView::PositionAt(const QPoint& point) const
{
    CheckSource();
    return layout_.PositionAt(point);
}

QRect BookView::CursorRect(int position) const
{
    CheckSource();
    return layout_.CursorRect(position);
}

int BookView::PositionOfByte(std::size_t offset) const
{
    CheckSource();
    return layout_.PositionOfByte(offset);
}

std::size_t BookView::ByteOfPosition(int position) const
{
    CheckSource();
    return layout_.ByteOfPosition(position);
}

int BookView::TopPosition() const
{
    CheckSource();
    return layout_.TopPosition();
}

// --- Caret and selection ---

void BookView::setTextCursor(const Cursor& cursor)
{
    Select(cursor, true);
}

void BookView::Select(const Cursor& cursor, bool scroll)
{
    CheckSource();
    const int last = layout_.Units();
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
    c.setPosition(layout_.Units(), QTextCursor::KeepAnchor);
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

void BookView::SetSpeechHighlight(int start, int length)
{
    CheckSource();
    const int last = layout_.Units();
    start = std::clamp(start, 0, last);
    length = std::clamp(length, 0, last - start);
    if (start == speechStart_ && length == speechLength_) return;
    speechStart_ = start;
    speechLength_ = length;
    viewport()->update();
}

// --- Drawing and the widget's events ---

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

    const LineIndex& index = layout_.Index();
    const Typesetting& typesetting = layout_.CurrentTypesetting();
    const Line top = layout_.Top();
    const int height = viewport()->height();
    int y = layout_.TopY();
    for (int para = top.para; para < index.Count() && y < height; ++para) {
        QTextLayout* layout = layout_.LayoutOf(para);
        const int firstLine = para == top.para ? std::min(top.line, std::max(layout->lineCount() - 1, 0)) : 0;
        if (typesetting.hideBlankLines && layout_.IsBlankParagraph(para)) continue;
        qreal lineTop = 0;
        if (layout->lineCount() > 0) {
            // The top of the line's room: a wider spacing put the line in the middle of it.
            const QTextLine first = layout->lineAt(firstLine);
            lineTop = first.y() - first.height() * (typesetting.lineSpacingPercent - 100) / 200.0;
        }
        const QPointF origin(layout_.TextLeft(), y - lineTop);
        const int start = layout_.SpanStart(para);
        const int length = layout_.SpanLength(para);
        QList<QTextLayout::FormatRange> selections;
        if (speechLength_ > 0 && speechStart_ < start + length && speechStart_ + speechLength_ > start) {
            const int a = layout_.ToLayout(para, std::max(speechStart_ - start, 0));
            const int b = layout_.ToLayout(para, std::min(speechStart_ + speechLength_ - start, length));
            selections.append({a, b - a, spoken});
        }
        // A selected line break is drawn selected too: the range reaches one past the text, as
        // the standard control gives it, and the layout draws a blank's width for it.
        const int breakLength = index.EndsWithBreak(para) ? 1 : 0;
        if (selStart < start + length + breakLength && selEnd > start) {
            const int a = layout_.ToLayout(para, std::max(selStart - start, 0));
            const int b = selEnd - start > length ? layout_.ToLayout(para, length) + breakLength
                                                  : layout_.ToLayout(para, std::min(selEnd - start, length));
            selections.append({a, b - a, selected});
        }
        layout->draw(&painter, origin, selections, QRectF(clip));  // the clip in the painter's coordinates
        const int position = cursor_.position();
        const bool caretHere =
            position >= start &&
            (position < start + length ||
             (position == start + length && (para + 1 == index.Count() || index.EndsWithBreak(para))));
        if (caretHere && hasFocus() && caretOn_)
            layout->drawCursor(&painter, origin, layout_.ToLayout(para, position - start), 1);
        int bottom = 0;
        for (int i = firstLine; i < std::max(layout->lineCount(), 1); ++i) bottom += layout_.LineHeight({para, i});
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layout_.SetFont(font());
        InvalidateLayouts();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) viewport()->update();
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

}  // namespace txt
