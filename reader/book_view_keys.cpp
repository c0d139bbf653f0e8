// The text view's keys: the caret moves of the standard read-only text control (by
// character, word, line, paragraph, page and the whole text, with Shift to select), Space and
// Shift+Space paging the text, Ctrl+arrows scrolling a line, copying and selecting all. Where
// each move lands is the layout's to say (BookLayout::VisualMove, BookLayout::PageMove).
#include <QKeyEvent>
#include <QScrollBar>

#include "reader/book_view.h"

namespace txt {

void BookView::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    CheckSource();
    const bool vertical = operation == QTextCursor::Up || operation == QTextCursor::Down;
    int target = VisualMove(cursor_.position(), operation);
    // On the first or the last line, Shift+Up and Shift+Down select to the text's start or end
    // (a plain Up or Down stays), as in the standard control.
    if (vertical && target == cursor_.position() && mode == QTextCursor::KeepAnchor)
        target = operation == QTextCursor::Up ? 0 : layout_.Units();
    SetCursor(target, mode, vertical);
}

int BookView::VisualMove(int position, QTextCursor::MoveOperation operation)
{
    return layout_.VisualMove(position, operation, desiredX_);
}

int BookView::PageMove(int position, int direction)
{
    bool scrolled = false;
    const int target = layout_.PageMove(position, direction, desiredX_, pageY_, scrolled);
    if (scrolled) TopMoved();
    return target;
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
        const Line caretLine = layout_.LineOf(cursor_.position());
        const int lastPara = layout_.Index().Count() - 1;
        int direction = 0;
        if ((plain && (event->key() == Qt::Key_PageDown || space)) && !layout_.PageTop(1)) direction = 1;
        if (plain && event->key() == Qt::Key_Down && caretLine.para == lastPara &&
            caretLine.line + 1 >= layout_.LineCount(lastPara))
            direction = 1;
        const Line top = layout_.Top();
        const bool atTop = top.para == 0 && top.line == 0 && layout_.TopOffset() == 0;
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

}  // namespace txt
