// The text view's mouse: clicks, Shift+clicks and drags select as in the standard read-only
// text control (a double-click by words, a triple-click by paragraphs, a drag past the view's
// edge scrolling), a selection goes to the primary selection, the wheel scrolls by lines (on
// into the next chapter past an end), and the context menu is the standard control's.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>

#include "reader/book_view.h"

namespace txt {

void BookView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    CheckSource();
    const QPoint at = event->position().toPoint();
    dragging_ = true;
    lastDrag_ = at;
    if (tripleClick_.isActive() && (at - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click: the paragraph with its line break.
        tripleClick_.stop();
        const int from = VisualMove(cursor_.position(), QTextCursor::StartOfBlock);
        int to = VisualMove(from, QTextCursor::EndOfBlock);
        if (to < layout_.Units()) ++to;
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
    CheckSource();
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
    CheckSource();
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
        if (!before.isEmpty() && (before.at(0).isSpace() || BookLayout::IsWordSeparator(before.at(0)))) return;
    }
    const auto [from, to] = layout_.WordAt(position);
    if (from >= paraEnd || to == from) return;
    const Line line = layout_.LineOf(from);
    if (layout_.LineOf(to).line != line.line || layout_.LineOf(to).para != line.para) return;
    const int lineStart = layout_.SpanStart(line.para);
    const QTextLine textLine = layout_.LayoutOf(line.para)->lineAt(line.line);
    const qreal fromX = layout_.TextLeft() + textLine.cursorToX(layout_.ToLayout(line.para, from - lineStart));
    const qreal toX = layout_.TextLeft() + textLine.cursorToX(layout_.ToLayout(line.para, to - lineStart));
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
        if (to < layout_.Units()) ++to;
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
    const Line last = layout_.LastTop();
    const Line top = layout_.Top();
    const bool atEnd = top.para == last.para && top.line == last.line;
    const bool atTop = top.para == 0 && top.line == 0 && layout_.TopOffset() == 0;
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
    emit ContextMenuOpening(&menu);
    menu.exec(event->globalPos());
}

void BookView::SelectWordAt(int position)
{
    if (layout_.SpanLength(layout_.SpanAt(position)) == 0) return;  // an empty line: nothing to select
    const auto [from, to] = layout_.WordAt(position);
    Cursor c;
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    Select(c, false);
}

}  // namespace txt
