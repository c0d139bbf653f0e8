// System-wide hot keys: a key combination that reaches the reader whichever program has the keyboard.
#pragma once

#include <functional>
#include <memory>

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

class GlobalHotKeys {
public:
    using Handler = std::function<void(int id, unsigned lParam)>;
    virtual ~GlobalHotKeys() = default;
    // False when the system refuses the combination (another program holds it) or has no hot keys.
    virtual bool Register(int id, unsigned modifiers, unsigned virtualKey) = 0;
    virtual void Unregister(int id) = 0;
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    // The implementation for this platform, delivering to `window`'s handler.
    static std::unique_ptr<GlobalHotKeys> Create(QWidget* window);
    // A registration that always fails (Wayland without X11, offscreen).
    static std::unique_ptr<GlobalHotKeys> CreateNone();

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
