// The reader's state is kept when the desktop session ends the reader rather than the user:
// SIGTERM or SIGHUP (the session's processes told to end), the session manager's request to save
// before logging out, and the display connection going away (Qt's X11 plugin then ends the
// process with exit(1), past the event loop and every window's close; the Wayland plugin of
// Qt 6.4 ends it with _exit(1), which no handler outlives).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace txt {

// One at a time, made once the main window exists and destroyed before it.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(std::function<void()> saveState, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    // SIGTERM or SIGHUP came: the state is saved, then the reader quits as 退出 does.
    void EndSignalArrived();
    void Save();
    static void SaveAtExit();

    std::function<void()> saveState_;
    QSocketNotifier* signalNotifier_ = nullptr;
    int signalPipe_[2] = {-1, -1};  // the handler writes to [1], the window's thread reads [0]
    bool ending_ = false;           // an end signal was handled: saved, and quitting
};

}  // namespace txt
