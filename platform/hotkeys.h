// System-wide hot keys: a key combination that reaches the reader whichever program has the keyboard.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/key_codes.h"

class QString;
class QWidget;

namespace txt {

// The layers that can carry the hot keys; which one serves depends on the window system the
// application runs on, not on the build.
enum class HotKeyLayer { NoHotKeys, X11, Portal, Windows };  // not "None": an X11 macro

// Wayland -> the desktop's GlobalShortcuts portal; X11 (XWayland too, when the user forces it)
// -> key grabs; Windows -> RegisterHotKey; anything else (offscreen, eglfs...) -> none.
HotKeyLayer ChooseHotKeyLayer(const QString& platformName);

// The X key symbol name of a virtual key a binding can name (see shell/key_bindings.cpp): "a",
// "7", "F5", "Left", "Prior", "semicolon"...; empty for any other key. The X11 layer looks the
// symbol up by it; the portal writes it in its preferred triggers.
std::string KeySymName(unsigned virtualKey);

// What became of a registration.
enum class HotKeyStatus {
    Registered,
    HeldByAnother,  // another program holds the combination (X11 BadAccess, ERROR_HOTKEY_ALREADY_REGISTERED)
    Refused,        // the system refused it for another reason
    NoSuchKey,      // the keyboard has no key for it
    NotAvailable,   // no global keys on this desktop
};

class GlobalHotKeys {
public:
    using Handler = std::function<void(int id, unsigned lParam)>;
    virtual ~GlobalHotKeys() = default;
    // Registers the combination under `id`; activations are delivered with its modifiers and key.
    // `name` and `description` (UTF-8) tell a desktop that binds keys itself (the portal) what the
    // key does. The portal answers later: a request it has sent counts as registered, and a
    // refusal that comes afterwards is as silent as a key that never arrives.
    virtual HotKeyStatus Bind(int id, unsigned modifiers, unsigned virtualKey, const char* name = nullptr,
                              const char* description = nullptr) = 0;
    // False when the system refuses the combination (another program holds it) or has no hot keys.
    bool Register(int id, unsigned modifiers, unsigned virtualKey)
    {
        return Bind(id, modifiers, virtualKey) == HotKeyStatus::Registered;
    }
    virtual void Unregister(int id) = 0;
    // The virtual key that a key of the keyboard types without Shift, from the scan code a key
    // event carries (on X11 the key code); 0 where the layer cannot tell.
    virtual unsigned UnshiftedKey(unsigned /*nativeScanCode*/) const { return 0; }
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    // The implementation for the window system this application runs on, delivering to
    // `window`'s handler. The one place where the layer is chosen.
    static std::unique_ptr<GlobalHotKeys> Create(QWidget* window);
    // A registration that always fails (offscreen, or a layer this build lacks).
    static std::unique_ptr<GlobalHotKeys> CreateNone();
    // The layers themselves, each built only where its system exists; null when it cannot serve.
    static std::unique_ptr<GlobalHotKeys> CreateX11();
    static std::unique_ptr<GlobalHotKeys> CreatePortal();
    static std::unique_ptr<GlobalHotKeys> CreateWindows(QWidget* window);

protected:
    void Deliver(int id, unsigned lParam)
    {
        if (handler_) handler_(id, lParam);
    }

private:
    Handler handler_;
};

// GlobalAddAtomA: the same name gives the same atom within the session (0xC000 and up).
unsigned short AddGlobalAtom(const char* name);

}  // namespace txt
