// Shared helpers of the shell's widget tests: the X display with a tray host, modal windows.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace txt::test {

// Before the application exists: when the test services run a virtual X server (with its tray
// host), the test runs on it instead of offscreen. Returns true when it does.
inline bool UseTestDisplay()
{
    const QByteArray display = qgetenv("TXT_TEST_DISPLAY");
    if (display.size() < 2 || display[0] != ':') return false;
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(display.mid(1));
    if (!QFileInfo::exists(socket)) return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", display);
    return true;
}

// Runs `act` on the next modal window that comes up (polling, for a generous while).
inline void OnNextModal(std::function<void(QWidget*)> act, int triesLeft = 500)
{
    QTimer::singleShot(10, qApp, [act, triesLeft] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
            return;
        }
        if (triesLeft > 0) OnNextModal(act, triesLeft - 1);
    });
}

}  // namespace txt::test

// A test main on the platform ctest chose (offscreen), or, with `onTestDisplay`, on the test
// display when the test services run one.
#define TXT_SHELL_TEST_MAIN_ON(TestClass, onTestDisplay) \
    int main(int argc, char** argv)                      \
    {                                                    \
        if (onTestDisplay) txt::test::UseTestDisplay();  \
        QApplication app(argc, argv);                    \
        TestClass test;                                  \
        return QTest::qExec(&test, argc, argv);          \
    }
#define TXT_SHELL_TEST_MAIN(TestClass) TXT_SHELL_TEST_MAIN_ON(TestClass, false)
