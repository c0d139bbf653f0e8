// The program's icon in the desktop's notification area (system tray), reporting mouse events
// over it with the event numbers of the Windows notification area.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;

namespace txt {

// Mouse events over the icon, as the notification area numbers them.
enum TrayEvent : unsigned {
    kTrayMouseMove = 512,
    kTrayLeftDown = 513,
    kTrayLeftUp = 514,
    kTrayLeftDoubleClick = 515,
    kTrayRightDown = 516,
    kTrayRightUp = 517,
    kTrayMiddleUp = 520,
};

// What the icon is made of, filled by the window that owns it.
struct TrayIconData {
    QWidget* hWnd = nullptr;  // the window the events go to
    unsigned uID = 1;
    unsigned uFlags = 7;               // message, icon and tip
    unsigned uCallbackMessage = 2024;  // the window's callback (HandleTrayCallback)
    QIcon hIcon;
    QString szTip;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon; when it is already there nothing changes.
    void Add(const TrayIconData& data);
    // Removes the icon from the notification area.
    void Remove();
    bool IsAdded() const;
    QString ToolTip() const;
    // Where the icon is on the screen (empty when not known).
    QRect Geometry() const;

    // Receives each mouse event over the icon.
    void SetCallback(std::function<void(unsigned)> callback) { callback_ = std::move(callback); }

    // True when the desktop has a notification area that shows icons.
    static bool Available();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Report(unsigned event);
    bool IsIconWidget(QObject* object) const;

    QSystemTrayIcon* icon_ = nullptr;
    std::function<void(unsigned)> callback_;
    bool rawEvents_ = false;  // the icon's own window reports every mouse event
};

}  // namespace txt
