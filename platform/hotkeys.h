// System-wide hot keys: a key combination that reaches the reader whichever program has the keyboard.
#pragma once

#include <functional>
#include <memory>

class QString;
class QWidget;

namespace txt {

// Values of the Windows hot-key message, which the handler receives on every platform.
inline constexpr unsigned kModControl = 0x0002;  // MOD_CONTROL
inline constexpr unsigned kVkLeft = 37;          // VK_LEFT
inline constexpr unsigned kVkRight = 39;         // VK_RIGHT

// lParam of the hot-key message: modifiers in the low word, virtual key in the high word.
inline constexpr unsigned HotKeyParam(unsigned modifiers, unsigned virtualKey)
{
    return (modifiers & 0xFFFFu) | (virtualKey << 16);
}

// The layers that can carry the hot keys; which one serves depends on the window system the
// application runs on, not on the build.
enum class HotKeyLayer { NoHotKeys, X11, Portal, Windows };  // not "None": an X11 macro

// Wayland -> the desktop's GlobalShortcuts portal; X11 (XWayland too, when the user forces it)
// -> key grabs; Windows -> RegisterHotKey; anything else (offscreen, eglfs...) -> none.
HotKeyLayer ChooseHotKeyLayer(const QString& platformName);

class GlobalHotKeys {
public:
    using Handler = std::function<void(int id, unsigned lParam)>;
    virtual ~GlobalHotKeys() = default;
    // False when the system refuses the combination (another program holds it) or has no hot keys.
    // The portal answers later: it returns true for a request it has sent, and a refusal that
    // comes afterwards is as silent as a refused grab (the key just never arrives).
    virtual bool Register(int id, unsigned modifiers, unsigned virtualKey) = 0;
    virtual void Unregister(int id) = 0;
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
