// The chosen background and font colour as the text view and the download lists draw them:
// read from the pixels of the drawn widgets, not from their palettes, which a style sheet on an
// ancestor can leave unused.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/qtext.h"
#include "settings/profile_file.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

// How many pixels of the widget's drawing have exactly this colour.
int PixelsOf(QWidget* widget, const QColor& color)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == color ? 1 : 0;
    return n;
}

// Pixels of this colour in each horizontal quarter of the widget's drawing, top to bottom.
QList<int> PixelsByQuarter(QWidget* widget, const QColor& color)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<int> quarters(4, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            quarters[std::min(y * 4 / image.height(), 3)] += QColor(image.pixel(x, y)) == color ? 1 : 0;
    return quarters;
}

// True when most of the widget is drawn in this colour.
bool MostlyDrawnIn(QWidget* widget, const QColor& color)
{
    return PixelsOf(widget, color) * 2 > widget->width() * widget->height();
}

}  // namespace

class AppearanceDrawn : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramFolder>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs_.reset();
        folder_.reset();
    }

    void chosenBackgroundIsDrawnAtOnce()
    {
        TForm1 f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QWidget* viewport = f.redt1()->viewport();
        QVERIFY(MostlyDrawnIn(viewport, Qt::white));  // no stored colour: white

        const QColor chosen(200, 100, 50);
        dialogs_->script.colors.push_back(chosen);
        f.B1Click();
        QVERIFY2(MostlyDrawnIn(viewport, chosen), "the chosen background is not drawn");
    }

    void chosenFontColourIsDrawnAtOnce()
    {
        TForm1 f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.SetViewText(Gbk("■■■■■■■■■■"));
        const QColor chosen(0, 160, 0);
        QFont font = f.redt1()->font();
        font.setPixelSize(40);
        dialogs_->script.fonts.push_back(FontChoice{font, chosen});
        f.F1Click();
        QVERIFY2(PixelsOf(f.redt1()->viewport(), chosen) > 400, "the chosen font colour is not drawn");
    }

    // A long text paged down is drawn from the top of the view to its bottom.
    void aTextPagedDownIsDrawnToTheBottom()
    {
        TForm1 f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        std::string text;
        for (int i = 0; i < 300; ++i) text += Gbk("■■■■■■■■■■") + "\r\n";
        f.SetViewText(text);
        const QColor chosen(0, 160, 0);
        dialogs_->script.fonts.push_back(FontChoice{f.redt1()->font(), chosen});
        f.F1Click();
        for (int page = 0; page < 3; ++page) {
            const QList<int> quarters = PixelsByQuarter(f.redt1()->viewport(), chosen);
            for (int q = 0; q < 4; ++q) QVERIFY2(quarters[q] > 200, qPrintable(QStringLiteral("page %1, quarter %2 is blank").arg(page).arg(q)));
            QTest::keyClick(f.redt1(), Qt::Key_PageDown);
        }
    }

    void storedColoursAreDrawnAfterAStart()
    {
        WriteFile(folder_->File(QStringLiteral("Config.ini")),
                  "[BackColor]\r\nbgcolor=" + IntegerToText(30 * 65536 + 60 * 256 + 90) +
                      "\r\n[font]\r\nfont-color=" + IntegerToText(255) + "\r\nfont-size=30\r\n");
        TForm1 f;
        TForm3 form3(&f);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.SetViewText(Gbk("■■■■■■■■■■"));
        QVERIFY(MostlyDrawnIn(f.redt1()->viewport(), QColor(90, 60, 30)));
        QVERIFY(PixelsOf(f.redt1()->viewport(), QColor(255, 0, 0)) > 400);

        // The download lists take the view's background when their window is made.
        form3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form3));
        for (const char* name : {"lst1", "lst2"}) {
            auto* list = form3.findChild<QListWidget*>(QString::fromLatin1(name));
            QVERIFY(list);
            QVERIFY2(MostlyDrawnIn(list->viewport(), QColor(90, 60, 30)), name);
        }
    }
};

QTEST_MAIN(AppearanceDrawn)
#include "tst_appearance_drawn.moc"
