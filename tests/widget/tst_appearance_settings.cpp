// Font and background of the text view: chosen, stored, and applied again at the next start.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "app/tform1.h"
#include "platform/font_color_dialog.h"
#include "platform/qtext.h"
#include "settings/appearance_values.h"
#include "settings/profile_file.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
QColor ViewBackground(const TForm1& f)
{
    return f.redt1()->palette().color(QPalette::Base);
}
QColor ViewTextColor(const TForm1& f)
{
    return f.redt1()->palette().color(QPalette::Text);
}
QColor DesignBackground()
{
    return QPlainTextEdit().palette().color(QPalette::Base);
}
QColor DesignTextColor()
{
    return QPlainTextEdit().palette().color(QPalette::Text);
}
}  // namespace

class AppearanceSettings : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;

    QString ConfigPath() const { return folder_->File(QStringLiteral("Config.ini")); }
    Text Stored(const char* section, const char* key) const
    {
        return ProfileLookup(ReadFile(ConfigPath()), section, key);
    }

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

    void noConfigGivesWhiteAndTheDesignFont()
    {
        TForm1 f;
        QCOMPARE(ViewBackground(f), QColor(Qt::white));
        QCOMPARE(ViewTextColor(f), DesignTextColor());
        QCOMPARE(f.redt1()->font().family(), QStringLiteral("宋体"));
        QCOMPARE(f.redt1()->font().pixelSize(), 12);
        QCOMPARE(f.dlgFont1().color, QColor(Qt::black));
        QCOMPARE(f.dlgFont1().font.pixelSize(), 12);
        QCOMPARE(f.dlgFont1().font.family(), QStringLiteral("宋体"));
        QVERIFY(!QFile::exists(ConfigPath()));
    }

    void choicesAreStoredAndAppliedAtTheNextStart()
    {
        int points = 0;
        {
            TForm1 f;
            const int dpi = f.redt1()->logicalDpiY();
            QFont chosen(QStringLiteral("Noto Sans CJK SC"));
            chosen.setPointSize(15);
            chosen.setBold(true);
            chosen.setUnderline(true);
            dialogs_->script.fonts.push_back(FontChoice{chosen, QColor(10, 20, 30)});
            f.F1Click();
            // The dialog started from its design-time font, black.
            const DialogRecord* asked = dialogs_->script.Last(DialogRecord::Kind::Font);
            QVERIFY(asked);
            QCOMPARE(asked->title, QStringLiteral("#000000"));

            // The view takes the whole font at once, style included.
            QCOMPARE(f.redt1()->font().family(), QStringLiteral("Noto Sans CJK SC"));
            QVERIFY(f.redt1()->font().bold());
            QVERIFY(f.redt1()->font().underline());
            QCOMPARE(f.redt1()->font().pixelSize(), PixelsFromPoints(15, dpi));
            QCOMPARE(ViewTextColor(f), QColor(10, 20, 30));
            points = PointsFromPixels(PixelsFromPoints(15, dpi), dpi);
            QCOMPARE(Stored("font", "font-size"), IntegerToText(points));
            QCOMPARE(Stored("font", "font-color"), IntegerToText(30 * 65536 + 20 * 256 + 10));
            QCOMPARE(Stored("font", "font-name"), Text("Noto Sans CJK SC"));
            // The three keys in their order.
            const std::string config = ReadFile(ConfigPath());
            QVERIFY(config.find("font-size") < config.find("font-color"));
            QVERIFY(config.find("font-color") < config.find("font-name"));

            // The colour dialog starts from black, not from the view's white.
            dialogs_->script.colors.push_back(QColor(200, 100, 50));
            f.B1Click();
            QCOMPARE(dialogs_->script.Last(DialogRecord::Kind::Color)->text, QStringLiteral("#000000"));
            QCOMPARE(ViewBackground(f), QColor(200, 100, 50));
            QCOMPARE(Stored("BackColor", "bgcolor"), IntegerToText(50 * 65536 + 100 * 256 + 200));
            // ... and then from the colour last chosen.
            f.B1Click();  // cancelled: nothing changes
            QCOMPARE(dialogs_->script.Last(DialogRecord::Kind::Color)->text, QStringLiteral("#c86432"));
            QCOMPARE(ViewBackground(f), QColor(200, 100, 50));
        }

        // The next start: stored values applied, the style gone.
        TForm1 f;
        const int dpi = f.redt1()->logicalDpiY();
        QCOMPARE(ViewBackground(f), QColor(200, 100, 50));
        QCOMPARE(ViewTextColor(f), QColor(10, 20, 30));
        QCOMPARE(f.redt1()->font().family(), QStringLiteral("Noto Sans CJK SC"));
        QCOMPARE(f.redt1()->font().pixelSize(), PixelsFromPoints(points, dpi));
        QVERIFY(!f.redt1()->font().bold());
        QVERIFY(!f.redt1()->font().underline());
        // The font dialog opens with the stored colour, size and typeface.
        QCOMPARE(f.dlgFont1().color, QColor(10, 20, 30));
        QCOMPARE(f.dlgFont1().font.pixelSize(), PixelsFromPoints(points, dpi));
        QCOMPARE(f.dlgFont1().font.family(), QStringLiteral("Noto Sans CJK SC"));
        QVERIFY(!f.dlgFont1().font.bold());
        f.F1Click();  // cancelled
        QCOMPARE(dialogs_->script.Last(DialogRecord::Kind::Font)->title, QStringLiteral("#0a141e"));
    }

    void badStoredValuesEndTheStartUpStep_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("white");
        QTest::addColumn<bool>("colorApplied");
        QTest::addColumn<bool>("sizeApplied");
        QTest::addColumn<bool>("nameApplied");
        const QString font = QStringLiteral("[font]\r\nfont-color=255\r\nfont-size=%1\r\nfont-name=AR PL UMing CN\r\n");
        QTest::newRow("bgcolor abc") << QStringLiteral("[BackColor]\r\nbgcolor=abc\r\n") + font.arg(20) << false
                                     << false << false << false;
        QTest::newRow("font-size x") << QStringLiteral("[BackColor]\r\nbgcolor=0\r\n") + font.arg(QStringLiteral("x"))
                                     << false << true << false << false;
        QTest::newRow("all good") << font.arg(20) << true << true << true << true;
        QTest::newRow("size 0 applied unchanged") << font.arg(0) << true << true << true << true;
    }

    void badStoredValuesEndTheStartUpStep()
    {
        QFETCH(QString, config);
        QFETCH(bool, white);
        QFETCH(bool, colorApplied);
        QFETCH(bool, sizeApplied);
        QFETCH(bool, nameApplied);
        WriteFile(ConfigPath(), config.toStdString());
        TForm1 f;  // no message: the creation handler ends the step silently
        QCOMPARE(dialogs_->script.asked.size(), std::size_t{0});
        if (QTest::currentDataTag() == QByteArray("font-size x")) {
            QCOMPARE(ViewBackground(f), QColor(Qt::black));
        } else {
            QCOMPARE(ViewBackground(f), white ? QColor(Qt::white) : DesignBackground());
        }
        QCOMPARE(ViewTextColor(f), colorApplied ? QColor(255, 0, 0) : DesignTextColor());
        QCOMPARE(f.dlgFont1().color, colorApplied ? QColor(255, 0, 0) : QColor(Qt::black));
        const int dpi = f.redt1()->logicalDpiY();
        const int expectedPixels =
            QTest::currentDataTag() == QByteArray("size 0 applied unchanged") ? 12 : PixelsFromPoints(20, dpi);
        QCOMPARE(f.redt1()->font().pixelSize(), sizeApplied ? expectedPixels : 12);
        QCOMPARE(f.redt1()->font().family(), nameApplied ? QStringLiteral("AR PL UMing CN") : QStringLiteral("宋体"));
    }

    void realFontDialogOffersAColour()
    {
        // The production dialog: Qt's font chooser plus the font's colour, started from the
        // dialog's own font and colour, which it gives back when left alone.
        QFont start(QStringLiteral("AR PL UMing CN"));
        start.setPointSize(14);
        FontColorDialog dialog(nullptr, start, QColor(1, 2, 3));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("fontColor")));
        QCOMPARE(dialog.SelectedColor(), QColor(1, 2, 3));
        QCOMPARE(dialog.SelectedFont().pointSize(), 14);
        QCOMPARE(dialog.SelectedFont().family(), QStringLiteral("AR PL UMing CN"));
    }

    void failedWriteReachesTheCallerAndKeepsTheChoice()
    {
        TForm1 f;
        QVERIFY(QDir(folder_->Path()).mkdir(QStringLiteral("Config.ini.tmp")));
        const std::string expected = "Unable to write to " + FileNameToGbk(folder_->Path()) + "/Config.ini";

        QFont chosen(QStringLiteral("AR PL UMing CN"));
        chosen.setPixelSize(20);
        dialogs_->script.fonts.push_back(FontChoice{chosen, QColor(1, 2, 3)});
        try {
            f.F1Click();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(std::string(e.what()), expected);
        }
        QCOMPARE(f.redt1()->font().pixelSize(), 20);
        QCOMPARE(ViewTextColor(f), QColor(1, 2, 3));

        dialogs_->script.colors.push_back(QColor(4, 5, 6));
        QVERIFY_THROWS_EXCEPTION(Error, f.B1Click());
        QCOMPARE(ViewBackground(f), QColor(4, 5, 6));
        QVERIFY(!QFile::exists(ConfigPath()));
    }
};

QTEST_MAIN(AppearanceSettings)
#include "tst_appearance_settings.moc"
