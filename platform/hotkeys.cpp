// The choice of hot-key layer, made once at run time from the window system Qt runs on.
#include <QGuiApplication>
#include <QString>

#include <map>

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

std::string KeySymName(unsigned vk)
{
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);  // F1..F24
    static const std::map<unsigned, const char*> named = {
        {0x08, "BackSpace"}, {0x09, "Tab"},          {0x0D, "Return"}, {0x13, "Pause"},    {0x1B, "Escape"},
        {0x20, "space"},     {0x21, "Prior"},        {0x22, "Next"},   {0x23, "End"},      {0x24, "Home"},
        {0x25, "Left"},      {0x26, "Up"},           {0x27, "Right"},  {0x28, "Down"},     {0x2D, "Insert"},
        {0x2E, "Delete"},    {0xBA, "semicolon"},    {0xBB, "equal"},  {0xBC, "comma"},    {0xBD, "minus"},
        {0xBE, "period"},    {0xBF, "slash"},        {0xC0, "grave"},  {0xDB, "bracketleft"},
        {0xDC, "backslash"}, {0xDD, "bracketright"}, {0xDE, "apostrophe"},
        {0xAD, "XF86AudioMute"}, {0xAE, "XF86AudioLowerVolume"}, {0xAF, "XF86AudioRaiseVolume"},
        {0xB0, "XF86AudioNext"}, {0xB1, "XF86AudioPrev"}, {0xB2, "XF86AudioStop"}, {0xB3, "XF86AudioPlay"},
    };
    const auto it = named.find(vk);
    return it == named.end() ? std::string() : it->second;
}

}  // namespace txt
