// The reader's global keys at run time: the bindings of [keys] registered with the platform's
// hot-key layer, each registration's outcome kept for the keys page and said once at start-up,
// and each activation turned into its action (a chapter step, the boss key).
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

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

    // Registers every binding; what could not be registered is kept for Problems().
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

    // One line per binding that could not be registered ("老板键 Ctrl+Alt+B：已被其他程序占用");
    // empty when all were (or when this desktop has no global keys at all).
    QString Problems() const;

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
};

// Why a combination is not registered, as the keys page and the start-up notice say it.
QString HotKeyStatusText(HotKeyStatus status);
// The action's name as people read it (上一章, 下一章, 老板键).
QString KeyActionLabel(KeyAction action);

}  // namespace txt
