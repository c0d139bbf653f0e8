#include "shell/key_bindings.h"

#include <algorithm>
#include <utility>

#include "base/text_utils.h"
#include "settings/options.h"

namespace txt {

namespace {

struct NamedKey {
    std::string_view name;
    unsigned virtualKey;
};
// The first name of a key is the one written; the others are read too.
constexpr NamedKey kNamedKeys[] = {
    {"Left", 0x25},
    {"Right", 0x27},
    {"Up", 0x26},
    {"Down", 0x28},
    {"Home", 0x24},
    {"End", 0x23},
    {"PageUp", 0x21},
    {"PgUp", 0x21},
    {"PageDown", 0x22},
    {"PgDown", 0x22},
    {"PgDn", 0x22},
    {"Insert", 0x2D},
    {"Ins", 0x2D},
    {"Delete", 0x2E},
    {"Del", 0x2E},
    {"Space", 0x20},
    {"Tab", 0x09},
    {"Esc", 0x1B},
    {"Escape", 0x1B},
    {"Enter", 0x0D},
    {"Return", 0x0D},
    {"Backspace", 0x08},
    {"Pause", 0x13},
    {";", 0xBA},
    {"=", 0xBB},
    {",", 0xBC},
    {"-", 0xBD},
    {".", 0xBE},
    {"/", 0xBF},
    {"`", 0xC0},
    {"[", 0xDB},
    {"\\", 0xDC},
    {"]", 0xDD},
    {"'", 0xDE},
    // The media keys, named as Qt names them.
    {"MediaPlay", 0xB3},
    {"MediaStop", 0xB2},
    {"MediaNext", 0xB0},
    {"MediaPrevious", 0xB1},
    {"VolumeMute", 0xAD},
    {"VolumeDown", 0xAE},
    {"VolumeUp", 0xAF},
};

struct NamedModifier {
    std::string_view name;
    unsigned flag;
};
constexpr NamedModifier kModifiers[] = {
    {"Ctrl", kModControl}, {"Control", kModControl}, {"Alt", kModAlt},   {"Shift", kModShift},
    {"Win", kModWin},      {"Meta", kModWin},        {"Super", kModWin},
};

std::optional<unsigned> ParseKey(std::string_view name)
{
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return unsigned(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return unsigned(c);
    }
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        if (ParseIntValue(name.substr(1), n) && n >= 1 && n <= 24 && name[1] >= '1' && name[1] <= '9')
            return unsigned(0x70 + n - 1);
    }
    for (const NamedKey& key : kNamedKeys) {
        if (EqualsIgnoringAsciiCase(name, key.name)) return key.virtualKey;
    }
    return std::nullopt;
}

constexpr std::array<KeyActionInfo, kKeyActionCount> kActions = {{
    {KeyAction::PreviousChapter, kPreviousChapterKey, "上一章", "previous-chapter"},
    {KeyAction::NextChapter, kNextChapterKey, "下一章", "next-chapter"},
    {KeyAction::BossKey, kBossKeyOption, "老板键", "boss-key"},
}};

}  // namespace

std::string KeyName(unsigned virtualKey)
{
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return std::string(1, char(virtualKey));
    if (virtualKey >= 0x70 && virtualKey <= 0x87) return "F" + std::to_string(virtualKey - 0x70 + 1);
    for (const NamedKey& key : kNamedKeys) {
        if (key.virtualKey == virtualKey) return std::string(key.name);
    }
    return {};
}

unsigned UnshiftedKeyOf(char32_t c)
{
    constexpr std::string_view shifted = ")!@#$%^&*(";
    if (const auto at = shifted.find(char(c)); c < 0x80 && at != std::string_view::npos) return unsigned('0' + at);
    switch (c) {
        case U'_':
            return 0xBD;
        case U'+':
            return 0xBB;
        case U'{':
            return 0xDB;
        case U'}':
            return 0xDD;
        case U'|':
            return 0xDC;
        case U':':
            return 0xBA;
        case U'"':
            return 0xDE;
        case U'<':
            return 0xBC;
        case U'>':
            return 0xBE;
        case U'?':
            return 0xBF;
        case U'~':
            return 0xC0;
        default:
            return 0;
    }
}

bool StandsAlone(unsigned virtualKey)
{
    const bool highFunctionKey = virtualKey >= 0x7C && virtualKey <= 0x87;  // F13..F24
    const bool mediaKey = virtualKey >= 0xAD && virtualKey <= 0xB3;
    return highFunctionKey || mediaKey;
}

GlobalKeyCheck CheckGlobalKey(const KeyCombination& combination, std::span<const WindowKey> windowKeys)
{
    if (combination.virtualKey == 0 || KeyName(combination.virtualKey).empty()) return {GlobalKeyRule::NoKey, {}};
    // Shift alone leaves the key to typing (Shift+A is a capital A).
    if (!(combination.modifiers & (kModControl | kModAlt | kModWin)) && !StandsAlone(combination.virtualKey))
        return {GlobalKeyRule::NeedsModifier, {}};
    for (const WindowKey& key : windowKeys) {
        if (key.combination == combination) return {GlobalKeyRule::WindowKey, key.command};
    }
    return {};
}

