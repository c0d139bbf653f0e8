// The page 同步 in the real settings dialog, against the test command's WebDAV server
// (TXT_TEST_WEBDAV): 测试连接 names what failed, plain HTTP to another machine needs the user's
// confirmation, the password never reaches Config.ini; and the reader keeps answering while the
// server does not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "app/tform1.h"
#include "places/place_commands.h"
#include "settings/option_table.h"
#include "settings/settings_dialog.h"
#include "sync/sync_page.h"
#include "sync/sync_service.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class SyncTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;

    static bool InTestCommand() { return qEnvironmentVariableIsSet("TXT_TEST_DISPLAY"); }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs.reset();
        folder.reset();
    }

    void PlainHttpToAnotherMachineNeedsConfirmation()
    {
        TForm1 form;
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = qobject_cast<SyncPage*>(dialog.PageTitled(QStringLiteral("同步")));
        QVERIFY(page);
        QCOMPARE(page->Folder()->text(), QStringLiteral("txtreader/"));
        QVERIFY(!page->SyncButton()->isEnabled());  // off until configured
        page->Url()->setText(QStringLiteral("http://192.168.1.20/dav/"));
        QVERIFY(!dialog.Apply());
        QVERIFY(page->Problem().contains(QStringLiteral("http://")));
        QVERIFY(OptionStore::ForRun().Get(kSyncUrl).empty());
        page->AllowHttp()->setChecked(true);
        QVERIFY(dialog.Apply());
        QCOMPARE(QString::fromStdString(OptionStore::ForRun().Get(kSyncUrl)),
                 QStringLiteral("http://192.168.1.20/dav/"));
        page->Url()->setText(QStringLiteral("ftp://example.org/"));
        QVERIFY(!dialog.Apply());
    }

    void TestConnectionSaysWhatFailed()
    {
        const QByteArray url = qgetenv("TXT_TEST_WEBDAV");
        if (url.isEmpty()) {
            if (InTestCommand()) QFAIL("the test command started no WebDAV server (TXT_TEST_WEBDAV)");
            QSKIP("no WebDAV server: run under tools/test-services.sh");
        }
        const QString user = qEnvironmentVariable("TXT_TEST_WEBDAV_USER");
        const QString password = qEnvironmentVariable("TXT_TEST_WEBDAV_PASSWORD");
        TForm1 form;
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = qobject_cast<SyncPage*>(dialog.PageTitled(QStringLiteral("同步")));
        QVERIFY(page);
        const auto test = [page] {
            QSignalSpy tested(page, &SyncPage::Tested);
            page->TestButton()->click();
            return tested.wait(20000) ? tested.first().first().toBool() : false;
        };
        struct Case {
            QString url, user, password;
            bool ok;
            const char* says;
        };
        const Case cases[] = {
            {QString::fromLatin1(url), user, QStringLiteral("wrong"), false, "用户名或密码不对（401）"},
            {QStringLiteral("http://127.0.0.1:1/"), user, password, false, "连不上服务器"},
            {qEnvironmentVariable("TXT_TEST_WEBDAV_TLS"), user, password, false, "证书不受信任"},
            {QString::fromLatin1(url), user, password, true, "连接成功"},
        };
        for (const Case& c : cases) {
            if (c.url.isEmpty()) continue;
            page->Url()->setText(c.url);
            page->User()->setText(c.user);
            page->Password()->setText(c.password);
            QCOMPARE(test(), c.ok);
            QVERIFY2(page->Result()->text().contains(QString::fromUtf8(c.says)), qPrintable(page->Result()->text()));
        }
        QVERIFY(dialog.Apply());
        const std::string ini = ReadFile(folder->File(QStringLiteral("Config.ini")));
        QVERIFY(ini.find(url.toStdString()) != std::string::npos);
        QVERIFY(ini.find(password.toStdString()) == std::string::npos);
    }

    void TheWindowKeepsAnsweringWhileTheServerDoesNot()
    {
        // A server that takes the connection and never answers (a listening socket nobody serves).
        const int silent = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(listen(silent, 8) == 0);
        socklen_t length = sizeof address;
        getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
        const auto closeSocket = qScopeGuard([silent] { close(silent); });
        OptionStore::ForRun().Set(kSyncUrl, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
        TForm1 form;
        form.show();
        auto* service = form.findChild<SyncService*>();
        QVERIFY(service);
        service->passwordEdit->setText(QStringLiteral("x"));
        const QString book = WriteFile(folder->File(QStringLiteral("书.txt")),
                                       Gbk("第一章 开始\r\n正文。\r\n第二章 继续\r\n正文。\r\n"));
        form.OpenChosenBook(book);
        // The password asked for once (no secret store in this test), given in the bar.
        QTRY_VERIFY_WITH_TIMEOUT(service->passwordBar->isVisible(), 10000);
        QMetaObject::invokeMethod(service->passwordEdit, "returnPressed");
        QTRY_VERIFY_WITH_TIMEOUT(service->Busy(), 5000);
        // The exchange hangs on its own thread; the window's thread goes on at once.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(form.places()->GoToText(QStringLiteral("2")));
        QCoreApplication::processEvents();
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(service->Busy());
        QVERIFY(!service->passwordBar->isVisible());
    }
};

int main(int argc, char** argv)
{
    // No secret store for the tests: the user's own is never written.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SyncTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync.moc"
