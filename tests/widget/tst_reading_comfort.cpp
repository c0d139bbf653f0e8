// Reading comfort as drawn and driven: spacing and margins in the pixels, the night theme dark in
// the view, the list and the scroll bar, continuous reading and auto-scroll with real key events,
// full screen, and the settings kept in Config.ini.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>
#include <cmath>

#include "app/tform1.h"
#include "comfort/full_screen.h"
#include "comfort/page_turner.h"
#include "comfort/reading_comfort.h"
#include "comfort/reading_options.h"
#include "comfort/theme.h"
#include "comfort/typesetting_page.h"
#include "platform/font_color_dialog.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "platform/status_panels.h"
#include "reader/activities.h"
#include "settings/profile_file.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

QImage Drawn(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows and columns where the text drew anything other than the background.
QList<int> InkRows(const QImage& image, QRgb background)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                rows.append(y);
                break;
            }
    return rows;
}
std::pair<int, int> InkColumns(const QImage& image, QRgb background)
{
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The tops of the text lines: the first row of each run of rows with ink.
QList<int> LineTops(const QList<int>& rows)
{
    QList<int> tops;
    for (int i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1) tops.append(rows[i]);
    return tops;
}

// The contrast ratio of two colours as drawn (WCAG: relative luminance of sRGB).
double Contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The best contrast between what is drawn in `area` and the widget's background (the colour
// drawn most often), in the widget's own pixels.
double IndicatorContrast(QWidget* widget, const QRect& area)
{
    const QImage image = Drawn(widget);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y)) best = std::max(best, Contrast(image.pixel(x, y), background));
    return best;
}

double Lightness(QRgb rgb)
{
    return QColor(rgb).lightnessF();
}

