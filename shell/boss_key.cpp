#include "shell/boss_key.h"

#include <QApplication>
#include <QDialog>

#include "platform/window_cloak.h"

namespace txt {

BossKey::BossKey(QWidget* mainWindow, BossKeyHooks hooks)
    : QObject(mainWindow), main_(mainWindow), hooks_(std::move(hooks))
{
}

void BossKey::Toggle()
{
    if (engaged_)
        Restore();
    else
        Hide();
}

void BossKey::Hide()
{
    engaged_ = true;
    hidden_.clear();
    active_ = QApplication::activeWindow();
    // Nothing may be heard or move behind the hidden windows.
    if (hooks_.suspend) hooks_.suspend();
    // The main window first, then the others, so they come back in the opposite order: a
    // dialog above the window it belongs to.
    std::vector<QWidget*> windows{main_};
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != main_) windows.push_back(widget);
    }
    for (QWidget* window : windows) {
        // The tray icon's own window goes with the icon, below.
        if (!window->isVisible() || window->inherits("QSystemTrayIconSys")) continue;
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) {
            window->hide();  // an open menu closes, as it would on a click elsewhere
            continue;
        }
        HiddenWindow hidden{window, window->geometry(), window->windowState(), false};
        // A modal dialog hidden the Qt way would end its loop and answer for the user.
        const auto* dialog = qobject_cast<QDialog*>(window);
        if ((dialog && window->isModal()) || window == QApplication::activeModalWidget()) {
            hidden.cloaked = CloakWindow(window);
            if (!hidden.cloaked) continue;  // this desktop cannot: the dialog stays in sight
        } else {
            window->hide();
        }
        hidden_.push_back(hidden);
    }
    trayShown_ = hooks_.trayShown();
    if (trayShown_) hooks_.showTray(false);
}

void BossKey::Restore()
{
    engaged_ = false;
    if (trayShown_) hooks_.showTray(true);
    for (const HiddenWindow& hidden : hidden_) {
        QWidget* window = hidden.window;
        if (!window) continue;  // closed meanwhile (the program never does, a test might)
        if (hidden.cloaked) {
            UncloakWindow(window);
            continue;
        }
        window->setWindowState(hidden.state);
        if (!(hidden.state & (Qt::WindowFullScreen | Qt::WindowMaximized))) window->setGeometry(hidden.geometry);
        window->show();
    }
    hidden_.clear();
    if (active_) {
        active_->raise();
        active_->activateWindow();
    }
    if (hooks_.resume) hooks_.resume();
}

}  // namespace txt
