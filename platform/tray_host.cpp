#include "platform/tray_host.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace txt {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    // On X11 the icon is a small window of its own, embedded in the tray; its raw mouse events
    // give every event the Windows notification area reports (the release of the right button
    // included, where Qt's own activation comes with the press).
    qApp->installEventFilter(this);
}

TrayIcon::~TrayIcon()
{
    qApp->removeEventFilter(this);
    Remove();
}

bool TrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Add(const TrayIconData& data)
{
    if (icon_->isVisible()) return;  // the area refuses a second icon for the same window and id
    icon_->setIcon(data.hIcon);
    icon_->setToolTip(data.szTip);
    icon_->show();
}

void TrayIcon::Remove()
{
    icon_->hide();
}

bool TrayIcon::IsAdded() const
{
    return icon_->isVisible();
}

QString TrayIcon::ToolTip() const
{
    return icon_->toolTip();
}

QRect TrayIcon::Geometry() const
{
    return icon_->geometry();
}

bool TrayIcon::IsIconWidget(QObject* object) const
{
    return object && object->isWidgetType() && object->inherits("QSystemTrayIconSys");
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
    }
    if (!IsIconWidget(watched) || !icon_->isVisible()) return false;
    rawEvents_ = true;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    switch (event->type()) {
        case QEvent::MouseMove:
            Report(kTrayMouseMove);
            break;
        case QEvent::MouseButtonPress:
            if (button == Qt::LeftButton)
                Report(kTrayLeftDown);
            else if (button == Qt::RightButton)
                Report(kTrayRightDown);
            break;
        case QEvent::MouseButtonRelease:
            if (button == Qt::LeftButton)
                Report(kTrayLeftUp);
            else if (button == Qt::RightButton)
                Report(kTrayRightUp);
            else if (button == Qt::MiddleButton)
                Report(kTrayMiddleUp);
            break;
        case QEvent::MouseButtonDblClick:
            if (button == Qt::LeftButton) Report(kTrayLeftDoubleClick);
            break;
        default:
            break;
    }
    // The icon's own handling (Qt's activation) is left out: the events above are all there is.
    return true;
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (rawEvents_) return;  // already reported from the icon's window
    // A tray host that reports activations only.
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            Report(kTrayLeftDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            Report(kTrayRightUp);
            break;
        case QSystemTrayIcon::Trigger:
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
            // Here it is a StatusNotifier host (KDE, GNOME's AppIndicator, most panels): its
            // protocol knows no double-click, its activation is the user's click on the icon and
            // has to do what the double-click does, or the window could never be shown again.
            Report(kTrayLeftDoubleClick);
#else
            Report(kTrayLeftUp);
#endif
            break;
        case QSystemTrayIcon::MiddleClick:
            Report(kTrayMiddleUp);
            break;
        default:
            break;
    }
}

void TrayIcon::Report(unsigned event)
{
    if (callback_) callback_(event);
}

}  // namespace txt
