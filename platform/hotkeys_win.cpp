// Hot keys on Windows: RegisterHotKey on the main window, WM_HOTKEY taken from the message stream.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <windows.h>

#include <map>
#include <utility>

#include "platform/hotkeys.h"

namespace txt {
namespace {

class WinHotKeys final : public QObject, public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    explicit WinHotKeys(QWidget* window) : window_(window), hwnd_(reinterpret_cast<HWND>(window->winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        window->installEventFilter(this);
    }
    ~WinHotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto& [id, key] : keys_) UnregisterHotKey(hwnd_, id);
    }
    HotKeyStatus Bind(int id, unsigned modifiers, unsigned virtualKey, const char*, const char*) override
    {
        if (!RegisterHotKey(hwnd_, id, modifiers, virtualKey)) {
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? HotKeyStatus::HeldByAnother
                                                                     : HotKeyStatus::Refused;
        }
        keys_[id] = {modifiers, virtualKey};
        return HotKeyStatus::Registered;
    }
    void Unregister(int id) override
    {
        UnregisterHotKey(hwnd_, id);
        keys_.erase(id);
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY || msg->hwnd != hwnd_) return false;
        Deliver(static_cast<int>(msg->wParam), static_cast<unsigned>(msg->lParam));
        return true;
    }

protected:
    // A change of the window's kind (摸鱼模式's frameless window) may give it a new handle: the
    // keys move to it, since the old one's messages go nowhere.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange && watched == window_) {
            const HWND now = reinterpret_cast<HWND>(window_->internalWinId());
            if (now && now != hwnd_) {
                for (const auto& [id, key] : keys_) UnregisterHotKey(hwnd_, id);
                hwnd_ = now;
                for (const auto& [id, key] : keys_) RegisterHotKey(hwnd_, id, key.first, key.second);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    HWND hwnd_;
    std::map<int, std::pair<unsigned, unsigned>> keys_;  // id -> modifiers, virtual key
};

}  // namespace

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::CreateWindows(QWidget* window)
{
    return std::make_unique<WinHotKeys>(window);
}

unsigned short AddGlobalAtom(const char* name)
{
    return GlobalAddAtomA(name);
}

}  // namespace txt
