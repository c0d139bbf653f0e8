// Hot keys on Windows: RegisterHotKey on the main window, WM_HOTKEY taken from the message stream.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <set>

#include "platform/hotkeys.h"

namespace txt {
namespace {

class WinHotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    explicit WinHotKeys(QWidget* window) : hwnd_(reinterpret_cast<HWND>(window->winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WinHotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (int id : ids_) UnregisterHotKey(hwnd_, id);
    }
    HotKeyStatus Bind(int id, unsigned modifiers, unsigned virtualKey, const char*, const char*) override
    {
        if (!RegisterHotKey(hwnd_, id, modifiers, virtualKey)) {
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? HotKeyStatus::HeldByAnother
                                                                     : HotKeyStatus::Refused;
        }
        ids_.insert(id);
        return HotKeyStatus::Registered;
    }
    void Unregister(int id) override
    {
        UnregisterHotKey(hwnd_, id);
        ids_.erase(id);
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY || msg->hwnd != hwnd_) return false;
        Deliver(static_cast<int>(msg->wParam), static_cast<unsigned>(msg->lParam));
        return true;
    }

private:
    HWND hwnd_;
    std::set<int> ids_;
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
