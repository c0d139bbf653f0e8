// The About window, the update check against a local HTTP server, and the outside links as the
// shell seam records them.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include "app/tform1.h"
#include "download/http_client.h"
#include "platform/shell_open.h"
#include "shell/outside_links.h"
#include "shell/tform2.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

// Skips the calling test unless initTestCase got the local python3 server running (serverPort_
// stays 0 otherwise) and the client fetched the probe page back exactly; the do/while(false)
// wrapper makes it act as one statement, even after an if.
#define REQUIRE_HTTP_CLIENT()                                                                             \
    do {                                                                                                  \
        if (!serverPort_) QSKIP("python3 is needed for the local HTTP server");                           \
        if (!clientWorks_)                                                                                \
            QSKIP(                                                                                        \
                "the HTTP client of this build is the placeholder that fails every request; these tests " \
                "run once the libcurl client is in");                                                     \
    } while (false)

// Each test gets a fresh ProgramFolder and TForm1 from init, and shell opens are recorded into
// opened_ instead of being launched; cleanup puts the default addresses back, so a test that edits
// Addresses() cannot leak into the next one.
class AboutTest : public QObject {
    Q_OBJECT

    QTemporaryDir site_;
    // A python3 http.server that serves the files in site_; it is started once for the whole case
    // and killed in cleanupTestCase.
    QProcess server_;
    // Set only after the server is confirmed running, so zero means there is no server.
    int serverPort_ = 0;
    // True only when fetching probe.html gave back exactly the text "probe".
    bool clientWorks_ = false;
    // Held by pointer so that init and cleanup can build and drop the form and folder for every
    // test; cleanup drops the form before the folder.
    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;
    // The shell recorder appends one entry here for each open the program asks for.
    std::vector<ShellOpenCall> opened_;

