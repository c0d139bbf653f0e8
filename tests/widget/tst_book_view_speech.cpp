// The text view's highlight of the sentence read aloud: drawn in its own colour beside (and
// under) the selection, brought on screen without moving the caret, gone with a new text.
#include <QScrollBar>
#include <QtTest>

#include <string>

#include "platform/codepage.h"
#include "reader/book_view.h"

using namespace txt;

namespace {
// Counts only pixels exactly equal to the colour, so the tests compare against thresholds (more
// than 20, or zero) rather than exact areas.
int PixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color) ++count;
    return count;
}

std::string Lines(int count)
{
    std::string text;
    // Each line is numbered, so a later search for "第150行" finds exactly one place; the text is
    // converted to GBK bytes, the form SetText takes.
    for (int i = 0; i < count; ++i) text += Utf8ToGbk("第" + std::to_string(i) + "行，天亮了。\r\n");
    return text;
}
}  // namespace

class BookViewSpeechTest : public QObject {
    Q_OBJECT
private slots:
    void drawnApartFromTheSelection()
    {
        BookView view;
        view.resize(300, 200);
        view.SetText(Lines(5));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The selection is looked for in the inactive palette's highlight colour, the one this
        // test expects the view to draw it in.
        const QColor selection = view.palette().color(QPalette::Inactive, QPalette::Highlight);
        // Before any highlight is set, none of its colour may be on screen.
        QCOMPARE(PixelsOf(view.viewport()->grab().toImage(), BookView::SpeechHighlightColor()), 0);

        // The arguments are a start and a length: here the first six characters.
        view.SetSpeechHighlight(0, 6);
        BookView::Cursor cursor;
        cursor.setPosition(12);
        cursor.setPosition(18, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        const QImage both = view.viewport()->grab().toImage();
        QVERIFY(PixelsOf(both, BookView::SpeechHighlightColor()) > 20);
        QVERIFY(PixelsOf(both, selection) > 20);
        QCOMPARE(view.textCursor().selectionStart(), 12);  // the highlight is no selection

        // Over the selection, the selection is what shows.
        view.SetSpeechHighlight(12, 6);
        QCOMPARE(PixelsOf(view.viewport()->grab().toImage(), BookView::SpeechHighlightColor()), 0);

        view.SetText(Lines(2));
        // A new text resets the highlight's length to zero.
        QCOMPARE(view.SpeechHighlight().second, 0);
    }

    void broughtOnScreenWithoutMovingTheCaret()
    {
        BookView view;
        view.resize(300, 120);
        view.SetText(Lines(200));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int far = view.toPlainText().indexOf(QStringLiteral("第150行"));
        view.SetSpeechHighlight(far, 6);
        view.ShowRange(far, far + 6);
        // A non-empty cursor rectangle means the highlighted start is on screen, while the caret
        // check below shows ShowRange left the caret at 0.
        QVERIFY(!view.CursorRect(far).isEmpty());
        QCOMPARE(view.textCursor().position(), 0);
        const int top = view.verticalScrollBar()->value();
        view.ShowRange(far + 1, far + 6);  // already on screen: no scrolling
        QCOMPARE(view.verticalScrollBar()->value(), top);
        // After the scroll, the highlight is still drawn on the screen that now shows it.
        QVERIFY(PixelsOf(view.viewport()->grab().toImage(), BookView::SpeechHighlightColor()) > 20);
    }
};

QTEST_MAIN(BookViewSpeechTest)
#include "tst_book_view_speech.moc"
