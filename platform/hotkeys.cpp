// The choice of hot-key layer, made once at run time from the window system Qt runs on.
#include <QGuiApplication>
#include <QString>

#include "platform/hotkeys.h"

namespace txt {

HotKeyLayer ChooseHotKeyLayer(const QString& platformName)
{
    // Qt's Wayland plugin comes in variants ("wayland-egl", "wayland-brcm"...).
    if (platformName == QLatin1String("wayland") || platformName.startsWith(QLatin1String("wayland-")))
        return HotKeyLayer::Portal;
    if (platformName == QLatin1String("xcb")) return HotKeyLayer::X11;
    if (platformName == QLatin1String("windows")) return HotKeyLayer::Windows;
    return HotKeyLayer::NoHotKeys;
}

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::Create([[maybe_unused]] QWidget* window)
{
    std::unique_ptr<GlobalHotKeys> layer;
    switch (ChooseHotKeyLayer(QGuiApplication::platformName())) {
        case HotKeyLayer::Portal:
#if defined(TXT_HOTKEYS_PORTAL)
            layer = CreatePortal();
#endif
            break;
        case HotKeyLayer::X11:
#if defined(TXT_HOTKEYS_X11)
            layer = CreateX11();
#endif
            break;
        case HotKeyLayer::Windows:
#if defined(_WIN32)
            layer = CreateWindows(window);
#endif
            break;
        case HotKeyLayer::NoHotKeys:
            break;
    }
    return layer ? std::move(layer) : CreateNone();
}

}  // namespace txt
