// The tray icon under a real tray host (trayer on the test display): minimise to the tray,
// the icon's double-click and menu, the tool tip, removal at the end.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/tray_host.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

// Skips the test unless it runs on the test display with its tray host.
#define REQUIRE_TRAY()                                                                          \
    do {                                                                                        \
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !TrayIcon::Available())  \
            QSKIP("needs the test display with its tray host (run through tools/test-all.sh)"); \
    } while (false)

namespace {

bool RunXdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The X server's map state of a window ("IsViewable", "IsUnMapped", ...).
QString MapState(const QString& window)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    if (!p.waitForFinished(10000)) return {};
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Map State:"))) return trimmed.mid(10).trimmed();
    }
    return {};
}

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm3> form3_;

    // The icon's middle on the screen, once the tray host has embedded it and its place has
    // settled (the host lays its icons out again as others come and go).
    QPoint IconCentre()
    {
        QRect last;
        int steady = 0;
        for (int i = 0; i < 200 && steady < 5; ++i) {
            QTest::qWait(50);
            const QRect g = form_->trayIcon()->Geometry();
            steady = (g.isValid() && g == last) ? steady + 1 : 0;
            last = g;
        }
        return steady >= 5 ? last.center() : QPoint();
    }

    // What the screen shows where the status bar is: its panels' light face, not black.
    bool ShowsPaintedStatusBar()
    {
        const QRect bar(form_->stat1()->mapToGlobal(QPoint(0, 0)), form_->stat1()->size());
        const QImage shot = form_->screen()->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height()).toImage();
        if (shot.isNull()) return false;
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) light += qGray(shot.pixel(x, y)) > 128 ? 1 : 0;
        return light > shot.width() * shot.height() / 2;
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
        form3_ = std::make_unique<TForm3>(form_.get());
        form_->SetDownloadWindow(form3_.get());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup()
    {
        form3_.reset();
        form_.reset();
        folder_.reset();
    }

    void iconAddedAtStartWithTheTip()
    {
        QVERIFY(form_->trayIcon());
        QCOMPARE(form_->trayIcon()->ToolTip(), QStringLiteral("澜舟墨影TXT小说阅读器 V2.1"));
        REQUIRE_TRAY();
        QVERIFY(form_->trayIcon()->IsAdded());
        QTRY_VERIFY_WITH_TIMEOUT(form_->trayIcon()->Geometry().isValid(), 10000);
    }

    void ownMinimiseHidesToTrayAndDoubleClickBringsItBack()
    {
        REQUIRE_TRAY();
        form_->setGeometry(100, 120, 600, 450);
        QTest::qWait(200);
        const QRect before = form_->geometry();
        const QString window = QString::number(form_->winId());
        // The window manager's minimise, as the title-bar button gives it.
        QVERIFY(RunXdotool({QStringLiteral("windowminimize"), window}));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
        QVERIFY(form_->trayIcon()->IsAdded());
        // Off the screen for the X server too, not a mapped window that only the program
        // takes for hidden, and it stays so.
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsUnMapped"), 5000);
        QTest::qWait(500);
        QCOMPARE(MapState(window), QStringLiteral("IsUnMapped"));

        // A real double-click on the icon.
        const QPoint centre = IconCentre();
        QVERIFY(!centre.isNull());
        QVERIFY(RunXdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(form_->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsViewable"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->geometry().size(), before.size(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->geometry().topLeft(), before.topLeft(), 5000);
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
        QVERIFY(form_->trayIcon()->IsAdded());  // the icon stays while the window is shown
        // Painted at once: the status bar's panels show on the screen, not a black window.
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPaintedStatusBar(), 5000);

        // And again: a visible window is hidden.
        QVERIFY(RunXdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MapState(window), QStringLiteral("IsUnMapped"), 5000);
    }

    void rightReleaseOpensTheMenuAtTheCursor()
    {
        REQUIRE_TRAY();
        const QPoint centre = IconCentre();
        QVERIFY(!centre.isNull());
        QVERIFY(RunXdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                            QStringLiteral("click"), QStringLiteral("3")}));
        QTRY_VERIFY_WITH_TIMEOUT(form_->PopupMenu1()->isVisible(), 10000);
        // Its top-left corner at the cursor, unless the screen's edge pushed it inward.
        const QRect menu = form_->PopupMenu1()->geometry();
        const QRect screen = form_->PopupMenu1()->screen()->geometry();
        const QString where = QStringLiteral("menu at %1,%2, cursor at %3,%4")
                                  .arg(menu.left())
                                  .arg(menu.top())
                                  .arg(centre.x())
                                  .arg(centre.y());
        QVERIFY2(qAbs(menu.top() - centre.y()) <= 2, qPrintable(where));
        QVERIFY2(qAbs(menu.left() - centre.x()) <= 2 || menu.right() >= screen.right() - 2, qPrintable(where));
        form_->PopupMenu1()->hide();
        QVERIFY(form_->isVisible());  // nothing else happened
    }

    void onlyDoubleClickAndRightReleaseDoAnything()
    {
        // Synthesised events, as the notification area numbers them.
        for (unsigned event : {512u, 513u, 514u, 516u, 519u, 520u}) {
            form_->HandleTrayCallback(event);
            QCoreApplication::processEvents();
            QVERIFY2(form_->isVisible(), qPrintable(QString::number(event)));
            QVERIFY(!form_->PopupMenu1()->isVisible());
        }
        form_->HandleTrayCallback(515);
        QVERIFY(!form_->isVisible());
        form_->HandleTrayCallback(515);
        QVERIFY(form_->isVisible());
        form_->HandleTrayCallback(517);
        QTRY_VERIFY(form_->PopupMenu1()->isVisible());
        form_->PopupMenu1()->hide();
    }

    void onlyAWholeMinimiseHides()
    {
        REQUIRE_TRAY();
        form_->HandleSysCommand(0xF021);  // SC_MINIMIZE with low bits: the ordinary minimise
        QCoreApplication::processEvents();
        QVERIFY(form_->isVisible());
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
        form_->HandleSysCommand(0xF120);  // SC_RESTORE: default handling
        QTRY_VERIFY(!(form_->windowState() & Qt::WindowMinimized));
        QVERIFY(form_->isVisible());
        form_->HandleSysCommand(0xF020);
        QVERIFY(!form_->isVisible());
        QVERIFY(form_->trayIcon()->IsAdded());
    }

    void menuItems()
    {
        test::ScriptedDialogs dialogs;
        form_->HandleSysCommand(0xF020);
        if (TrayIcon::Available())
            QVERIFY(!form_->isVisible());
        else
            form_->hide();

        // 显示(&S)
        form_->Item("S1")->trigger();
        QVERIFY(form_->isVisible());
        form_->Item("S1")->trigger();  // already shown: stays, in front
        QVERIFY(form_->isVisible());

        // 下载(&D): the main window, then the download window.
        form_->hide();
        form_->Item("D3")->trigger();
        QVERIFY(form_->isVisible());
        QVERIFY(form3_->isVisible());
        form3_->hide();

        // 关于(&A) while hidden: the About window alone, the main window stays hidden.
        form_->hide();
        QString aboutTitle;
        test::OnNextModal([&](QWidget* modal) {
            aboutTitle = modal->windowTitle();
            modal->close();
        });
        form_->Item("A2")->trigger();
        QCOMPARE(aboutTitle, QStringLiteral("关于"));
        QVERIFY(!form_->isVisible());

        // 退出(&X) while hidden closes the main window; its destruction removes the icon.
        QPointer<QSystemTrayIcon> icon = form_->findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        form_->Item("X1")->trigger();
        QVERIFY(!form_->isVisible());
        form_->FormDestroy();
        QVERIFY(!icon->isVisible());
        QVERIFY(!form_->trayIcon()->IsAdded());
    }

    void captionsOfTheTrayMenu()
    {
        const QList<QAction*> actions = form_->PopupMenu1()->actions();
        QStringList captions;
        for (QAction* a : actions) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("显示(&S)"), QStringLiteral("下载(&D)"), QStringLiteral("关于(&A)"),
                              QStringLiteral("摸鱼模式(&Y)"), QStringLiteral("朗读(&R)"), QStringLiteral("停止朗读(&T)"),
                              QStringLiteral("定时停止(&Z)"),
                              QStringLiteral("-"), QStringLiteral("退出(&X)")}));
    }
};

TXT_SHELL_TEST_MAIN_ON(TrayTest, true)
#include "tst_shell_tray.moc"
