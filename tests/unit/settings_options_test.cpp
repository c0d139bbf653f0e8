#include "settings/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "settings/profile_file.h"

using namespace txt;

namespace {
constexpr std::string_view kThemes[] = {"day", "night", "sepia"};
constexpr BoolOption kFlag{"view", "continuous", true};
constexpr IntOption kSpacing{"view", "line-spacing", 100, 80, 300};
constexpr ChoiceOption kTheme{"view", "theme", kThemes, 0};
constexpr TextOption kPattern{"rules", "pattern", "", 16};

// A Config.ini in a folder of its own.
struct ConfigFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("options-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path;
    ConfigFile(const std::string& content)
    {
        std::filesystem::create_directories(dir);
        path = (dir / "Config.ini").string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ConfigFile() { std::filesystem::remove_all(dir); }
    std::string Content() const { return ReadProfileContent(path); }
};
}  // namespace

TEST(Options, StoredValuesReadBackAndDamagedOnesGiveTheirDefault)
{
    struct Row {
        const char* stored;
        bool flag;
        int spacing;
        std::size_t theme;
    } rows[] = {
        {"", true, 100, 0},                                                                 // nothing stored
        {"continuous=0\r\nline-spacing=150\r\ntheme=night\r\n", false, 150, 1},             // plain values
        {"continuous= Yes \r\nline-spacing=+120\r\ntheme=SEPIA\r\n", true, 120, 2},         // blanks, sign, case
        {"continuous=2\r\nline-spacing=79\r\ntheme=dusk\r\n", true, 100, 0},                // out of range, unknown
        {"continuous=\r\nline-spacing=12x\r\ntheme=\r\n", true, 100, 0},                    // empty, trailing garbage
        {"continuous=off\r\nline-spacing=99999999999\r\ntheme=night;\r\n", false, 100, 0},  // overflow
    };
    for (const Row& row : rows) {
        ConfigFile file("[font]\r\nfont-size=12\r\n[view]\r\n" + std::string(row.stored));
        const OptionStore store = OptionStore::ForFile(file.path);
        EXPECT_EQ(store.Get(kFlag), row.flag) << row.stored;
        EXPECT_EQ(store.Get(kSpacing), row.spacing) << row.stored;
        EXPECT_EQ(store.Get(kTheme), row.theme) << row.stored;
        // Another section's values are not touched by reading this one.
        EXPECT_EQ(ReadProfileString(file.path, "font", "font-size"), "12");
    }
}

TEST(Options, WritingKeepsEveryOtherByteAndClampsIntoRange)
{
    const std::string before = "[font]\r\nfont-size=12\r\n; a comment\r\n[view]\r\nline-spacing=oops\r\n";
    ConfigFile file(before);
    const OptionStore store = OptionStore::ForFile(file.path);
    store.Set(kSpacing, 1000);
    store.Set(kTheme, 2);
    store.Set(kTheme, 99);  // no such choice: the default is written
    store.Set(kFlag, false);
    EXPECT_EQ(file.Content(),
              "[font]\r\nfont-size=12\r\n; a comment\r\n[view]\r\nline-spacing=300\r\ntheme=day\r\ncontinuous=0\r\n");
    EXPECT_EQ(store.Get(kSpacing), 300);
    EXPECT_TRUE(store.HoldsValid(kSpacing));
}

TEST(Options, TextValuesAndPerBookSections)
{
    ConfigFile file("[rules]\r\npattern=" + std::string(17, 'x') + "\r\n[book]\r\npattern=^abc$\r\n");
    const OptionStore store = OptionStore::ForFile(file.path);
    EXPECT_EQ(store.Get(kPattern), "");  // longer than its limit: the default
    EXPECT_EQ(store.Get(InSection(kPattern, "book")), "^abc$");
    store.Set(InSection(kFlag, "other book"), true);
    EXPECT_TRUE(store.HoldsValid(InSection(kFlag, "other book")));
    EXPECT_FALSE(store.HoldsValid(kFlag));
}

TEST(Options, AReaderAndWriterOfItsOwn)
{
    std::map<std::string, std::string> values;
    const OptionStore store(
        [&](std::string_view s, std::string_view k) { return values[std::string(s) + "/" + std::string(k)]; },
        [&](std::string_view s, std::string_view k, std::string_view v) {
            values[std::string(s) + "/" + std::string(k)] = v;
        });
    store.Set(kTheme, 1);
    EXPECT_EQ(values["view/theme"], "night");
    EXPECT_EQ(store.Get(kTheme), 1u);
}
