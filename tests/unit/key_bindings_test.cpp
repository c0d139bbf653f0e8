#include "shell/key_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/profile_file.h"

using namespace txt;

namespace {
struct ConfigFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("keys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path;
    explicit ConfigFile(const std::string& content)
    {
        std::filesystem::create_directories(dir);
        path = (dir / "Config.ini").string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ConfigFile() { std::filesystem::remove_all(dir); }
};
}  // namespace

TEST(KeyBindings, NamesParseAndComeBackInTheirWrittenForm)
{
    struct Row {
        const char* name;
        unsigned modifiers;
        unsigned key;
        const char* written;
    };
    const Row rows[] = {
        {"Ctrl+Left", kModControl, kVkLeft, "Ctrl+Left"},
        {"ctrl + alt + b", kModControl | kModAlt, 'B', "Ctrl+Alt+B"},
        {"Alt+Ctrl+B", kModControl | kModAlt, 'B', "Ctrl+Alt+B"},
        {"Shift+Win+PgDn", kModShift | kModWin, 0x22, "Shift+Win+PageDown"},
        {"Control+Meta+F12", kModControl | kModWin, 0x7B, "Ctrl+Win+F12"},
        {"F24", 0, 0x87, "F24"},
        {"Alt+0", kModAlt, '0', "Alt+0"},
        {"Ctrl+,", kModControl, 0xBC, "Ctrl+,"},
        {"Ctrl+Esc", kModControl, 0x1B, "Ctrl+Esc"},
    };
    for (const Row& row : rows) {
        const auto parsed = ParseKeyCombination(row.name);
        ASSERT_TRUE(parsed) << row.name;
        EXPECT_EQ(parsed->modifiers, row.modifiers) << row.name;
        EXPECT_EQ(parsed->virtualKey, row.key) << row.name;
        EXPECT_EQ(FormatKeyCombination(*parsed), row.written) << row.name;
    }
}

TEST(KeyBindings, TextsThatNameNoCombinationAreRefused)
{
    for (const char* name : {"", "Ctrl", "Ctrl+", "+B", "Ctrl+Ctrl+B", "Ctrl+B+C", "B+Ctrl", "Ctrl+Nope", "F0", "F25",
                             "F01", "Hyper+B", "Ctrl++", "左", "Ctrl+\xd7\xf3"}) {
        EXPECT_FALSE(ParseKeyCombination(name)) << name;
    }
}

TEST(KeyBindings, ConfigValuesAndTheirDefaults)
{
    struct Row {
        const char* file;
        const char* previous;
        const char* next;
        const char* boss;
        std::array<bool, 3> fellBack;
    };
    const Row rows[] = {
        {"", "Ctrl+Left", "Ctrl+Right", "Ctrl+Alt+B", {false, false, false}},
        {"[keys]\r\nPreviousChapter=Alt+PageUp\r\nNextChapter=Alt+PageDown\r\nBossKey=Shift+F13\r\n",
         "Alt+PageUp",
         "Alt+PageDown",
         "Shift+F13",
         {false, false, false}},
        // A bare key would be taken from every program: refused, the default serves.
        {"[keys]\r\nPreviousChapter=Space\r\nNextChapter=A\r\nBossKey=F9\r\n",
         "Ctrl+Left",
         "Ctrl+Right",
         "Ctrl+Alt+B",
         {true, true, true}},
        // A name that does not parse: that binding's default, and it is said.
        {"[keys]\r\nNextChapter=Ctrl+Nowhere\r\nBossKey=Alt+F9\r\n",
         "Ctrl+Left",
         "Ctrl+Right",
         "Alt+F9",
         {false, true, false}},
        // Two actions on one combination: the one that is not its default gives way.
        {"[keys]\r\nPreviousChapter=Ctrl+Right\r\n", "Ctrl+Left", "Ctrl+Right", "Ctrl+Alt+B", {true, false, false}},
        // Both stored alike: both go back, and a default they uncover is shared no more either.
        {"[keys]\r\nPreviousChapter=F5\r\nNextChapter=F5\r\nBossKey=Ctrl+Left\r\n",
         "Ctrl+Left",
         "Ctrl+Right",
         "Ctrl+Alt+B",
         {true, true, true}},
    };
    for (const Row& row : rows) {
        ConfigFile config(row.file);
        const KeyBindings bindings = ReadKeyBindings(OptionStore::ForFile(config.path));
        EXPECT_EQ(FormatKeyCombination(bindings[KeyAction::PreviousChapter]), row.previous) << row.file;
        EXPECT_EQ(FormatKeyCombination(bindings[KeyAction::NextChapter]), row.next) << row.file;
        EXPECT_EQ(FormatKeyCombination(bindings[KeyAction::BossKey]), row.boss) << row.file;
        EXPECT_EQ(bindings.fellBack, row.fellBack) << row.file;
    }
}

TEST(KeyBindings, WritingRefusesTwoActionsOnOneCombinationAndKeepsTheFile)
{
    ConfigFile config("[keys]\r\nBossKey=Alt+F9\r\n");
    const OptionStore store = OptionStore::ForFile(config.path);
    KeyBindings bindings = ReadKeyBindings(store);
    bindings[KeyAction::NextChapter] = bindings[KeyAction::BossKey];
    EXPECT_THROW(WriteKeyBindings(store, bindings), Error);
    EXPECT_EQ(ReadProfileContent(config.path), "[keys]\r\nBossKey=Alt+F9\r\n");

    bindings[KeyAction::NextChapter] = *ParseKeyCombination("Shift+Alt+Right");
    WriteKeyBindings(store, bindings);
    const KeyBindings read = ReadKeyBindings(store);
    EXPECT_EQ(read.combinations, bindings.combinations);
    EXPECT_EQ(read.ActionFor(HotKeyParam(kModAlt | kModShift, kVkRight)), KeyAction::NextChapter);
    EXPECT_EQ(read.ActionFor(HotKeyParam(kModControl, kVkRight)), std::nullopt);
}

TEST(KeyBindings, RulesOfGlobalKeys)
{
    // The reader's own window keys, as the main window lists them.
    const std::vector<WindowKey> window = {
        {*ParseKeyCombination("F12"), "摸鱼模式"},
        {*ParseKeyCombination("Alt+H"), "帮助菜单"},
        {*ParseKeyCombination("Ctrl+O"), "打开"},
        {*ParseKeyCombination("Alt+Down"), "更透明"},
    };
    struct Row {
        const char* name;
        GlobalKeyRule rule;
        const char* command;
    };
    const Row rows[] = {
        // Bare keys and Shift with a key: typing in other programs needs them.
        {"Space", GlobalKeyRule::NeedsModifier, ""},
        {"A", GlobalKeyRule::NeedsModifier, ""},
        {"F1", GlobalKeyRule::NeedsModifier, ""},
        {"Left", GlobalKeyRule::NeedsModifier, ""},
        {"Shift+A", GlobalKeyRule::NeedsModifier, ""},
        {"Shift+2", GlobalKeyRule::NeedsModifier, ""},
        {"Shift+Right", GlobalKeyRule::NeedsModifier, ""},
        // The window's own keys, refused with the command that has them (F12 is bare anyway).
        {"F12", GlobalKeyRule::NeedsModifier, ""},
        {"Alt+H", GlobalKeyRule::WindowKey, "帮助菜单"},
        {"Ctrl+O", GlobalKeyRule::WindowKey, "打开"},
        {"Alt+Down", GlobalKeyRule::WindowKey, "更透明"},
        // Keys no program types with stand alone.
        {"F13", GlobalKeyRule::Allowed, ""},
        {"F24", GlobalKeyRule::Allowed, ""},
        {"Shift+F13", GlobalKeyRule::Allowed, ""},
        {"MediaPlay", GlobalKeyRule::Allowed, ""},
        {"MediaNext", GlobalKeyRule::Allowed, ""},
        {"VolumeUp", GlobalKeyRule::Allowed, ""},
        // Ctrl, Alt or Win make a combination of its own.
        {"Ctrl+Shift+2", GlobalKeyRule::Allowed, ""},
        {"Ctrl+Alt+B", GlobalKeyRule::Allowed, ""},
        {"Win+Space", GlobalKeyRule::Allowed, ""},
        {"Alt+F12", GlobalKeyRule::Allowed, ""},
        {"Ctrl+Shift+O", GlobalKeyRule::Allowed, ""},
    };
    for (const Row& row : rows) {
        const auto combination = ParseKeyCombination(row.name);
        ASSERT_TRUE(combination) << row.name;
        const GlobalKeyCheck check = CheckGlobalKey(*combination, window);
        EXPECT_EQ(check.rule, row.rule) << row.name;
        EXPECT_EQ(check.command, row.command) << row.name;
        EXPECT_EQ(RefusalText(check).empty(), row.rule == GlobalKeyRule::Allowed) << row.name;
    }
    EXPECT_EQ(CheckGlobalKey(KeyCombination{kModControl, 0}).rule, GlobalKeyRule::NoKey);
    EXPECT_NE(RefusalText(CheckGlobalKey(*ParseKeyCombination("Alt+H"), window)).find("帮助菜单"), std::string::npos);
}

TEST(KeyBindings, ShiftedCharactersNameTheirKey)
{
    const std::pair<char32_t, const char*> rows[] = {
        {U'@', "2"}, {U'!', "1"}, {U')', "0"},  {U'+', "="}, {U'_', "-"}, {U'?', "/"},
        {U'~', "`"}, {U'{', "["}, {U'|', "\\"}, {U'"', "'"}, {U':', ";"}, {U'>', "."},
    };
    for (const auto& [c, key] : rows) EXPECT_EQ(KeyName(UnshiftedKeyOf(c)), key) << int(c);
    EXPECT_EQ(UnshiftedKeyOf(U'a'), 0u);
    EXPECT_EQ(UnshiftedKeyOf(U'2'), 0u);
    EXPECT_EQ(UnshiftedKeyOf(U'\uff01'), 0u);  // a full-width ! is no key of its own
}

TEST(KeyBindings, HandWrittenBindingsThatBreakTheRulesSayWhy)
{
    ConfigFile config("[keys]\r\nPreviousChapter=Alt+H\r\nNextChapter=Space\r\nBossKey=Ctrl+Nowhere\r\n");
    const std::vector<WindowKey> window = {{*ParseKeyCombination("Alt+H"), "帮助菜单"}};
    const KeyBindings bindings = ReadKeyBindings(OptionStore::ForFile(config.path), window);
    EXPECT_EQ(bindings.combinations, KeyBindings::Defaults().combinations);
    EXPECT_EQ(bindings.storedName[0], "Alt+H");
    EXPECT_NE(bindings.reason[0].find("帮助菜单"), std::string::npos) << bindings.reason[0];
    EXPECT_EQ(bindings.storedName[1], "Space");
    EXPECT_NE(bindings.reason[1].find("Ctrl"), std::string::npos) << bindings.reason[1];
    EXPECT_FALSE(bindings.reason[2].empty());
    // Shared: the one that is not its default gives way, and says with which.
    ConfigFile shared("[keys]\r\nNextChapter=Ctrl+Alt+B\r\n");
    const KeyBindings two = ReadKeyBindings(OptionStore::ForFile(shared.path));
    EXPECT_TRUE(two.fellBack[1]);
    EXPECT_NE(two.reason[1].find("老板键"), std::string::npos) << two.reason[1];
}