// The mean lightness of a widget's drawing.
double MeanLightness(QWidget* widget)
{
    const QImage image = Drawn(widget);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += Lightness(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

const char* kChapters =
    "第一章 起\n"
    "起的正文第一行。\n起的正文第二行。\n起的正文第三行。\n起的正文第四行。\n起的正文第五行。\n"
    "第二章 承\n承的正文。\n"
    "第三章 转\n转的正文。\n";

}  // namespace

class ReadingComfortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;

    std::unique_ptr<TForm1> OpenBook(const char* text)
    {
        auto form = std::make_unique<TForm1>();
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
        const QString path = WriteFile(folder_->File(QStringLiteral("书.txt")), Gbk(text));
        form->OpenChosenBook(path);
        return form;
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs_.reset();
        folder_.reset();
    }

    void lineSpacingAndParagraphSpacingMoveTheDrawnLines()
    {
        TForm1 form;
        form.resize(500, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.redt1()->SetText(Gbk("一行\r\n二行\r\n三行\r\n四行"));
        const QRgb background = form.redt1()->palette().color(QPalette::Base).rgb();
        const QList<int> plain = LineTops(InkRows(Drawn(form.redt1()->viewport()), background));
        QCOMPARE(plain.size(), 4);
        const int pitch = plain[1] - plain[0];

        Typesetting t;
        t.lineSpacingPercent = 200;
        form.Comfort()->ApplyTypesetting(t);
        const QList<int> double_ = LineTops(InkRows(Drawn(form.redt1()->viewport()), background));
        QCOMPARE(double_.size(), 4);
        QVERIFY2(qAbs((double_[2] - double_[1]) - 2 * pitch) <= 2,
                 qPrintable(QString::number(double_[2] - double_[1])));

        t.lineSpacingPercent = 100;
        t.paragraphSpacing = 20;
        form.Comfort()->ApplyTypesetting(t);
        const QList<int> spaced = LineTops(InkRows(Drawn(form.redt1()->viewport()), background));
        QCOMPARE(spaced[3] - spaced[2], pitch + 20);

        // Nothing of it moves a position or changes the text.
        QCOMPARE(form.redt1()->toPlainText(), QStringLiteral("一行\n二行\n三行\n四行"));
        QCOMPARE(form.redt1()->PositionAt(form.redt1()->CursorRect(7).center()), 7);
    }

    void marginsAndMaximumWidthLeaveTheirColumnsEmpty()
    {
        TForm1 form;
        form.resize(700, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        std::string line;
        for (int i = 0; i < 200; ++i) line += "字";
        form.redt1()->SetText(Gbk(line.c_str()));
        QWidget* viewport = form.redt1()->viewport();
        const QRgb background = form.redt1()->palette().color(QPalette::Base).rgb();

        Typesetting t;
        t.leftMargin = 100;
        t.rightMargin = 80;
        form.Comfort()->ApplyTypesetting(t);
        auto [first, last] = InkColumns(Drawn(viewport), background);
        QVERIFY2(first >= BookView::kMargin + 100, qPrintable(QString::number(first)));
        QVERIFY2(last < viewport->width() - 80 - BookView::kMargin, qPrintable(QString::number(last)));
        QVERIFY(last > viewport->width() / 2);  // the text still fills the room between them

        // A maximum width centres a narrower text.
        t = Typesetting();
        t.maxWidth = 300;
        form.Comfort()->ApplyTypesetting(t);
        std::tie(first, last) = InkColumns(Drawn(viewport), background);
        QVERIFY(last - first <= 300);
        QVERIFY2(qAbs(first - (viewport->width() - last)) <= 24,
                 qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));

        // Margins wider than the window: the text keeps a few characters' width, and lines still
        // wrap (no endless layout).
        t = Typesetting();
        t.leftMargin = 2000;
        t.rightMargin = 2000;
        form.Comfort()->ApplyTypesetting(t);
        std::tie(first, last) = InkColumns(Drawn(viewport), background);
        QVERIFY(last > first);
        QVERIFY(last < viewport->width());
    }

    void theIndentIsUniformAndPositionsStayTheBooks()
    {
        TForm1 form;
        form.resize(600, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // No indent, two full-width blanks, four blanks, a tab, one full-width blank.
        const char* lines[] = {"甲段文字", "　　乙段文字", "    丙段文字", "\t丁段文字", "　戊段文字"};
        std::string text;
        for (const char* line : lines) text += std::string(text.empty() ? "" : "\r\n") + line;
        form.redt1()->SetText(Gbk(text.c_str()));
        const QString plain = form.redt1()->toPlainText();
        const QRgb background = form.redt1()->palette().color(QPalette::Base).rgb();

        // Where each line's ink starts.
        const auto firstInk = [&] {
            const QImage image = Drawn(form.redt1()->viewport());
            QList<int> starts;
            const QList<int> tops = LineTops(InkRows(image, background));
            for (int top : tops) {
                int first = image.width();
                for (int y = top; y < std::min(top + 8, image.height()); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (image.pixel(x, y) != background) first = std::min(first, x);
                starts.append(first);
            }
            return starts;
        };
        QList<int> before = firstInk();
        QCOMPARE(before.size(), 5);
        QVERIFY(before[0] < before[1]);  // mixed, as the book has it

        Typesetting t;
        t.uniformIndent = true;
        form.Comfort()->ApplyTypesetting(t);
        const QList<int> after = firstInk();
        QCOMPARE(after.size(), 5);
        for (int start : after) QVERIFY2(qAbs(start - after[0]) <= 1, qPrintable(QString::number(start)));
        QVERIFY(after[0] > before[0]);  // indented by the two blanks

        // The text, the caret and clicks stay in the book's characters.
        QCOMPARE(form.redt1()->toPlainText(), plain);
        const int ding = plain.indexOf(QStringLiteral("丁"));
        const QRect caret = form.redt1()->CursorRect(ding);
        QVERIFY(qAbs(caret.x() - after[3]) <= 2);
        QCOMPARE(form.redt1()->PositionAt(caret.center() + QPoint(1, 0)), ding);
        BookView::Cursor c;
        c.setPosition(ding);
        c.setPosition(ding + 2, QTextCursor::KeepAnchor);
        form.redt1()->setTextCursor(c);
        QCOMPARE(form.redt1()->SelectedText(), QStringLiteral("丁段"));
    }

    void theNightThemeIsDarkInTheViewTheListAndTheScrollBar()
    {
        auto form = OpenBook(kChapters);
        const double before = MeanLightness(form->cbb1());
        ApplyTheme(form->Parts(), ThemeKind::Night, PresetColors(ThemeKind::Night));
        QCoreApplication::processEvents();
        QVERIFY2(MeanLightness(form->redt1()->viewport()) < 0.25, "view");
        QVERIFY2(MeanLightness(form->cbb1()) < 0.35, qPrintable(QString::number(MeanLightness(form->cbb1()))));
        QVERIFY2(MeanLightness(form->redt1()->verticalScrollBar()) < 0.4, "scroll bar");
        QVERIFY2(MeanLightness(form->stat1()) < 0.4, "status bar");
        QVERIFY2(MeanLightness(form->menuBar()) < 0.4, "menu bar");

        // Stored through the same two values the background and font commands store.
        StoreTheme(form->Parts(), ThemeKind::Night, PresetColors(ThemeKind::Night));
        QCOMPARE(ReadProfileString(ConfigFilePath(), "BackColor", "bgcolor"),
                 IntegerToText(PresetColors(ThemeKind::Night).background));
        QCOMPARE(ReadProfileString(ConfigFilePath(), "font", "font-color"),
                 IntegerToText(PresetColors(ThemeKind::Night).text));
        QCOMPARE(ReadProfileString(ConfigFilePath(), "theme", "name"), "night");
        form.reset();

        // A new window starts dark; back to the system look it is as light as before.
        auto again = OpenBook(kChapters);
        QVERIFY(MeanLightness(again->cbb1()) < 0.35);
        ApplyTheme(again->Parts(), ThemeKind::System, {});
        QVERIFY(qAbs(MeanLightness(again->cbb1()) - before) < 0.05);
    }

    void pageDownAtAChaptersEndGoesOnToTheNext()
    {
        auto form = OpenBook(kChapters);
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        form->redt1()->setFocus();
        // Page Down until the end of the chapter is on screen, then once more.
        for (int i = 0; i < 5 && form->cbb1()->currentIndex() == 0; ++i)
            QTest::keyClick(form->redt1(), Qt::Key_PageDown);
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        QVERIFY(form->redt1()->toPlainText().contains(QStringLiteral("承的正文")));
        QCOMPARE(form->redt1()->TopLine(), 0);
        QCOMPARE(form->redt1()->TopParagraph(), 0);
        QVERIFY(form->tmr2()->isActive());

        // Page Up at its top goes back, shown at the previous chapter's end.
        QTest::keyClick(form->redt1(), Qt::Key_PageUp);
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        QCOMPARE(form->redt1()->textCursor().position(), form->redt1()->CharacterCount() - 1);

        // Before the first chapter and past the last: nothing.
        QTest::keyClick(form->redt1(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(form->redt1(), Qt::Key_PageUp);
        QCOMPARE(form->cbb1()->currentIndex(), 0);

        // Turned off, Page Down at the end stays in the chapter.
        form->Comfort()->SetContinuous(false);
        for (int i = 0; i < 5; ++i) QTest::keyClick(form->redt1(), Qt::Key_PageDown);
        QCOMPARE(form->cbb1()->currentIndex(), 0);

        // Full text: never leaves it.
        form->Comfort()->SetContinuous(true);
        form->A3Click();
        for (int i = 0; i < 5; ++i) QTest::keyClick(form->redt1(), Qt::Key_PageDown);
        QVERIFY(form->redt1()->Borrows(form->BookText()));
    }

    void autoScrollMovesTheTextAndAKeyPausesIt()
    {
        std::string book = "第一章 起\n";
        for (int i = 0; i < 200; ++i) book += "自动滚屏的一行正文。\n";
        book += "第二章 承\n承的正文。\n";
        auto form = OpenBook(book.c_str());
        QWidget* viewport = form->redt1()->viewport();
        const QImage before = Drawn(viewport);
        form->Comfort()->SetAutoScrollSpeed(200);
        form->findChild<QAction*>(QStringLiteral("AutoScroll1"))->trigger();
        QVERIFY(form->Comfort()->AutoScrolling());
        QTRY_VERIFY(form->redt1()->TopLine() + form->redt1()->TopParagraph() > 0 || form->redt1()->TopOffset() > 10);
        QVERIFY(Drawn(viewport) != before);
        QTest::keyClick(form->redt1(), Qt::Key_A);
        QVERIFY(!form->Comfort()->AutoScrolling());
        const int top = form->redt1()->TopParagraph();
        QTest::qWait(100);
        QCOMPARE(form->redt1()->TopParagraph(), top);

        // Into the next chapter, and at the book's end it stops.
        form->Comfort()->SetAutoScrollSpeed(600);
        form->Comfort()->StartAutoScroll();
        QTRY_COMPARE_WITH_TIMEOUT(form->cbb1()->currentIndex(), 1, 20000);
        QTRY_VERIFY(!form->Comfort()->AutoScrolling());
    }

    void aPageTurnIsWhatPageDownDoes()
    {
        std::string book = "第一章 起\n";
        for (int i = 0; i < 80; ++i) book += "翻页的第" + std::to_string(i) + "行。\n";
        auto form = OpenBook(book.c_str());
        BookView* view = form->redt1();
        view->setFocus();
        const QImage first = Drawn(view->viewport());
        QVERIFY(form->Comfort()->Pages().Turn());
        const int turned = view->TopParagraph();
        QVERIFY(turned > 5);
        QVERIFY(Drawn(view->viewport()) != first);
        const QImage afterTurn = Drawn(view->viewport());
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->TopParagraph(), 0);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->TopParagraph(), turned);
        QCOMPARE(Drawn(view->viewport()), afterTurn);
    }

    void autoReadingByPagesGoesIntoTheNextChapterAndStopsAtTheBooksEnd()
    {
        std::string book = "第一章 起\n";
        for (int i = 0; i < 60; ++i) book += "翻页的一行正文。\n";
        book += "第二章 承\n承的正文。\n";
        auto form = OpenBook(book.c_str());
        ReadingComfort* comfort = form->Comfort();
        comfort->SetByPages(true);
        comfort->Pages().SetSeconds(3);
        comfort->Pages().SetSecondLength(40);  // 120 ms a page
        auto* f9 = form->findChild<QAction*>(QStringLiteral("AutoScroll1"));
        QCOMPARE(f9->text(), QStringLiteral("自动翻页(&O)"));
        f9->trigger();
        QVERIFY(comfort->Pages().Running());
        QVERIFY(!comfort->AutoScrolling());
        QVERIFY(f9->isChecked());
        QTRY_VERIFY(form->redt1()->TopParagraph() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->cbb1()->currentIndex(), 1, 10000);
        QVERIFY(form->redt1()->toPlainText().contains(QStringLiteral("承的正文")));
        QTRY_VERIFY(!comfort->Pages().Running());
        QVERIFY(!f9->isChecked());
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        QCOMPARE(form->stat1()->PanelText(0), QStringLiteral("已到书末，自动翻页停止"));

        // With continuous reading off it still goes on, as Ctrl+Right does.
        comfort->SetContinuous(false);
        form->Parts().commands.GoToChapter(0, true);
        comfort->ToggleAutoReading();
        QTRY_COMPARE_WITH_TIMEOUT(form->cbb1()->currentIndex(), 1, 10000);
        QTRY_VERIFY(!comfort->Pages().Running());
    }

    void autoReadingByPagesPausesOnAKeyAndWithTheSession()
    {
        std::string book = "第一章 起\n";
        for (int i = 0; i < 400; ++i) book += "翻页的一行正文。\n";
        auto form = OpenBook(book.c_str());
        ReadingComfort* comfort = form->Comfort();
        PageTurner& pages = comfort->Pages();
        comfort->SetByPages(true);
        pages.SetSeconds(10);
        pages.SetSecondLength(20);  // 200 ms a page
        form->redt1()->setFocus();
        comfort->ToggleAutoReading();
        QTRY_VERIFY(form->redt1()->TopParagraph() > 0);

        // "+" (Shift+=) shortens the interval, "-" lengthens it, a modifier alone does nothing.
        QTest::keyClick(form->redt1(), Qt::Key_Shift);
        QTest::keyClick(form->redt1(), Qt::Key_Plus, Qt::ShiftModifier, 0);
        QVERIFY(pages.Running());
        QCOMPARE(pages.Seconds(), 8);
        QCOMPARE(OptionStore::ForRun().Get(kPageTurnSeconds), 8);
        QTest::keyClick(form->redt1(), Qt::Key_Minus);
        QCOMPARE(pages.Seconds(), 9);
        QVERIFY(pages.Running());

        // Any other key pauses, and the text holds still.
        QTest::keyClick(form->redt1(), Qt::Key_A);
        QVERIFY(!pages.Running());
        const int top = form->redt1()->TopParagraph();
        QTest::qWait(500);
        QCOMPARE(form->redt1()->TopParagraph(), top);
        comfort->ToggleAutoReading();
        QVERIFY(pages.Running());
        QTRY_VERIFY(form->redt1()->TopParagraph() > top);

        // The boss key's suspend holds it; the resume goes on.
        Activities& activities = form->Parts().activities;
        activities.Suspend();
        QVERIFY(!pages.Running());
        const int held = form->redt1()->TopParagraph();
        QTest::qWait(500);
        QCOMPARE(form->redt1()->TopParagraph(), held);
        activities.Resume();
        QVERIFY(pages.Running());
        QTRY_VERIFY(form->redt1()->TopParagraph() > held);

        // Choosing moving text stops the page turns; F9 then starts auto-scroll.
        comfort->SetByPages(false);
        QVERIFY(!pages.Running());
        comfort->ToggleAutoReading();
        QVERIFY(comfort->AutoScrolling());
        QVERIFY(!pages.Running());
        comfort->ToggleAutoReading();
        QVERIFY(!comfort->AutoScrolling());
    }

    void pageTurnSettingsKeepTheirValuesAndDamagedOnesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("byPages");
        QTest::addColumn<int>("seconds");
        QTest::newRow("page, 7") << QByteArray("mode=Page\r\npage_seconds=7\r\n") << true << 7;
        QTest::newRow("not a number") << QByteArray("mode=page\r\npage_seconds=abc\r\n") << true << 15;
        QTest::newRow("too long") << QByteArray("mode=page\r\npage_seconds=121\r\n") << true << 15;
        QTest::newRow("too short") << QByteArray("mode=scroll\r\npage_seconds=2\r\n") << false << 15;
        QTest::newRow("unknown mode") << QByteArray("mode=flip\r\npage_seconds=120\r\n") << false << 120;
        QTest::newRow("absent") << QByteArray() << false << 15;
    }
    void pageTurnSettingsKeepTheirValuesAndDamagedOnesGiveDefaults()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, byPages);
        QFETCH(int, seconds);
        WriteFile(folder_->File(QStringLiteral("Config.ini")),
                  "[reading]\r\nautoscroll-speed=40\r\n[auto_reading]\r\n" + stored.toStdString());
        TForm1 form;
        QCOMPARE(form.Comfort()->ByPages(), byPages);
        QCOMPARE(form.Comfort()->Pages().Seconds(), seconds);
        QCOMPARE(form.Comfort()->AutoScrollSpeed(), 40);

        TypesettingPage page(nullptr, form.Comfort());
        page.Load();
        auto* mode = page.findChild<QComboBox*>(QStringLiteral("autoReadingMode"));
        QCOMPARE(mode->currentIndex(), byPages ? 1 : 0);
        QCOMPARE(page.findChild<QSpinBox*>(QStringLiteral("pageTurnSeconds"))->value(), seconds);
        mode->setCurrentIndex(1);
        page.findChild<QSpinBox*>(QStringLiteral("pageTurnSeconds"))->setValue(30);
        page.Save();
        QCOMPARE(ReadProfileString(ConfigFilePath(), "auto_reading", "mode"), "page");
        QCOMPARE(ReadProfileString(ConfigFilePath(), "auto_reading", "page_seconds"), "30");
        QCOMPARE(ReadProfileString(ConfigFilePath(), "reading", "autoscroll-speed"), "40");
        QVERIFY(form.Comfort()->ByPages());
        QCOMPARE(form.Comfort()->Pages().Seconds(), 30);
    }

    void fullScreenShowsTheViewAloneAndEscLeaves()
    {
        auto form = OpenBook(kChapters);
        const QRect normal = form->geometry();
        form->findChild<QAction*>(QStringLiteral("FullScreen1"))->trigger();
        QVERIFY(form->Comfort()->FullScreen().Active());
        QVERIFY(!form->menuBar()->isVisible());
        QVERIFY(!form->grp1()->isVisible());
        QVERIFY(!form->stat1()->isVisible());
        QTRY_VERIFY(form->windowState() & Qt::WindowFullScreen);
        // The view covers the whole window.
        QTRY_COMPARE(QRect(form->redt1()->mapTo(form.get(), QPoint(0, 0)), form->redt1()->size()),
                     QRect(form->centralWidget()->mapTo(form.get(), QPoint(0, 0)), form->centralWidget()->size()));
        // The chapter keys still step.
        form->HandleHotKey(0, (kVkRight << 16) | kModControl);
        QCOMPARE(form->cbb1()->currentIndex(), 1);

        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->Comfort()->FullScreen().Active());
        QVERIFY(form->menuBar()->isVisible() && form->grp1()->isVisible() && form->stat1()->isVisible());
        QTRY_COMPARE(form->geometry().size(), normal.size());
    }

    void theMenuAtTheTopEdgeLiesOverTheTextInFullScreen()
    {
        auto form = OpenBook(kChapters);
        form->findChild<QAction*>(QStringLiteral("FullScreen1"))->trigger();
        QTRY_VERIFY(form->windowState() & Qt::WindowFullScreen);
        QTest::qWait(100);
        const QImage before = Drawn(form.get());
        // The mouse at the top edge brings the menu.
        QTest::mouseMove(form->redt1()->viewport(), QPoint(50, 1));
        QTRY_VERIFY(form->menuBar()->isVisible());
        QTest::qWait(100);
        const QImage after = Drawn(form.get());
        const int menu = form->menuBar()->height();
        QVERIFY(menu > 5);
        // Below the menu, the text is drawn where it was, pixel for pixel.
        QCOMPARE(after.copy(0, menu, after.width(), after.height() - menu),
                 before.copy(0, menu, before.width(), before.height() - menu));
        QVERIFY(after.copy(0, 0, after.width(), menu) != before.copy(0, 0, before.width(), menu));
    }

    void theNightThemeGivesDialogsReadableCheckBoxes()
    {
        auto form = OpenBook(kChapters);
        ApplyTheme(form->Parts(), ThemeKind::Night, PresetColors(ThemeKind::Night));
        FontColorDialog fonts(form.get(), form->redt1()->font(), Qt::white);
        fonts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fonts));
        QDialog radios(form.get());
        auto* layout = new QVBoxLayout(&radios);
        auto* one = new QRadioButton(QStringLiteral("一"), &radios);
        layout->addWidget(one);
        layout->addWidget(new QRadioButton(QStringLiteral("二"), &radios));
        one->setChecked(true);
        radios.show();
        QVERIFY(QTest::qWaitForWindowExposed(&radios));
        const QList<QCheckBox*> boxes = fonts.findChildren<QCheckBox*>();
        QVERIFY(!boxes.isEmpty());
        QList<QAbstractButton*> buttons(boxes.begin(), boxes.end());
        for (QRadioButton* radio : radios.findChildren<QRadioButton*>()) buttons << radio;
        for (QAbstractButton* button : buttons) {
            QStyleOptionButton option;
            option.initFrom(button);
            const bool radio = qobject_cast<QRadioButton*>(button);
            const QRect indicator = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
            const double contrast = IndicatorContrast(button, indicator);
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("%1 (%2): %3 : 1")
                                    .arg(button->text(),
                                         button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                                    .arg(contrast)));
        }
        const QByteArray shots = qgetenv("TXT_SHOTS");
        if (!shots.isEmpty())
            fonts.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/font-dialog-night.png"));
        fonts.reject();
        ApplyTheme(form->Parts(), ThemeKind::System, {});
    }

    void autoScrollKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("effect");
        const int faster = int(AutoScrollKey::Faster), slower = int(AutoScrollKey::Slower),
                  nothing = int(AutoScrollKey::Nothing), pause = int(AutoScrollKey::Pause);
        QTest::newRow("Shift+= types +") << int(Qt::Key_Plus) << QStringLiteral("+") << faster;
        QTest::newRow("=") << int(Qt::Key_Equal) << QStringLiteral("=") << faster;
        QTest::newRow("a layout's own + key") << int(Qt::Key_unknown) << QStringLiteral("+") << faster;
        QTest::newRow("-") << int(Qt::Key_Minus) << QStringLiteral("-") << slower;
        QTest::newRow("Shift+- types _") << int(Qt::Key_Underscore) << QStringLiteral("_") << slower;
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << QString() << nothing;
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << QString() << nothing;
        QTest::newRow("Alt alone") << int(Qt::Key_Alt) << QString() << nothing;
        QTest::newRow("AltGr alone") << int(Qt::Key_AltGr) << QString() << nothing;
        QTest::newRow("Super alone") << int(Qt::Key_Meta) << QString() << nothing;
        QTest::newRow("a letter") << int(Qt::Key_A) << QStringLiteral("a") << pause;
        QTest::newRow("Space") << int(Qt::Key_Space) << QStringLiteral(" ") << pause;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << QString() << pause;
    }
    void autoScrollKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, effect);
        QCOMPARE(int(AutoScrollKeyOf(key, text)), effect);
    }

    void shiftAndPlusSpeedAutoScrollUpWithoutPausingIt()
    {
        std::string book = "第一章 起\n";
        for (int i = 0; i < 200; ++i) book += "自动滚屏的一行正文。\n";
        auto form = OpenBook(book.c_str());
        form->Comfort()->SetAutoScrollSpeed(50);
        form->Comfort()->StartAutoScroll();
        form->redt1()->setFocus();
        // Shift pressed first, then "+" with it, as a person types it.
        QTest::keyPress(form->redt1(), Qt::Key_Shift);
        QTest::keyClick(form->redt1(), Qt::Key_Plus, Qt::ShiftModifier);
        QTest::keyRelease(form->redt1(), Qt::Key_Shift);
        QVERIFY(form->Comfort()->AutoScrolling());
        QCOMPARE(form->Comfort()->AutoScrollSpeed(), 60);
        QTest::keyClick(form->redt1(), Qt::Key_Minus);
        QVERIFY(form->Comfort()->AutoScrolling());
        QCOMPARE(form->Comfort()->AutoScrollSpeed(), 48);  // a fifth less
        QCOMPARE(OptionStore::ForRun().Get(kAutoScrollSpeed), 48);
    }

    void thePageKeepsItsValuesAndDamagedOnesGiveDefaults()
    {
        WriteFile(folder_->File(QStringLiteral("Config.ini")),
                  "[typeset]\r\nline-spacing=abc\r\nmargin-left=-5\r\nindent=1\r\n[reading]\r\ncontinuous=0\r\n");
        TForm1 form;
        QCOMPARE(form.Comfort()->CurrentTypesetting().lineSpacingPercent, 100);
        QCOMPARE(form.Comfort()->CurrentTypesetting().leftMargin, 0);
        QVERIFY(form.Comfort()->CurrentTypesetting().uniformIndent);
        QVERIFY(!form.Comfort()->Continuous());

        TypesettingPage page(nullptr, form.Comfort());
        page.Load();
        page.findChild<QSpinBox*>(QStringLiteral("lineSpacing"))->setValue(150);
        page.findChild<QSpinBox*>(QStringLiteral("leftMargin"))->setValue(40);
        page.Save();
        QCOMPARE(ReadProfileString(ConfigFilePath(), "typeset", "line-spacing"), "150");
        QCOMPARE(ReadProfileString(ConfigFilePath(), "typeset", "margin-left"), "40");
        QCOMPARE(form.redt1()->CurrentTypesetting().lineSpacingPercent, 150);
        TForm1 again;
        QCOMPARE(again.Comfort()->CurrentTypesetting().lineSpacingPercent, 150);
        QCOMPARE(again.Comfort()->CurrentTypesetting().leftMargin, 40);
    }
};

QTEST_MAIN(ReadingComfortTest)
#include "tst_reading_comfort.moc"
