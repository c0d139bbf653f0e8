// The window's minimise on a desktop without a notification area (offscreen): hiding would
// lose the window, so it stays an ordinary minimise; the other system commands keep their
// default handling.
#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "platform/tray_host.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

class NoTrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;

private slots:
    void initTestCase()
    {
        if (TrayIcon::Available()) QSKIP("this platform has a notification area");
    }

    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup()
    {
        form_.reset();
        folder_.reset();
    }

    void ownMinimiseStaysAnOrdinaryMinimise()
    {
        form_->showMinimized();
        QTest::qWait(50);
        QVERIFY(form_->isVisible());
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
        form_->HandleSysCommand(0xF020);
        QVERIFY(form_->isVisible());
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
    }

    void defaultHandlingOfOtherCommands()
    {
        form_->HandleSysCommand(0xF030);  // SC_MAXIMIZE
        QVERIFY(form_->windowState() & Qt::WindowMaximized);
        form_->HandleSysCommand(0xF120);  // SC_RESTORE
        QVERIFY(!(form_->windowState() & Qt::WindowMaximized));
        form_->HandleSysCommand(0xF100);  // SC_KEYMENU: nothing of ours
        QVERIFY(form_->isVisible());
        form_->HandleSysCommand(0xF060);  // SC_CLOSE
        QVERIFY(!form_->isVisible());
    }

    void theIconIsThereAndGoesAtTheEnd()
    {
        QVERIFY(form_->trayIcon());
        QCOMPARE(form_->trayIcon()->ToolTip(), QStringLiteral("澜舟墨影TXT小说阅读器 V2.1"));
        form_->FormDestroy();
        QVERIFY(!form_->trayIcon()->IsAdded());
    }
};

TXT_SHELL_TEST_MAIN(NoTrayTest)
#include "tst_shell_notray.moc"
