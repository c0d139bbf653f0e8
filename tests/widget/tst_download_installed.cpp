// The download window of an installed reader: novels go below the user's own download folder,
// made at the first download, and the window's texts name that folder.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "download_window_fixture.h"
#include "platform/program_folder.h"
#include "tests/unit/download_test_server.h"

using namespace txt;

class TestDownloadInstalled : public QObject {
    Q_OBJECT

private slots:
    void savesIntoTheUsersDownloadFolderAndSaysSo()
    {
        test::NovelSite site(qEnvironmentVariable("TXT_SOURCE_DIR").toStdString(),
                             qEnvironmentVariable("TXT_CORPUS").toStdString());
        test::ProgramFolder program;
        QTemporaryDir home;
        StorageLayout layout;
        layout.configFile = QFile::encodeName(home.filePath(QStringLiteral("config/Config.ini"))).toStdString();
        layout.downloadFolder = QFile::encodeName(home.filePath(QStringLiteral("下载/txtreader"))).toStdString();
        layout.portableConfig = layout.portableDownloads = false;
        SetStorageLayoutForTesting(&layout);
        struct Restore {
            ~Restore() { SetStorageLayoutForTesting(nullptr); }
        } restore;

        test::ScriptedDialogs dialogs;
        TForm1 form1;
        TForm3 form3(&form1);
        form1.SetDownloadWindow(&form3);
        form3.UseSiteBase(site.Base());
        // Nothing is made next to the program, nor in the user's folders before a download.
        QVERIFY(!QFile::exists(program.File(QStringLiteral("down"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("下载"))));

        form3.btn6Click();
        QCOMPARE(form3.lst1->count(), 4);
        test::Choose(form3.lst1, 1);  // sanguo-gbk
        form3.lst1DblClick();
        const QString saved = home.filePath(QStringLiteral("下载/txtreader/sanguo-gbk .txt"));
        QVERIFY(test::ReadFile(saved) == test::ReadFile(test::CorpusBook("sanguo-gbk.txt")));
        const DialogRecord* done = dialogs.script.Last(DialogRecord::Kind::Message);
        QVERIFY(done);
        QCOMPARE(done->text, saved + QStringLiteral(" 下载完成."));
        QCOMPARE(form3.stat1->PanelText(0), QStringLiteral("等待下载"));
        QVERIFY(!QFile::exists(program.File(QStringLiteral("down"))));
    }
};

QTEST_MAIN(TestDownloadInstalled)
#include "tst_download_installed.moc"
