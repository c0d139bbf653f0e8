// The session's end: real SIGTERM and SIGHUP save the state once and quit as 退出 does (windows
// closed, aboutToQuit); the exit handler saves when the process ends by exit() (as Qt's platform
// plugin ends it when the display goes away), once, and never after an ordinary end.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

#include <signal.h>
#include <unistd.h>

#include "app/session_end.h"

using namespace txt;

namespace {

constexpr char kChildMode[] = "TXT_SESSION_END_CHILD";
constexpr char kChildLog[] = "TXT_SESSION_END_LOG";

// A main window that may refuse to close, as one with a question of its own would.
class Window : public QWidget {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

void AppendLine(const char* line)
{
    QFile log(QString::fromLocal8Bit(qgetenv(kChildLog)));
    if (log.open(QIODevice::Append)) log.write(QByteArray(line) + '\n');
}

// The child processes of the exit handler's cases: each ends in its own way.
int RunChild(int argc, char** argv, const QByteArray& mode)
{
    QApplication app(argc, argv);
    if (mode == "second") {
        // An earlier SessionEnd that ended leaves nothing behind: the later one saves, once.
        {
            SessionEnd first([] { AppendLine("first"); });
        }
        SessionEnd second([] { AppendLine("second"); });
        QTimer::singleShot(0, [] { std::exit(1); });
        return app.exec();
    }
    SessionEnd end([] { AppendLine("saved"); });
    if (mode == "exit") {
        QTimer::singleShot(0, [] { std::exit(1); });
    } else if (mode == "return") {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    } else if (mode == "signal-then-exit") {
        // Saved at SIGTERM; the display goes away while the reader quits.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { std::exit(1); });
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    }
    return app.exec();
}

}  // namespace

class SessionEndTest : public QObject {
    Q_OBJECT

private slots:
    void endSignal_data();
    void endSignal();
    void ignoredSignalStaysIgnored();
    void dispositionsRestored();
    void exitHandler_data();
    void exitHandler();
};

void SessionEndTest::endSignal_data()
{
    QTest::addColumn<QList<int>>("endSignals");
    QTest::addColumn<bool>("inDialog");
    QTest::addColumn<bool>("windowRefuses");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << false << false;
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP} << false << false;
    QTest::newRow("SIGTERM and SIGHUP together") << QList<int>{SIGTERM, SIGHUP} << false << false;
    QTest::newRow("SIGTERM with a modal dialog open") << QList<int>{SIGTERM} << true << false;
    QTest::newRow("SIGHUP, a window that will not close") << QList<int>{SIGHUP} << false << true;
}

void SessionEndTest::endSignal()
{
    QFETCH(QList<int>, endSignals);
    QFETCH(bool, inDialog);
    QFETCH(bool, windowRefuses);

    Window window;
    window.refuse = windowRefuses;
    window.show();
    int saves = 0;
    bool shownAtSave = false;
    int quits = 0;
    const QMetaObject::Connection quitting = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { ++quits; });
    {
        SessionEnd end([&] {
            ++saves;
            shownAtSave = window.isVisible();
        });
        const auto send = [endSignals] {
            // raise() for one, kill() to the whole process for another: both real deliveries.
            for (int signo : endSignals) {
                if (signo == SIGTERM)
                    ::raise(signo);
                else
                    ::kill(::getpid(), signo);
            }
        };
        QDialog dialog(&window);
        bool dialogReturned = false;
        if (inDialog) {
            QTimer::singleShot(0, &dialog, [&] {
                QTimer::singleShot(50, send);
                dialog.exec();
                dialogReturned = true;
            });
        } else {
            QTimer::singleShot(0, send);
        }
        // A loop that does not quit fails the case instead of hanging it.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(dialogReturned, inDialog);
    }
    disconnect(quitting);
    QCOMPARE(saves, 1);
    QVERIFY2(shownAtSave, "the state is saved before the windows close");
    QCOMPARE(quits, 1);
    QCOMPARE(window.isVisible(), windowRefuses);
}

void SessionEndTest::ignoredSignalStaysIgnored()
{
    // Started with nohup: the terminal going away ends nothing.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
    int saves = 0;
    {
        SessionEnd end([&] { ++saves; });
        ::kill(::getpid(), SIGHUP);
        QTest::qWait(200);
    }
    QCOMPARE(saves, 0);
    ::sigaction(SIGHUP, &before, nullptr);
}

void SessionEndTest::dispositionsRestored()
{
    // Whatever handled the signals before (here QtTest's own) handles them again afterwards.
    const auto handler = [](int signo) {
        struct sigaction action = {};
        ::sigaction(signo, nullptr, &action);
        return action.sa_handler;
    };
    const auto term = handler(SIGTERM);
    const auto hup = handler(SIGHUP);
    {
        SessionEnd end([] {});
        QVERIFY(handler(SIGTERM) != term);
        QVERIFY(handler(SIGHUP) != hup);
    }
    QVERIFY(handler(SIGTERM) == term);
    QVERIFY(handler(SIGHUP) == hup);
}

void SessionEndTest::exitHandler_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("exit(1) in the loop: saved") << QByteArray("exit") << 1 << QByteArray("saved\n");
    QTest::newRow("an ordinary end: nothing") << QByteArray("return") << 0 << QByteArray();
    QTest::newRow("the second of two in turn saves, once") << QByteArray("second") << 1 << QByteArray("second\n");
    QTest::newRow("saved at SIGTERM, exit(1) while quitting: once")
        << QByteArray("signal-then-exit") << 1 << QByteArray("saved\n");
}

void SessionEndTest::exitHandler()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, log);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("log"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
    environment.insert(QString::fromLatin1(kChildLog), logPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
    QFile file(logPath);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QCOMPARE(written, log);
}

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) return RunChild(argc, argv, mode);
    QApplication app(argc, argv);
    SessionEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_end.moc"
