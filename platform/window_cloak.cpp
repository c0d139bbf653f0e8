// The choice of how a window is taken off the screen, made at run time from the window system.
#include "platform/window_cloak.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace txt {

#if defined(TXT_HOTKEYS_X11)
bool CloakX11Window(QWidget* window, bool cloak);
#endif

namespace {
bool Cloak(QWidget* window, bool cloak)
{
    if (!window || !window->internalWinId()) return false;
#if defined(_WIN32)
    ShowWindow(reinterpret_cast<HWND>(window->winId()), cloak ? SW_HIDE : SW_SHOWNA);
    return true;
#else
#if defined(TXT_HOTKEYS_X11)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return CloakX11Window(window, cloak);
#endif
    return false;
#endif
}
}  // namespace

bool CloakWindow(QWidget* window)
{
    return Cloak(window, true);
}

void UncloakWindow(QWidget* window)
{
    Cloak(window, false);
}

}  // namespace txt
