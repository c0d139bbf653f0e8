// The boss key (老板键): every window of the reader and its tray icon off the screen at once, and
// everything that moves or sounds (reading aloud, auto-scroll, the music) held still; the second
// press brings all of it back as it was.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace txt {

// What the boss key asks of the main window at each press (each may change in between).
struct BossKeyHooks {
    std::function<bool()> trayShown;
    std::function<void(bool)> showTray;
    // Holds still what moves or sounds, and the view where it is; and lets it go on.
    std::function<void()> suspend;
    std::function<void()> resume;
};

class BossKey : public QObject {
    Q_OBJECT
public:
    BossKey(QWidget* mainWindow, BossKeyHooks hooks);

    void Toggle();
    bool Engaged() const { return engaged_; }

private:
    void Hide();
    void Restore();

    struct HiddenWindow {
        QPointer<QWidget> window;
        QRect geometry;
        Qt::WindowStates state;
        bool cloaked;  // a modal dialog taken off natively, its own loop still running
    };
    QWidget* main_;
    BossKeyHooks hooks_;
    bool engaged_ = false;
    std::vector<HiddenWindow> hidden_;
    QPointer<QWidget> active_;
    bool trayShown_ = false;
};

}  // namespace txt
