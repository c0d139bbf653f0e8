// The text view's scroll bar over paragraphs of every length: the thumb stands in proportion to
// the text, and its arrows and pages move by lines.
#include <QScrollBar>
#include <QtTest>

#include "reader/book_view.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class BookViewScrolling : public QObject {
    Q_OBJECT

    // Position of the first character on the top line, read through the layout on screen.
    static int TopPosition(BookView& view) { return view.PositionAt(QPoint(BookView::kMargin + 1, 1)); }

private slots:
    void theThumbStandsInProportionToTheText()
    {
        // Three paragraphs of 3000 characters each: a scroll bar by paragraphs would have three steps.
        std::string text;
        for (const char* c : {"甲", "乙", "丙"}) {
            for (int i = 0; i < 3000; ++i) text += Gbk(c);
            text += "\r\n";
        }
        BookView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetText(text);
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 6000);

        // Half-way down the bar: the middle of the second paragraph is on top.
        bar->setValue(bar->maximum() / 2);
        const int middle = TopPosition(view);
        QVERIFY2(middle > 3001 + 1000 && middle < 3001 + 2000, qPrintable(QString::number(middle)));
        QCOMPARE(view.Text(middle, middle + 1), QStringLiteral("乙"));

        // One arrow step: exactly one line further.
        const QRect firstLine = view.CursorRect(middle);
        const int second = view.PositionAt(QPoint(BookView::kMargin + 1, firstLine.bottom() + 2));
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(TopPosition(view), second);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(TopPosition(view), middle);

        // A page: the line at the bottom of the screen comes to the top.
        const int bottom = view.PositionAt(QPoint(BookView::kMargin + 1, view.viewport()->height() - 2));
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const int afterPage = TopPosition(view);
        QVERIFY(afterPage > middle);
        QVERIFY(afterPage <= bottom);

        // The end of the bar shows the last line at the bottom; its start, the top.
        bar->setValue(bar->maximum());
        QVERIFY(!view.CursorRect(view.CharacterCount() - 1).isEmpty());
        bar->setValue(0);
        QCOMPARE(TopPosition(view), 0);
    }
};

QTEST_MAIN(BookViewScrolling)
#include "tst_book_view_scrolling.moc"
