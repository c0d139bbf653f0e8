// The tray icon under a StatusNotifier (D-Bus) host, as KDE Plasma, GNOME with AppIndicator and
// most current panels speak it: the host's activation (a click) shows or hides the window as the
// double-click does, and its context-menu request opens the tray menu. Runs on a private
// session bus (dbus-run-session) with the test's own host, sni_host.
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/tray_host.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

namespace {

QString MapState(WId window)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!p.waitForFinished(10000)) return {};
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Map State:"))) return trimmed.mid(10).trimmed();
    }
    return {};
}

}  // namespace

class SniTrayTest : public QObject {
    Q_OBJECT

    QProcess host_;
    QStringList hostLines_;
    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm3> form3_;

    // Waits for a line of the host that starts with `start`.
    bool HostSaid(const QString& start, int timeout = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout) {
            while (host_.canReadLine()) hostLines_ << QString::fromLocal8Bit(host_.readLine()).trimmed();
            for (qsizetype i = 0; i < hostLines_.size(); ++i) {
                if (hostLines_[i].startsWith(start)) {
                    hostLines_.remove(0, i + 1);
                    return true;
                }
            }
            QTest::qWait(20);
        }
        return false;
    }

    // The host's click: a left click is Activate, a right click ContextMenu, at the cursor.
    bool HostClick(const char* what)
    {
        const QPoint at = QCursor::pos();
        host_.write(QByteArray(what) + ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + '\n');
        return HostSaid(QStringLiteral("sent"));
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test display (run through tools/test-all.sh)");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("TXT_SNI_HOST"))
            QSKIP("needs a private session bus and the test's host (dbus-run-session, TXT_SNI_HOST)");
        host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host_.start(qEnvironmentVariable("TXT_SNI_HOST"), {});
        QVERIFY(host_.waitForStarted(10000));
        QVERIFY2(HostSaid(QStringLiteral("ready")), "the StatusNotifier host did not start");
    }

    void cleanupTestCase()
    {
        if (host_.state() == QProcess::NotRunning) return;
        host_.closeWriteChannel();
        if (!host_.waitForFinished(5000)) host_.kill();
    }

    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
        form3_ = std::make_unique<TForm3>(form_.get());
        form_->SetDownloadWindow(form3_.get());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The icon registers with the host over D-Bus; no XEmbed icon window is made.
        QVERIFY2(HostSaid(QStringLiteral("registered")), "the tray icon did not register with the host");
        QVERIFY(TrayIcon::Available());
        QVERIFY(form_->trayIcon()->IsAdded());
    }

    void cleanup()
    {
        if (form_) form_->PopupMenu1()->hide();
        form3_.reset();
        form_.reset();
        folder_.reset();
        QTest::qWait(100);
    }

    void clickShowsAndHidesTheWindow()
    {
        const WId window = form_->winId();
        QVERIFY(HostClick("activate"));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsUnMapped"), 5000);
        QVERIFY(HostClick("activate"));
        QTRY_VERIFY_WITH_TIMEOUT(form_->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsViewable"), 5000);
        QVERIFY(!form_->PopupMenu1()->isVisible());
    }

    void minimisedWindowComesBackByAClick()
    {
        const WId window = form_->winId();
        form_->setGeometry(120, 140, 600, 450);
        QTest::qWait(200);
        const QRect before = form_->geometry();
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowminimize"), QString::number(window)}) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsUnMapped"), 5000);
        QVERIFY(HostClick("activate"));
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsViewable"), 5000);
        QVERIFY(form_->isVisible());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
        QTRY_COMPARE_WITH_TIMEOUT(form_->geometry(), before, 5000);
    }

    void contextMenuRequestOpensTheTrayMenu()
    {
        QVERIFY(HostClick("context"));
        QTRY_VERIFY_WITH_TIMEOUT(form_->PopupMenu1()->isVisible(), 5000);
        QVERIFY(form_->isVisible());  // the window is left as it was
        // The menu works as from any tray: 显示(&S) on a hidden window shows it.
        form_->PopupMenu1()->hide();
        form_->hide();
        QVERIFY(HostClick("context"));
        QTRY_VERIFY_WITH_TIMEOUT(form_->PopupMenu1()->isVisible(), 5000);
        form_->Item("S1")->trigger();
        QVERIFY(form_->isVisible());
    }
};

TXT_SHELL_TEST_MAIN_ON(SniTrayTest, true)
#include "sni_tray_test.moc"