std::string RefusalText(const GlobalKeyCheck& check)
{
    switch (check.rule) {
        case GlobalKeyRule::Allowed:
            return {};
        case GlobalKeyRule::NoKey:
            return "这个键不能用作全局按键";
        case GlobalKeyRule::NeedsModifier:
            return "全局按键会从所有程序夺走这个键，须带 Ctrl、Alt 或 Win（只带 Shift 不够）；"
                   "F13–F24 和媒体键可单独使用";
        case GlobalKeyRule::WindowKey:
            return "阅读器窗口中“" + check.command + "”已使用这个键";
    }
    return {};
}

std::optional<KeyCombination> ParseKeyCombination(std::string_view name)
{
    KeyCombination combination;
    bool haveKey = false;
    while (true) {
        // The last part is the key; "+" only separates, so a key "+" cannot be named.
        const std::size_t plus = name.find('+');
        const std::string_view part = TrimBlanksAndTabs(name.substr(0, plus));
        if (part.empty() || haveKey) return std::nullopt;
        unsigned flag = 0;
        for (const NamedModifier& modifier : kModifiers) {
            if (EqualsIgnoringAsciiCase(part, modifier.name)) flag = modifier.flag;
        }
        if (flag) {
            if (combination.modifiers & flag) return std::nullopt;
            combination.modifiers |= flag;
        } else {
            const std::optional<unsigned> key = ParseKey(part);
            if (!key) return std::nullopt;
            combination.virtualKey = *key;
            haveKey = true;
        }
        if (plus == std::string_view::npos) break;
        name.remove_prefix(plus + 1);
    }
    if (!haveKey) return std::nullopt;
    return combination;
}

std::string FormatKeyCombination(const KeyCombination& combination)
{
    const std::string key = KeyName(combination.virtualKey);
    if (key.empty()) return {};
    std::string name;
    if (combination.modifiers & kModControl) name += "Ctrl+";
    if (combination.modifiers & kModAlt) name += "Alt+";
    if (combination.modifiers & kModShift) name += "Shift+";
    if (combination.modifiers & kModWin) name += "Win+";
    return name + key;
}

const std::array<KeyActionInfo, kKeyActionCount>& KeyActions()
{
    return kActions;
}

const KeyActionInfo& KeyActionOf(KeyAction action)
{
    return kActions[static_cast<std::size_t>(action)];
}

KeyCombination DefaultCombination(KeyAction action)
{
    return *ParseKeyCombination(KeyActionOf(action).option.fallback);
}

KeyBindings KeyBindings::Defaults()
{
    KeyBindings bindings;
    for (const KeyActionInfo& info : kActions) bindings[info.action] = DefaultCombination(info.action);
    return bindings;
}

std::optional<KeyAction> KeyBindings::ActionFor(unsigned lParam) const
{
    for (const KeyActionInfo& info : kActions) {
        if ((*this)[info.action].Param() == lParam) return info.action;
    }
    return std::nullopt;
}

std::optional<KeyAction> KeyBindings::TakenBy(KeyAction action, const KeyCombination& combination) const
{
    for (const KeyActionInfo& info : kActions) {
        if (info.action != action && (*this)[info.action] == combination) return info.action;
    }
    return std::nullopt;
}

KeyBindings ReadKeyBindings(const OptionStore& store, std::span<const WindowKey> windowKeys)
{
    KeyBindings bindings = KeyBindings::Defaults();
    for (const KeyActionInfo& info : kActions) {
        const auto index = static_cast<std::size_t>(info.action);
        const Text stored = store.Raw(info.option.section, info.option.key);
        if (stored.empty()) continue;  // never set: the default, nothing to say
        bindings.storedName[index] = stored;
        const std::optional<KeyCombination> parsed = ParseKeyCombination(stored);
        if (!parsed || !parsed->virtualKey) {
            bindings.fellBack[index] = true;
            bindings.reason[index] = "按键名无效";
            continue;
        }
        // Written by hand, it is held to the same rules as a key recorded on the keys page.
        const GlobalKeyCheck check = CheckGlobalKey(*parsed, windowKeys);
        if (!check) {
            bindings.fellBack[index] = true;
            bindings.reason[index] = RefusalText(check);
            continue;
        }
        bindings[info.action] = *parsed;
    }
    // A hand-edited file may give two actions one combination: those that share one go back to
    // their defaults, until no two share (the defaults differ, so this ends).
    for (bool shared = true; shared;) {
        shared = false;
        for (const KeyActionInfo& info : kActions) {
            const std::optional<KeyAction> other = bindings.TakenBy(info.action, bindings[info.action]);
            if (!other) continue;
            for (KeyAction action : {info.action, *other}) {
                if (bindings[action] == DefaultCombination(action)) continue;
                const KeyAction with = action == info.action ? *other : info.action;
                bindings.reason[static_cast<std::size_t>(action)] =
                    "与“" + std::string(KeyActionOf(with).label) + "”的按键重复";
                bindings[action] = DefaultCombination(action);
                bindings.fellBack[static_cast<std::size_t>(action)] = true;
                shared = true;
            }
        }
    }
    return bindings;
}

void WriteKeyBindings(const OptionStore& store, const KeyBindings& bindings)
{
    for (const KeyActionInfo& info : kActions) {
        if (bindings.TakenBy(info.action, bindings[info.action]))
            throw Error("Two actions cannot share one key combination");
        if (FormatKeyCombination(bindings[info.action]).empty()) throw Error("A key combination names no key");
    }
    for (const KeyActionInfo& info : kActions) store.Set(info.option, FormatKeyCombination(bindings[info.action]));
}

}  // namespace txt
