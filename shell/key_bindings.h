// The reader's global keys as the user binds them: key names ("Ctrl+Alt+B") read and written,
// and the Config.ini section [keys] with a default for each action.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/key_codes.h"
#include "settings/option_table.h"

namespace txt {

struct KeyCombination {
    unsigned modifiers = 0;   // kModAlt | kModControl | kModShift | kModWin
    unsigned virtualKey = 0;  // a Windows virtual-key code; 0: none
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
    unsigned Param() const { return HotKeyParam(modifiers, virtualKey); }
};

// "Ctrl+Shift+PageDown", "Alt+F9", "Ctrl+Alt+B": modifiers (Ctrl, Alt, Shift, Win) and one key,
// joined by "+", letter case and blanks around the parts ignored. Nothing when the text names no
// key, names a modifier twice, or has no key at all.
std::optional<KeyCombination> ParseKeyCombination(std::string_view name);
// The name in the form the parser reads and Config.ini stores: modifiers in the order Ctrl, Alt,
// Shift, Win, then the key. Empty for a combination without a key the parser knows.
std::string FormatKeyCombination(const KeyCombination& combination);
// The name of a virtual key alone ("B", "Left", "PageDown", "F12"); empty for an unknown key.
std::string KeyName(unsigned virtualKey);
// The key that types `c` with Shift on a US keyboard ('@' -> '2', '+' -> '='), 0 for any other
// character: Shift with a digit or punctuation key is bound as that key plus Shift, as the X11
// layer grabs it.
unsigned UnshiftedKeyOf(char32_t c);

// A key of the reader's own window (a menu command, a menu's Alt+letter, the text's own keys):
// taken as a global key it would stop doing its job in the window.
struct WindowKey {
    KeyCombination combination;
    std::string command;  // UTF-8, as the menus name it
};

// Why a combination may or may not serve as a global key. A global key is taken from every
// program, so one that a program needs for typing (a bare key, Shift with a letter) is refused.
enum class GlobalKeyRule {
    Allowed,
    NoKey,          // no key the reader can name
    NeedsModifier,  // neither Ctrl, Alt nor Win, and not a key no program types with
    WindowKey,      // the reader's window has it for a command of its own
};
struct GlobalKeyCheck {
    GlobalKeyRule rule = GlobalKeyRule::Allowed;
    std::string command;  // for WindowKey: the command that has it
    explicit operator bool() const { return rule == GlobalKeyRule::Allowed; }
};
// F13 to F24 and the media keys (play, stop, next, previous, volume) stand alone: no program
// types with them.
bool StandsAlone(unsigned virtualKey);
GlobalKeyCheck CheckGlobalKey(const KeyCombination& combination, std::span<const WindowKey> windowKeys = {});
// The reason, in Chinese (UTF-8), as the keys page and the start-up notice say it; empty when allowed.
std::string RefusalText(const GlobalKeyCheck& check);

// What a global key does.
enum class KeyAction { PreviousChapter, NextChapter, BossKey };
inline constexpr std::size_t kKeyActionCount = 3;

struct KeyActionInfo {
    KeyAction action;
    TextOption option;        // section "keys"; its fallback is the default combination's name
    std::string_view label;   // UTF-8, as the keys page and the portal name it
    std::string_view portal;  // the shortcut id a desktop's portal binds
};
const std::array<KeyActionInfo, kKeyActionCount>& KeyActions();
const KeyActionInfo& KeyActionOf(KeyAction action);
KeyCombination DefaultCombination(KeyAction action);

struct KeyBindings {
    std::array<KeyCombination, kKeyActionCount> combinations;
    // The stored name did not parse, broke the rules of global keys, or named a combination
    // another action has: the default serves instead, and the keys page and the start-up notice
    // say so with the stored name and the reason (UTF-8).
    std::array<bool, kKeyActionCount> fellBack{};
    std::array<std::string, kKeyActionCount> storedName;
    std::array<std::string, kKeyActionCount> reason;

    KeyCombination& operator[](KeyAction action) { return combinations[static_cast<std::size_t>(action)]; }
    const KeyCombination& operator[](KeyAction action) const { return combinations[static_cast<std::size_t>(action)]; }
    // The action whose combination sends this hot-key message, if any.
    std::optional<KeyAction> ActionFor(unsigned lParam) const;
    // The action other than `action` that already has `combination`.
    std::optional<KeyAction> TakenBy(KeyAction action, const KeyCombination& combination) const;

    static KeyBindings Defaults();
};

// The bindings of Config.ini: each action's stored name, or its default where the name does not
// parse, breaks the rules of CheckGlobalKey (with `windowKeys`) or is shared.
KeyBindings ReadKeyBindings(const OptionStore& store, std::span<const WindowKey> windowKeys = {});
// Stores every action's name; throws Error when two actions share one combination (nothing is
// written then) or the file cannot be written.
void WriteKeyBindings(const OptionStore& store, const KeyBindings& bindings);

// 摸鱼模式's opacity changes by this many percent a step (the setting: kDiscreetOpacity).
inline constexpr int kDiscreetOpacityStep = 5;

}  // namespace txt
