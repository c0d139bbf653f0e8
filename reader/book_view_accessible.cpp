// What assistive technology gets from the text view: the same as from the standard read-only
// text control (an editable-text role that is read-only and multi-line, the text interface
// with the caret, the selection and text by character, word, sentence, line and paragraph),
// worked out from the paragraph at hand so that a whole book is never decoded for it. The text
// is what is shown (in another script when one is chosen); offsets are the book's positions, as
// the caret's are, and a range of them gives the text shown for it.
#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QVariant>

#include "reader/book_view.h"

namespace txt {

namespace {
// The most characters handed over at once, as the value or with a change of the whole text;
// fewer when they must be converted to another script first.
constexpr int kWholeTextLimit = 1 << 20;
constexpr int kWholeConvertedTextLimit = 1 << 16;

int WholeTextLimit(const BookView& view)
{
    return view.Transform() ? kWholeConvertedTextLimit : kWholeTextLimit;
}

// A name as a screen reader says it and braille shows it: the line breaks of chapter titles
// (the book's own CR LF) and the spaces around it gone.
QString CleanName(QString name)
{
    name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name.simplified();
}

// The text last handed over with a change of the whole text (what a screen reader holds), and
// the name last told: kept on the view, which has no place of its own for them.
constexpr const char* kToldText = "txtAccessibleText";
constexpr const char* kToldName = "txtAccessibleName";
}  // namespace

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
            return View()->CharacterCount() <= WholeTextLimit(*View()) ? View()->ShownPlainText() : QString();
        }
        // The name comes from the frame's caption (当前章节：...), which holds the chapter
        // title as the book has it.
        if (t == QAccessible::Name) return CleanName(QAccessibleWidget::text(t));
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
    QString text(int startOffset, int endOffset) const override { return View()->ShownText(startOffset, endOffset); }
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

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        const int length = characterCount();
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > length) return {};
        if (type == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = length;
            return text(0, length);
        }
        const Span span = UnitAround(offset, type);
        *startOffset = span.start;
        *endOffset = span.end;
        return text(span.start, span.end);
    }
    // The unit before the one at `offset` and the one after it: the next unit that differs, so
    // that a screen reader walking the text by words or lines moves on over blanks and line
    // breaks, and reaches empty lines too.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int length = characterCount();
        if (type == QAccessible::NoBoundary || offset < 0 || offset > length) return {};
        const Span here = UnitAround(offset, type);
        for (int at = here.start; at > 0;) {
            at = View()->VisualMove(at, QTextCursor::PreviousCharacter);
            const Span before = UnitAround(at, type);
            if (before.start != here.start || before.end != here.end) {
                if (before.end > here.start) continue;
                return textAtOffset(at, type, startOffset, endOffset);
            }
        }
        return {};
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int length = characterCount();
        if (type == QAccessible::NoBoundary || offset < 0 || offset > length) return {};
        const Span here = UnitAround(offset, type);
        for (int at = here.end;;) {
            const Span after = UnitAround(at, type);
            if ((after.start != here.start || after.end != here.end) && after.start >= here.end)
                return textAtOffset(at, type, startOffset, endOffset);
            if (at >= length) return {};
            at = View()->VisualMove(at, QTextCursor::NextCharacter);
        }
    }

private:
    struct Span {
        int start;
        int end;
    };

    // The character, word, sentence, line or paragraph at position `offset`, as the standard
    // control's caret moves find them: a line or paragraph without its line break, the line
    // break as a character of its own.
    Span UnitAround(int offset, QAccessible::TextBoundaryType type) const
    {
        BookView* view = View();
        view->CheckSource();
        const BookLayout& layout = view->layout_;
        const LineIndex& index = layout.Index();
        const int length = static_cast<int>(index.Units());
        offset = std::clamp(offset, 0, length);
        switch (type) {
            case QAccessible::CharBoundary:
                return {offset, view->VisualMove(offset, QTextCursor::NextCharacter)};
            case QAccessible::WordBoundary: {
                const auto [from, to] = layout.WordAt(offset);
                return {from, to};
            }
            case QAccessible::LineBoundary: {
                const int from = view->VisualMove(offset, QTextCursor::StartOfLine);
                return {from, view->VisualMove(from, QTextCursor::EndOfLine)};
            }
            case QAccessible::ParagraphBoundary: {
                const int from = view->VisualMove(offset, QTextCursor::StartOfBlock);
                return {from, view->VisualMove(from, QTextCursor::EndOfBlock)};
            }
            case QAccessible::NoBoundary:
                return {0, length};
            default:
                break;
        }
        if (length == 0) return {0, 0};
        offset = std::min(offset, length - 1);
        const int para = index.ParagraphAt(offset);
        const int pieceEnd = static_cast<int>(index.UnitStart(para) + index.UnitLength(para));
        if (offset >= pieceEnd) return {pieceEnd, std::min(pieceEnd + 1, length)};  // the line break
        // A sentence, looked for in the paragraph (piece) at hand: pieces are at most a few tens
        // of kilobytes.
        const int pieceStart = static_cast<int>(index.UnitStart(para));
        const QString text = layout.ParagraphText(para);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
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
        // The whole text was replaced, as the standard control reports a new text: from
        // position 0, the old text removed and the new one inserted, each in full when it is of
        // modest size (a whole book is read through the text interface, not sent in one event).
        const int units = layout_.Units();
        const QString shown = units <= WholeTextLimit(*this) ? ShownPlainText() : QString();
        QAccessibleTextUpdateEvent changed(self, 0, self->property(kToldText).toString(), shown);
        self->setProperty(kToldText, shown);
        QAccessible::updateAccessibility(&changed);
        // Another text usually comes with another chapter: once the window has put its title
        // in the caption, a changed name is told, which a screen reader says for the control
        // in focus (Ctrl+Left/Right, the chapter list, a go-to).
        QTimer::singleShot(0, self, [view = QPointer<BookView>(self)] {
            if (!view || !QAccessible::isActive()) return;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.data());
            if (!accessible) return;
            const QString name = accessible->text(QAccessible::Name);
            if (name == view->property(kToldName).toString()) return;
            view->setProperty(kToldName, name);
            QAccessibleEvent renamed(view.data(), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        });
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