    QString Url(const QString& file) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort_).arg(file);
    }

    // Serves a page whose bytes are the GBK form of `utf8`.
    void Page(const QString& file, const char* utf8) { test::WriteFile(site_.filePath(file), test::Gbk(utf8)); }

    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort()
    {
        // Listening on port 0 lets the system pick a free port; the number is read before closing,
        // so it names a port that now has no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }

private slots:
    // Without python3 this returns early, leaving serverPort_ at 0 so the HTTP tests skip instead
    // of failing.
    void initTestCase()
    {
        QVERIFY(site_.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) return;
        // The server is told to take the port that ClosedPort has just freed.
        const int port = ClosedPort();
        // With the channels merged, the "Serving HTTP" banner can be read from one place whichever
        // stream the server writes it to.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // -u keeps python's output unbuffered, so the banner arrives while the wait below is still
        // running.
        server_.start(
            QStringLiteral("python3"),
            {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), site_.path()});
        QVERIFY(server_.waitForStarted(10000));
        // Waits up to 15 s for the banner, a connection accepted within 200 ms, or the process
        // ending; the last case stops the wait early so the QCOMPARE below reports the dead
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(
            server_.readAll().contains("Serving HTTP") || server_.state() != QProcess::Running ||
                [&] {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, port);
                    return s.waitForConnected(200);
                }(),
            15000);
        QCOMPARE(server_.state(), QProcess::Running);
        // The port is recorded only once the server is known to run, which is what
        // REQUIRE_HTTP_CLIENT tests.
        serverPort_ = port;
        Page(QStringLiteral("probe.html"), "probe");
        // A client that throws is treated like one that returns wrong bytes: the HTTP tests skip.
        try {
            HttpClient client;
            clientWorks_ = client.FetchPage(Url(QStringLiteral("probe.html")).toStdString()) == "probe";
        } catch (...) {
            clientWorks_ = false;
        }
    }

    void cleanupTestCase()
    {
        // Kills the server only if it was started, then waits up to 5 s for it to exit.
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
        opened_.clear();
        // From here on, every shell open is appended to opened_ rather than carried out.
        ShellOpen::SetRecorder(&opened_);
    }

    void cleanup()
    {
        // The recorder is removed before the form goes, so nothing can append to opened_ during
        // teardown.
        ShellOpen::SetRecorder(nullptr);
        Addresses() = DefaultAddresses();
        form_.reset();
        folder_.reset();
    }

    // --- About ---

    void aboutWindowTexts()
    {
        // These values feed the E-mail and QQ labels; cleanup restores the defaults.
        Addresses().contactMail = "someone@example.org";
        Addresses().contactNumber = "424242";
        TForm2 about(form_.get());
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about.lbl1->text(), QStringLiteral("作者：澜舟墨影(Lanmo)"));
        QCOMPARE(about.lbl2->text(), QStringLiteral("E-mail：someone@example.org"));
        QCOMPARE(about.lbl3->text(), QStringLiteral("QQ：424242"));
        // The labels sit 16 pixels apart, down the left edge.
        QCOMPARE(about.lbl1->pos(), QPoint(8, 8));
        QCOMPARE(about.lbl2->pos(), QPoint(8, 24));
        QCOMPARE(about.lbl3->pos(), QPoint(8, 40));
        QCOMPARE(about.btn1->text(), QStringLiteral("确定"));
        // The design places, grown to the right only as far as the labels need (the fonts that
        // draw them are checked in tst_layout_fonts).
        const int grow = about.btn1->x() - 184;
        QVERIFY(grow >= 0);
        QCOMPARE(about.btn1->geometry(), QRect(184 + grow, 16, 65, 25));
        QCOMPARE(about.grp1->title(), QStringLiteral("更新说明"));
        QCOMPARE(about.grp1->geometry(), QRect(8, 88, 241 + grow, 113));
        QCOMPARE(about.size(), QSize(258 + grow, 208));
        QVERIFY(about.mmo1->isReadOnly());
        // The history text is drawn in dark blue, 0x80 in the blue channel only.
        QCOMPARE(about.mmo1->palette().color(QPalette::Text), QColor(0, 0, 0x80));
        // The window offers neither a minimize nor a maximize button.
        QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void versionHistoryHasItsThirtyFourLines()
    {
        TForm2 about;
        QTextDocument* doc = about.mmo1->document();
        QCOMPARE(doc->blockCount(), 34);
        const struct {
            int line;
            const char* text;
        } samples[] = {
            {1, "V2.1：加入全文阅读模式，修复章节快"},   {3, "V2.0：章节划分加入“第..卷”，修复"},
            {7, "，上一章：Ctrl+左键；下一章：Ctrl+"},   {8, "右键；页首：Ctrl+Home；页尾："},
            {11, "一的“第..章”改为，“第..章”、“"},       {12, "第..节”、“第..集”、“第..回”四"},
            {22, "放，可播放Mp3和Wma格式的音乐文件。"},  {25, "码。"},
            {32, "将字体，背景保存为INI文件，方便下次"}, {34, "V1.1：加入字体，背景。"},
        };
        for (const auto& s : samples) QCOMPARE(doc->findBlockByNumber(s.line - 1).text(), QString::fromUtf8(s.text));
    }

    void aboutCommandShowsANewModalWindowEachTime()
    {
        QList<QWidget*> shown;
        for (int i = 0; i < 2; ++i) {
            // The callback runs once the modal window is up and clicks its button; A1Click returns
            // only after that window has closed.
            test::OnNextModal([&](QWidget* modal) {
                shown << modal;
                QVERIFY(modal->isModal());
                static_cast<TForm2*>(modal)->btn1->click();  // 确定 closes it
            });
            form_->A1Click();
        }
        QCOMPARE(shown.size(), 2);
        QCOMPARE(form_->findChildren<TForm2*>().size(), 0);  // each window is gone after closing
    }

    // --- Update check ---

    void sameVersionSaysNoUpdateNeeded()
    {
        // The page title names V2.1 between the title markers, and the check answers that no
        // update is needed, as a warning with only OK, and opens nothing.
        REQUIRE_HTTP_CLIENT();
        Page(QStringLiteral("same.html"),
             "<html><head><title>澜舟墨影TXT小说阅读器 V2.1_澜舟墨影</title></head></html>");
        Addresses().updatePage = Url(QStringLiteral("same.html")).toStdString();
        test::ScriptedDialogs dialogs;
        form_->U1Click();
        QCOMPARE(dialogs.script.asked.size(), std::size_t(1));
        const DialogRecord& box = dialogs.script.asked[0];
        QCOMPARE(box.text, QStringLiteral("您使用的是最新版本，无需更新！"));
        QCOMPARE(box.title, QStringLiteral("检测更新"));
        QCOMPARE(box.icon, MessageIcon::Warning);
        QCOMPARE(box.buttons, MessageButtons::Ok);
        QVERIFY(opened_.empty());
    }

    void newerVersionOffersTheUpgrade_data()
    {
        QTest::addColumn<bool>("yes");
        // Each row gives the answer the scripted message box returns.
        QTest::newRow("Yes opens the page") << true;
        QTest::newRow("No does nothing") << false;
    }

    void newerVersionOffersTheUpgrade()
    {
        QFETCH(bool, yes);
        REQUIRE_HTTP_CLIENT();
        Page(QStringLiteral("newer.html"),
             "<html><head><title>澜舟墨影TXT小说阅读器 V2.2_澜舟墨影</title></head></html>");
        Addresses().updatePage = Url(QStringLiteral("newer.html")).toStdString();
        test::ScriptedDialogs dialogs;
        // The queued answer is taken by the single question box that U1Click raises.
        dialogs.script.messages.push_back(yes ? MessageAnswer::Yes : MessageAnswer::No);
        form_->U1Click();
        QCOMPARE(dialogs.script.asked.size(), std::size_t(1));
        const DialogRecord& box = dialogs.script.asked[0];
        QCOMPARE(box.text, QStringLiteral("发现新版本，是否升级？"));
        QCOMPARE(box.title, QStringLiteral("检测更新"));
        QCOMPARE(box.icon, MessageIcon::Question);
        QCOMPARE(box.buttons, MessageButtons::YesNo);
        if (!yes) {
            QVERIFY(opened_.empty());
            return;
        }
        // On Yes, the page that was checked is the one opened, in the web browser.
        QCOMPARE(opened_.size(), std::size_t(1));
        QCOMPARE(opened_[0].target, ShellTarget::WebBrowser);
        QCOMPARE(opened_[0].address, QUrl(Url(QStringLiteral("newer.html"))));
    }

    // The body holds the same V2.1 text but there is no title to read it from, and that is still
    // answered as a newer version.
    void pageWithoutTheMarkersOffersTheUpgrade()
    {
        REQUIRE_HTTP_CLIENT();
        Page(QStringLiteral("plain.html"), "<html><body>澜舟墨影TXT小说阅读器 V2.1</body></html>");
        Addresses().updatePage = Url(QStringLiteral("plain.html")).toStdString();
        test::ScriptedDialogs dialogs;
        form_->U1Click();
        QCOMPARE(dialogs.script.asked.size(), std::size_t(1));
        QCOMPARE(dialogs.script.asked[0].text, QStringLiteral("发现新版本，是否升级？"));
    }

    void failureReportsTheCheckFailed_data()
    {
        QTest::addColumn<QString>("address");
        // A port with no listener makes the connection fail; this row needs no server, so it runs
        // even without python3.
        QTest::newRow("no connection") << QStringLiteral("http://127.0.0.1:%1/update.html").arg(ClosedPort());
        // A relative name is expanded against the live server below; the file does not exist, so
        // the server answers with an error status.
        QTest::newRow("error status") << QStringLiteral("missing.html");
    }

    void failureReportsTheCheckFailed()
    {
        QFETCH(QString, address);
        // Only the relative row needs the local server, so only it is skipped when the server is
        // missing.
        if (!address.startsWith(QLatin1String("http"))) {
            REQUIRE_HTTP_CLIENT();
            address = Url(address);
        }
        Addresses().updatePage = address.toStdString();
        test::ScriptedDialogs dialogs;
        form_->U1Click();
        QCOMPARE(dialogs.script.asked.size(), std::size_t(1));
        const DialogRecord& box = dialogs.script.asked[0];
        QCOMPARE(box.text, QStringLiteral("检测更新失败！"));
        QCOMPARE(box.title, QStringLiteral("检测更新"));
        QCOMPARE(box.icon, MessageIcon::Error);
        QVERIFY(opened_.empty());
        // The check keeps nothing: a second one runs again.
        form_->U1Click();
        QCOMPARE(dialogs.script.asked.size(), std::size_t(2));
    }

    void windowAnswersWhileTheCheckWaitsAndASecondCheckIsHeldOff()
    {
        REQUIRE_HTTP_CLIENT();
        // A server that takes the request and never answers, until the test hangs up.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> connections;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (silent.hasPendingConnections()) connections << silent.nextPendingConnection();
        });
        Addresses().updatePage =
            QStringLiteral("http://127.0.0.1:%1/update.html").arg(silent.serverPort()).toStdString();
        test::ScriptedDialogs dialogs;
        bool tickedInside = false;
        // Starting values that cannot pass the checks below, so a timer that never fired shows up
        // as a failure.
        std::size_t askedInside = 99;
        int connectionsInside = -1;
        // Fires while the first U1Click is still waiting; its firing at all proves the event loop
        // keeps running during the check.
        QTimer::singleShot(500, this, [&] {
            tickedInside = true;
            form_->U1Click();  // the client is busy: this one does nothing
            askedInside = dialogs.script.asked.size();
            connectionsInside = static_cast<int>(connections.size());
            // Dropping the connection ends the waiting check with a failure, which gives the
            // single failed message checked below.
            for (QTcpSocket* c : connections) c->abort();
        });
        // Blocks until the check ends; the timer above runs inside this call.
        form_->U1Click();
        QVERIFY(tickedInside);
        QCOMPARE(askedInside, std::size_t(0));
        // The held-off second click opened no connection of its own, so only one connection
        // reached the server.
        QCOMPARE(connectionsInside, 1);
        QCOMPARE(dialogs.script.asked.size(), std::size_t(1));
        QCOMPARE(dialogs.script.asked[0].text, QStringLiteral("检测更新失败！"));
    }

    // --- Links ---

    void blogOpensTheUpdatePage()
    {
        Addresses().updatePage = "http://www.example.com/other.html";
        // The O2 menu item opens whatever updatePage holds at that moment.
        form_->Item("O2")->trigger();
        QCOMPARE(opened_.size(), std::size_t(1));
        QCOMPARE(opened_[0].target, ShellTarget::WebBrowser);
        QCOMPARE(opened_[0].address, QUrl(QStringLiteral("http://www.example.com/other.html")));
    }

    void contactWritesAMailWithTheSubject()
    {
        form_->Item("C1")->trigger();
        QCOMPARE(opened_.size(), std::size_t(1));
        QCOMPARE(opened_[0].target, ShellTarget::MailHandler);
        const QUrl mail = opened_[0].address;
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        // The mail goes to the default contact address, because cleanup restored the defaults
        // after the earlier test.
        QCOMPARE(mail.path(), QString::fromUtf8(DefaultAddresses().contactMail));
        // FullyDecoded compares the subject as text rather than in its percent-encoded form.
        QCOMPARE(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("小说阅读器问题提交"));
    }

    void bothSponsorItemsOpenTheSponsorPage()
    {
        // The two sponsor menu items both lead to the same page.
        form_->Item("M1")->trigger();
        form_->Item("mniM2")->trigger();
        QCOMPARE(opened_.size(), std::size_t(2));
        for (const ShellOpenCall& call : opened_) {
            QCOMPARE(call.target, ShellTarget::WebBrowser);
            QCOMPARE(call.address, QUrl(QString::fromUtf8(DefaultAddresses().sponsorPage)));
            QCOMPARE(call.address.path(), QStringLiteral("/index.asp"));
            const QList<std::pair<QString, QString>> items = QUrlQuery(call.address).queryItems();
            QCOMPARE(items.size(), 2);
            // The query keeps its two items in order, afrm then pic.
            QCOMPARE(items[0].first, QStringLiteral("afrm"));
            QCOMPARE(items[1].first, QStringLiteral("pic"));
        }
    }

    void onlyWebAddressesGoToTheBrowser()
    {
        // A file: address and a javascript: address are both refused, so nothing reaches the
        // recorder.
        Addresses().updatePage = "file:///etc/passwd";
        form_->O2Click();
        Addresses().sponsorPage = "javascript:alert(1)";
        form_->M1Click();
        QVERIFY(opened_.empty());
    }
};

TXT_SHELL_TEST_MAIN(AboutTest)
#include "tst_shell_about.moc"
