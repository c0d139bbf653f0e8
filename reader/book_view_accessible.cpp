// What assistive technology gets from the text view: the same as from the standard read-only
// text control (an editable-text role that is read-only and multi-line, the text interface
// with the caret, the selection and text by character, word, sentence, line and paragraph),
// worked out from the paragraph at hand so that a whole book is never decoded for it.
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "reader/book_view.h"

namespace txt {

class BookViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit BookViewAccessible(BookView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    BookView* View() const { return static_cast<BookView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The whole text as the value, for a text of modest size; a whole book is read through the
    // text interface.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return View()->CharacterCount() <= kWholeValueLimit ? View()->toPlainText() : QString();
        }
        return QAccessibleWidget::text(t);
    }

    // --- QAccessibleTextInterface ---
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        const BookView::Cursor c = View()->textCursor();
        *startOffset = *endOffset = 0;
        if (index == 0 && c.hasSelection()) {
            *startOffset = c.selectionStart();
            *endOffset = c.selectionEnd();
        }
    }
    int selectionCount() const override { return View()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        if (index != 0) return;
        BookView::Cursor c = View()->textCursor();
        c.clearSelection();
        View()->setTextCursor(c);
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index != 0) return;
        BookView::Cursor c;
        c.setPosition(startOffset);
        c.setPosition(endOffset, QTextCursor::KeepAnchor);
        View()->setTextCursor(c);
    }
    int cursorPosition() const override { return View()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        BookView::Cursor c;
        c.setPosition(position);
        View()->setTextCursor(c);
    }
    QString text(int startOffset, int endOffset) const override { return View()->Text(startOffset, endOffset); }
    int characterCount() const override { return View()->CharacterCount() - 1; }
    QRect characterRect(int offset) const override
    {
        const QRect caret = View()->CursorRect(offset);
        if (caret.isEmpty() && caret.height() == 0) return {};
        const QRect next = View()->CursorRect(offset + 1);
        QRect r = caret;
        if (next.top() == caret.top() && next.left() > caret.left()) r.setRight(next.left() - 1);
        return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(local)) return -1;
        return View()->PositionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        BookView::Cursor c;
        c.setPosition(endIndex);
        View()->setTextCursor(c);
        c.setPosition(startIndex);
        View()->setTextCursor(c);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        const int length = characterCount();
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > length) return {};
        if (type == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = length;
            return text(0, length);
        }
        if (offset == length && length > 0) offset = length - 1;  // the last character's unit
        const Span span = UnitAround(offset, type);
        *startOffset = span.start;
        *endOffset = span.end;
        return text(span.start, span.end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (type == QAccessible::NoBoundary || offset <= 0) return {};
        const Span here = UnitAround(std::min(offset, characterCount()) - (offset >= characterCount() ? 1 : 0), type);
        const int before = here.start < offset ? here.start - 1 : offset - 1;
        if (before < 0) return {};
        return textAtOffset(before, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int length = characterCount();
        if (type == QAccessible::NoBoundary || offset >= length) return {};
        const Span here = UnitAround(std::max(offset, 0), type);
        if (here.end >= length) return {};
        return textAtOffset(here.end, type, startOffset, endOffset);
    }

private:
    static constexpr int kWholeValueLimit = 1 << 20;
    struct Span {
        int start;
        int end;
    };

    // The character, word, sentence, line or paragraph that holds position `offset`.
    Span UnitAround(int offset, QAccessible::TextBoundaryType type) const
    {
        const BookView* view = View();
        const LineIndex& index = view->index_;
        const int length = static_cast<int>(index.Units());
        if (length == 0) return {0, 0};
        offset = std::clamp(offset, 0, length - 1);
        int para = index.ParagraphAt(offset);
        // A paragraph with its pieces, and its line break.
        int first = para, last = para;
        while (first > 0 && !index.EndsWithBreak(first - 1)) --first;
        while (last + 1 < index.Count() && !index.EndsWithBreak(last)) ++last;
        const int start = static_cast<int>(index.UnitStart(first));
        const int end = static_cast<int>(index.UnitStart(last) + index.UnitLength(last));
        const int withBreak = std::min(end + (index.EndsWithBreak(last) ? 1 : 0), length);
        if (type == QAccessible::ParagraphBoundary) return {start, withBreak};
        if (offset >= end) return {end, withBreak};  // the line break itself
        if (type == QAccessible::LineBoundary) {
            const int pieceStart = static_cast<int>(index.UnitStart(para));
            const QTextLayout* layout = view->LayoutOf(para);
            const QTextLine line = layout->lineForTextPosition(offset - pieceStart);
            if (!line.isValid()) return {start, withBreak};
            const int lineStart = pieceStart + line.textStart();
            int lineEnd = pieceStart + line.textStart() + line.textLength();
            if (lineEnd >= end) lineEnd = withBreak;
            return {lineStart, lineEnd};
        }
        // Characters, words and sentences within the paragraph's text (pieces are at most a few
        // tens of kilobytes, and a sentence is looked for in the piece at hand).
        const int pieceStart = static_cast<int>(index.UnitStart(para));
        const QString text = view->ParagraphText(para);
        const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                                                       : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                                           : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, text);
        const int local = offset - pieceStart;
        finder.setPosition(local);
        int from = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
        finder.setPosition(local);
        int to = finder.toNextBoundary();
        if (from < 0) from = 0;
        if (to < 0) to = static_cast<int>(text.size());
        return {pieceStart + from, pieceStart + to};
    }
};

namespace {
QAccessibleInterface* BookViewFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("txt::BookView")) {
        if (auto* view = qobject_cast<BookView*>(object)) return new BookViewAccessible(view);
    }
    return nullptr;
}
}  // namespace

void InstallBookViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(BookViewFactory);
        return true;
    }();
    (void)installed;
}

void BookView::NotifyAccessibility(bool textChanged) const
{
    if (!QAccessible::isActive()) return;
    auto* self = const_cast<BookView*>(this);
    if (textChanged) {
        QAccessibleEvent changed(self, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&changed);
    }
    if (cursor_.hasSelection()) {
        QAccessibleTextSelectionEvent selection(self, cursor_.selectionStart(), cursor_.selectionEnd());
        selection.setCursorPosition(cursor_.position());
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent caret(self, cursor_.position());
        QAccessible::updateAccessibility(&caret);
    }
}

}  // namespace txt
