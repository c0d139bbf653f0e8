#include "shell/key_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        {"[keys]\r\nPreviousChapter=Alt+PageUp\r\nNextChapter=Alt+PageDown\r\nBossKey=F9\r\n",
         "Alt+PageUp",
         "Alt+PageDown",
         "F9",
         {false, false, false}},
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
    ConfigFile config("[keys]\r\nBossKey=F9\r\n");
    const OptionStore store = OptionStore::ForFile(config.path);
    KeyBindings bindings = ReadKeyBindings(store);
    bindings[KeyAction::NextChapter] = bindings[KeyAction::BossKey];
    EXPECT_THROW(WriteKeyBindings(store, bindings), Error);
    EXPECT_EQ(ReadProfileContent(config.path), "[keys]\r\nBossKey=F9\r\n");

    bindings[KeyAction::NextChapter] = *ParseKeyCombination("Shift+Alt+Right");
    WriteKeyBindings(store, bindings);
    const KeyBindings read = ReadKeyBindings(store);
    EXPECT_EQ(read.combinations, bindings.combinations);
    EXPECT_EQ(read.ActionFor(HotKeyParam(kModAlt | kModShift, kVkRight)), KeyAction::NextChapter);
    EXPECT_EQ(read.ActionFor(HotKeyParam(kModControl, kVkRight)), std::nullopt);
}
