// The program quits while a list command waits for the site: the wait ends at once, the
// exchange is called off, and the command ends like a failed one instead of hanging.
#include <QCoreApplication>
#include <QGroupBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>

#include "download_window_fixture.h"
#include "tests/unit/download_test_server.h"

using namespace txt;
using namespace txt::test;

class TestDownloadQuit : public QObject {
    Q_OBJECT

private slots:
    void quittingCallsOffAWaitingExchange()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ScriptedServer never([&](const std::string&, int) {
            released.wait();
            return ScriptedServer::Reply{"", true};
        });
        DownloadWindows w(never.Base());
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (never.Requests().empty()) return;
            poll.stop();
            QCoreApplication::exit(0);
        });
        poll.start();
        const auto start = std::chrono::steady_clock::now();
        w.form3.btn4Click();
        const auto waited = std::chrono::steady_clock::now() - start;
        release.set_value();
        QVERIFY(waited < std::chrono::seconds(30));
        QVERIFY(w.LastWasErrorBox(QStringLiteral("更新热门小说失败！")));
        QVERIFY(w.AllButtonsEnabled());
        QVERIFY(!w.form3.idhtp1->Busy());
    }
};

QTEST_MAIN(TestDownloadQuit)
#include "tst_download_quit.moc"
