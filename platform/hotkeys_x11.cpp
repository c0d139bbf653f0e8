// Hot keys on X11: passive grabs on the root window through the X connection that Qt uses.
#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/X.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <map>
#include <vector>

#include "platform/hotkeys.h"

namespace txt {
namespace {

// The grab is made in every state of the lock keys, so NumLock and CapsLock do not hide the key.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
const uint16_t kLockStates[] = {0, kNumLock, kCapsLock, kNumLock | kCapsLock};

struct Grab {
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
    unsigned winModifiers = 0;
    unsigned virtualKey = 0;
};

class X11HotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys(Display* display, xcb_connection_t* connection) : display_(display), connection_(connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        std::vector<int> ids;
        for (const auto& [id, grab] : grabs_) ids.push_back(id);
        for (int id : ids) Unregister(id);
    }

    HotKeyStatus Bind(int id, unsigned modifiers, unsigned virtualKey, const char*, const char*) override
    {
        if (grabs_.count(id)) return HotKeyStatus::Refused;
        const KeySym sym = ToKeySym(virtualKey);
        if (sym == NoSymbol || (modifiers & ~kModAll)) return HotKeyStatus::NoSuchKey;
        Grab grab;
        grab.keycode = XKeysymToKeycode(display_, sym);
        if (grab.keycode == 0) return HotKeyStatus::NoSuchKey;
        grab.modifiers = ToX11Modifiers(modifiers);
        grab.winModifiers = modifiers;
        grab.virtualKey = virtualKey;
        // Any refused grab makes the whole registration fail; BadAccess means another client
        // holds the key.
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t lock : kLockStates) {
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | lock, grab.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        HotKeyStatus status = HotKeyStatus::Registered;
        for (const auto& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (status == HotKeyStatus::Registered || error->error_code == XCB_ACCESS)
                    status = error->error_code == XCB_ACCESS ? HotKeyStatus::HeldByAnother : HotKeyStatus::Refused;
                free(error);
            }
        }
        if (status != HotKeyStatus::Registered) {
            Ungrab(grab);
            return status;
        }
        grabs_[id] = grab;
        return status;
    }

    void Unregister(int id) override
    {
        const auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        Ungrab(it->second);
        grabs_.erase(it);
    }

    unsigned UnshiftedKey(unsigned nativeScanCode) const override
    {
        if (nativeScanCode < 8 || nativeScanCode > 255) return 0;
        const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(nativeScanCode), 0, 0);
        const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
        if (!name) return 0;
        for (unsigned vk = 1; vk < 256; ++vk) {
            if (KeySymName(vk) == name) return vk;
        }
        return 0;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const uint16_t state = key->state & static_cast<uint16_t>(~(kNumLock | kCapsLock)) & 0xFF;
        for (const auto& [id, grab] : grabs_) {
            if (key->detail == grab.keycode && state == grab.modifiers && key->event == root_) {
                if (type == XCB_KEY_PRESS) Deliver(id, HotKeyParam(grab.winModifiers, grab.virtualKey));
                return true;
            }
        }
        return false;
    }

private:
    // The virtual keys a binding can name, as X key symbols.
    static KeySym ToKeySym(unsigned vk)
    {
        const std::string name = KeySymName(vk);
        return name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
    }

    static uint16_t ToX11Modifiers(unsigned winModifiers)
    {
        uint16_t m = 0;
        if (winModifiers & 0x0001) m |= XCB_MOD_MASK_1;  // MOD_ALT
        if (winModifiers & 0x0002) m |= XCB_MOD_MASK_CONTROL;
        if (winModifiers & 0x0004) m |= XCB_MOD_MASK_SHIFT;
        if (winModifiers & 0x0008) m |= XCB_MOD_MASK_4;  // MOD_WIN
        return m;
    }

    void Ungrab(const Grab& grab)
    {
        // Waited for, so that the key is free for other clients as soon as this returns.
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t lock : kLockStates)
            cookies.push_back(xcb_ungrab_key_checked(connection_, grab.keycode, root_, grab.modifiers | lock));
        for (const auto& cookie : cookies) free(xcb_request_check(connection_, cookie));
    }

    Display* display_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    std::map<int, Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::CreateX11()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display() || !app->connection()) return nullptr;
    return std::make_unique<X11HotKeys>(app->display(), app->connection());
}

}  // namespace txt
