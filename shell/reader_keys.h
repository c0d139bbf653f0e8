// The reader's global keys at run time: the bindings of [keys] registered with the platform's
// hot-key layer, each registration's outcome kept for the keys page and said once at start-up,
// and each activation turned into its action (a chapter step, the boss key).
#pragma once

#include <QObject>
#include <QString>

#include <QKeyCombination>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hotkeys.h"
#include "shell/key_bindings.h"

namespace txt {

class ReaderKeys : public QObject {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(KeyAction action, int id)>;
    // `ids`: the hot-key identifiers of the actions, in the order of KeyAction.
    ReaderKeys(std::unique_ptr<GlobalHotKeys> layer, std::array<int, kKeyActionCount> ids, ActionHandler handler,
               QObject* parent = nullptr);
    ~ReaderKeys() override;

    // The keys of the reader's own window, which no global key may take (WindowKeysOf).
    void SetWindowKeys(std::function<std::vector<WindowKey>()> windowKeys) { windowKeys_ = std::move(windowKeys); }
    std::vector<WindowKey> WindowKeys() const { return windowKeys_ ? windowKeys_() : std::vector<WindowKey>{}; }
    // Registers every binding; what could not be registered is kept for Problems(). A binding
    // that ReadKeyBindings refused is not among them: its default is, and Problems() says why.
    void Register(const KeyBindings& bindings);
    // Releases every key, the next chapter's first, then the previous chapter's, then the boss key.
    void Release();

    const KeyBindings& Bindings() const { return bindings_; }
    HotKeyStatus Status(KeyAction action) const { return status_[static_cast<std::size_t>(action)]; }
    // Binds one action at once. When the new combination cannot be registered, the old one is
    // registered again and stays; the result says why.
    HotKeyStatus Rebind(KeyAction action, const KeyCombination& combination);
    // While the keys page records a combination, the reader holds none of its keys, so that the
    // key pressed reaches the page rather than the reader's own grab.
    void Suspend();
    void Resume();
    // Whether the desktop binds the keys itself (the portal): the keys page then cannot.
    bool DesktopBindsKeys() const { return desktopBinds_; }

    // One line per binding of Config.ini that broke the rules (its name and why) and per binding
    // that could not be registered ("老板键 Ctrl+Alt+B：已被其他程序占用"); empty when all were
    // (or when this desktop has no global keys at all).
    QString Problems() const;
    // Why the stored binding of `action` was refused at start; empty when it was not.
    QString Refusal(KeyAction action) const;
    // Whether `combination` may serve `action` as a global key (its own binding is no conflict).
    GlobalKeyCheck Check(KeyAction action, const KeyCombination& combination) const;
    // The key typed without Shift (platform layer), for recording Shift+2 as that.
    unsigned UnshiftedKey(unsigned nativeScanCode) const;

private:
    void Deliver(int id);
    HotKeyStatus BindOne(KeyAction action, const KeyCombination& combination);

    std::unique_ptr<GlobalHotKeys> layer_;
    std::array<int, kKeyActionCount> ids_;
    ActionHandler handler_;
    KeyBindings bindings_ = KeyBindings::Defaults();
    std::array<HotKeyStatus, kKeyActionCount> status_{};
    std::array<bool, kKeyActionCount> held_{};
    bool desktopBinds_ = false;
    std::function<std::vector<WindowKey>()> windowKeys_;
};

// The virtual key of a Qt key, 0 when a binding cannot name it.
unsigned VirtualKeyOf(int qtKey);
// A Qt key combination as a binding; none for a key a binding cannot name.
std::optional<KeyCombination> CombinationOf(QKeyCombination key);
// Every key of the window's own: its menus' Alt+letter, every command's shortcut (whoever added
// it) and the text view's own keys, with the command's name as the menus show it.
std::vector<WindowKey> WindowKeysOf(QWidget* window);
// The text view's own keys ("Ctrl+Home", "到正文开头").
const std::vector<std::pair<const char*, const char*>>& TextViewKeys();

// Why a combination is not registered, as the keys page and the start-up notice say it.
QString HotKeyStatusText(HotKeyStatus status);
// The action's name as people read it (上一章, 下一章, 老板键).
QString KeyActionLabel(KeyAction action);

}  // namespace txt
