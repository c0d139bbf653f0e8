// The tray icon: hiding to the notification area on the window's own minimise, the icon's
// double-click and menu.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QWindowStateChangeEvent>

#include "app/tform1.h"
#include "platform/tray_host.h"

namespace txt {

namespace {
constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScMaximize = 0xF030;
constexpr unsigned kScClose = 0xF060;
constexpr unsigned kScRestore = 0xF120;

// The tip is a constant of its own, though the same text as the version title.
QString TrayTip()
{
    return QStringLiteral("澜舟墨影TXT小说阅读器 V2.1");
}
}  // namespace

void TForm1::AddTrayIcon()
{
    if (!trayIcon_) {
        trayIcon_ = new TrayIcon(this);
        trayIcon_->SetCallback([this](unsigned event) { HandleTrayCallback(event); });
    }
    TrayIconData data;
    data.hWnd = this;
    data.hIcon = windowIcon().isNull() ? QApplication::windowIcon() : windowIcon();
    if (data.hIcon.isNull()) data.hIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    data.szTip = TrayTip();
    trayIcon_->Add(data);
}

void TForm1::RemoveTrayIcon()
{
    if (trayIcon_) trayIcon_->Remove();
}

void TForm1::HandleSysCommand(unsigned command)
{
    // Only a whole SC_MINIMIZE hides to the tray; with its low bits set it is an ordinary one.
    // Without a notification area the window would be lost from sight, so it minimises then too.
    if (command != kScMinimize || !TrayIcon::Available()) {
        switch (command & 0xFFF0) {
            case kScMinimize:
                ordinaryMinimize_ = true;
                showMinimized();
                ordinaryMinimize_ = false;
                break;
            case kScMaximize:
                showMaximized();
                break;
            case kScRestore:
                showNormal();
                break;
            case kScClose:
                close();
                break;
            default:
                break;
        }
        return;
    }
    // No hidden application window carries a taskbar button on this platform: the main
    // window's own taskbar entry goes with it. Hidden, not minimised: size and place stay.
    // The minimised state is left as it is while hidden: on X11 leaving it maps the window
    // again (an iconic window is mapped to restore it), which would put a window on the screen
    // that the program takes for hidden. ShowFromTray leaves it when the window comes back.
    hide();
    AddTrayIcon();
}

void TForm1::ShowFromTray()
{
    // Restored first, then shown: the window comes back at its place and size, not minimised.
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || ordinaryMinimize_) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (!(windowState() & Qt::WindowMinimized) || (change->oldState() & Qt::WindowMinimized)) return;
    // The window's own minimise (title-bar button, window menu) is its SC_MINIMIZE; handled
    // once the state change is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (windowState() & Qt::WindowMinimized) HandleSysCommand(kScMinimize);
        },
        Qt::QueuedConnection);
}

void TForm1::HandleTrayCallback(unsigned lParam)
{
    const QPoint cursor = QCursor::pos();
    switch (lParam) {
        case kTrayLeftDoubleClick:
            // The taskbar entry follows the window, in both directions of the toggle.
            if (isVisible())
                hide();
            else
                ShowFromTray();
            break;
        case kTrayRightUp:
            popupMenu1_->popup(cursor);
            break;
        default:
            break;  // moves, single clicks, presses: nothing
    }
}

void TForm1::S1Click()
{
    ShowFromTray();
    raise();
    activateWindow();
}

void TForm1::D3Click()
{
    Item("S1")->trigger();
    Item("D2")->trigger();
}

void TForm1::A2Click()
{
    Item("A1")->trigger();
}

void TForm1::X1Click()
{
    Item("Exit1")->trigger();
}

}  // namespace txt
