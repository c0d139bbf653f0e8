// The standard read-only text control (QPlainTextEdit) set up as the reader's view is: the same
// text, font, wrapping and line width. The view must agree with it on caret positions and on
// where lines wrap, so that what was stored with one means the same place in the other.
#pragma once

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/qtext.h"
#include "reader/book_view.h"

namespace txt::test {

class StandardControl {
public:
    // The bytes the view shows, decoded by the project's converter and given to the standard
    // control as the reader once did: its text is not the view's own idea of it.
    explicit StandardControl(const BookView& view) : StandardControl(ToQ(view.Bytes()), view) {}
    StandardControl(const QString& text, const BookView& view)
    {
        edit.setReadOnly(true);
        edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.setFont(view.font());
        edit.setPlainText(text);
        edit.show();
        QCoreApplication::processEvents();
        // The same width and height of the text area, whatever frames the two have.
        const int dw = view.viewport()->width() - edit.viewport()->width();
        const int dh = view.viewport()->height() - edit.viewport()->height();
        edit.resize(edit.width() + dw, edit.height() + dh);
        QCoreApplication::processEvents();
    }

    // Where the End key takes the caret from position p.
    int EndKeyFrom(int p)
    {
        QTextCursor c(edit.document());
        c.setPosition(p);
        edit.setTextCursor(c);
        edit.moveCursor(QTextCursor::EndOfLine);
        return edit.textCursor().position();
    }
    // The displayed lines of the paragraph that holds p, and that paragraph's end.
    int LinesOfParagraphAt(int p)
    {
        EndKeyFrom(p);  // lays the paragraph out
        return edit.document()->findBlock(p).layout()->lineCount();
    }
    int ParagraphEndAt(int p)
    {
        const QTextBlock block = edit.document()->findBlock(p);
        return block.position() + block.length() - 1;
    }
    int CharacterCount() const { return edit.document()->characterCount(); }

    QPlainTextEdit edit;
};

}  // namespace txt::test
