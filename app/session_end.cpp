#include "app/session_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <iterator>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace txt {

namespace {

// The SessionEnd whose state the exit handler saves; taken by the handler, so it saves once.
std::atomic<SessionEnd*> savedAtExit{nullptr};

#ifdef Q_OS_UNIX
constexpr int kEndSignals[] = {SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(kEndSignals)];
bool handled[std::size(kEndSignals)] = {};
// The pipe's writing end, for the signal handler: -1 while no SessionEnd listens.
volatile std::sig_atomic_t signalWriteFd = -1;

extern "C" void OnEndSignal(int signo)
{
    // Only what is safe in a signal handler: one byte down the pipe, errno left as it was.
    const int savedErrno = errno;
    const int fd = signalWriteFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
#endif

}  // namespace

SessionEnd::SessionEnd(std::function<void()> saveState, QObject* parent)
    : QObject(parent), saveState_(std::move(saveState))
{
    Q_ASSERT(savedAtExit.load() == nullptr);
#ifdef Q_OS_UNIX
    // Non-blocking: a handler never waits on a full pipe (a byte already there does the work).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe_) == 0) {
        signalWriteFd = signalPipe_[1];
        signalNotifier_ = new QSocketNotifier(signalPipe_[0], QSocketNotifier::Read, this);
        connect(signalNotifier_, &QSocketNotifier::activated, this, &SessionEnd::EndSignalArrived);
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
            struct sigaction action = {};
            action.sa_handler = OnEndSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            // A signal the reader was started to ignore (nohup) stays ignored.
            struct sigaction before = {};
            if (::sigaction(kEndSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
            handled[i] = ::sigaction(kEndSignals[i], &action, &previousActions[i]) == 0;
        }
    }
#endif

    // Logging out: the session manager asks every program to save; the logout goes on.
#ifndef QT_NO_SESSIONMANAGER
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { Save(); });
#endif

    // The display connection broken: the platform plugin calls exit(), and the exit handler
    // saves while the windows still exist. Registered once for the whole run.
    static const bool registered = std::atexit(&SessionEnd::SaveAtExit) == 0;
    if (registered) savedAtExit.store(this);
}

SessionEnd::~SessionEnd()
{
    // An ordinary end: nothing left for the exit handler.
    SessionEnd* self = this;
    savedAtExit.compare_exchange_strong(self, nullptr);
#ifdef Q_OS_UNIX
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (handled[i]) ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
        handled[i] = false;
    }
    signalWriteFd = -1;
    delete signalNotifier_;
    for (int& fd : signalPipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
#endif
}

void SessionEnd::EndSignalArrived()
{
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    while (::read(signalPipe_[0], bytes, sizeof bytes) > 0) {
    }
#endif
    if (!ending_) {
        ending_ = true;
        // Saved now: the exit handler has nothing more to do, however the end goes on.
        SessionEnd* self = this;
        savedAtExit.compare_exchange_strong(self, nullptr);
        Save();
    }
    // As 退出: every window is asked to close, the application quits and aboutToQuit runs. The
    // session is ending, so a window that will not close (a question still open) does not
    // keep the reader: every event loop ends as well.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

void SessionEnd::Save()
{
    try {
        saveState_();
    } catch (...) {
        // Nothing to report to at the end of a session; what was written stays.
    }
}

void SessionEnd::SaveAtExit()
{
    SessionEnd* self = savedAtExit.exchange(nullptr);
    if (!self) return;
    // The windows belong to the application's thread; an exit from any other one saves nothing.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    self->Save();
}

}  // namespace txt
