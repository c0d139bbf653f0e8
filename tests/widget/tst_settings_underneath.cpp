// A Config.ini prepared next to a program whose folder may not be written, while the run keeps
// its settings in the user's folder: its font, background and site reach the windows, the
// user's own file wins where it holds a value, and writes go to the user's file alone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/program_folder.h"
#include "settings/options.h"
#include "tests/unit/download_test_server.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

int PixelsOf(QWidget* widget, const QColor& color)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == color ? 1 : 0;
    return n;
}

std::string Colour(int red, int green, int blue)
{
    return std::to_string(blue * 65536 + green * 256 + red);
}

}  // namespace

class SettingsUnderneath : public QObject {
    Q_OBJECT

private slots:
    void aPreparedConfigBesideTheProgramIsReadUnderneath()
    {
        ScriptedServer site([](const std::string&, int) { return ScriptedServer::Ok("<html></html>"); });
        test::ProgramFolder program;
        QTemporaryDir home;
        const QString beside = program.File(QStringLiteral("Config.ini"));
        const std::string besideBytes =
            "[BackColor]\r\nbgcolor=" + Colour(90, 60, 30) + "\r\n[font]\r\nfont-color=" + Colour(255, 0, 0) +
            "\r\nfont-size=30\r\n[find]\r\nprepared=beside\r\n[site]\r\nSiteBase=" + site.Base() + "\r\n[x%5Dy]\r\nmarkid=7\r\nstartid=70\r\n";
        WriteFile(beside, besideBytes);
        const QString users = home.filePath(QStringLiteral("config/Config.ini"));
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        WriteFile(users, "[font]\r\nfont-color=" + Colour(0, 160, 0) + "\r\n");
        ::chmod(QFile::encodeName(beside).constData(), 0444);
        ::chmod(QFile::encodeName(program.Path()).constData(), 0555);
        struct Writable {
            QString folder;
            ~Writable() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
        } writable{program.Path()};

        StorageLayout layout;
        layout.configFile = QFile::encodeName(users).toStdString();
        layout.underlyingConfigFile = QFile::encodeName(beside).toStdString();
        layout.downloadFolder = QFile::encodeName(home.filePath(QStringLiteral("down"))).toStdString();
        layout.portableConfig = layout.portableDownloads = false;
        SetStorageLayoutForTesting(&layout);
        struct Restore {
            ~Restore() { SetStorageLayoutForTesting(nullptr); }
        } restore;

        ScriptedDialogs dialogs;
        TForm1 form1;
        TForm3 form3(&form1);
        form1.SetDownloadWindow(&form3);
        form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form1));
        form1.SetViewText(Gbk("■■■■■■■■■■"));
        // The background from beside the program; the font colour from the user's file.
        QVERIFY(PixelsOf(form1.redt1()->viewport(), QColor(90, 60, 30)) * 2 >
                form1.redt1()->viewport()->width() * form1.redt1()->viewport()->height());
        QVERIFY(PixelsOf(form1.redt1()->viewport(), QColor(0, 160, 0)) > 400);
        QCOMPARE(PixelsOf(form1.redt1()->viewport(), QColor(255, 0, 0)), 0);
        // The site named beside the program is the one asked.
        form3.btn6Click();
        QCOMPARE(site.Requests().size(), std::size_t(1));
        QCOMPARE(ScriptedServer::Target(site.Requests()[0]), std::string("/top.aspx"));
        // A place stored there by the build before is found, under the name it had then.
        QCOMPARE(form1.ReadConfig("x]y", "markid"), Text("7"));
        // The extensions' settings are read the same way.
        QCOMPARE(OptionStore::ForRun().Raw("find", "prepared"), Text("beside"));

        form1.WriteConfig("font", "font-size", "12");
        QCOMPARE(form1.ReadConfig("font", "font-size"), Text("12"));
        QCOMPARE(ReadFile(beside), besideBytes);
        QCOMPARE(QDir(program.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Config.ini")});
    }
};

QTEST_MAIN(SettingsUnderneath)
#include "tst_settings_underneath.moc"
