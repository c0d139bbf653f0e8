#include "settings/option_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <type_traits>

#include "gbk.h"
#include "reader/script_settings.h"
#include "places/named_bookmarks.h"
#include "places/recent_books.h"
#include "shell/key_bindings.h"

using namespace txt;

namespace {

// A Config.ini in a folder of its own.
struct ConfigFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("option-table-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path;
    explicit ConfigFile(const std::string& content)
    {
        std::filesystem::create_directories(dir);
        path = (dir / "Config.ini").string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ConfigFile() { std::filesystem::remove_all(dir); }
    std::string Content() const { return ReadProfileContent(path); }
};

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

std::string_view SectionOf(const OptionEntry& entry)
{
    return std::visit([](const auto* option) { return option->section; }, entry);
}

std::string_view KeyOf(const OptionEntry& entry)
{
    return std::visit([](const auto* option) { return option->key; }, entry);
}

// What the store reads for the entry (per-book entries in the given book's section), as text.
std::string ReadAsText(const OptionStore& store, const OptionEntry& entry, std::string_view book)
{
    return std::visit(
        [&](const auto* option) -> std::string {
            auto located = *option;
            if (located.section.empty()) located = InSection(located, book);
            const auto value = store.Get(located);
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>)
                return value ? "1" : "0";
            else if constexpr (std::is_same_v<Value, int>)
                return std::to_string(value);
            else if constexpr (std::is_same_v<Value, std::size_t>)
                return std::string(located.choices[value]);
            else
                return value;
        },
        entry);
}

// The entry's default as ReadAsText gives it.
std::string DefaultAsText(const OptionEntry& entry)
{
    return std::visit(
        [](const auto* option) -> std::string {
            using Option = std::decay_t<decltype(*option)>;
            if constexpr (std::is_same_v<Option, BoolOption>)
                return option->fallback ? "1" : "0";
            else if constexpr (std::is_same_v<Option, IntOption>)
                return std::to_string(option->fallback);
            else if constexpr (std::is_same_v<Option, ChoiceOption>)
                return std::string(option->choices[option->fallback]);
            else
                return std::string(option->fallback);
        },
        entry);
}

// A Config.ini as the previous build leaves it after some use: the appearance, a book read by
// chapters (with its own rule, named bookmarks, script and encoding), a book whose name holds a
// "]" (that build wrote it as "%5D"), the recent list and every settings page once saved. Some
// values are hand-edited: other letter case, blanks, and damaged or out-of-range values.
// (Functions, so that nothing is converted before the program starts.)
std::string Book()
{
    return Gbk("斗破苍穹");
}

std::string PreviousBuildConfig()
{
    return Gbk(
        "[BackColor]\r\n"
        "bgcolor=-16777211\r\n"
        "[font]\r\n"
        "font-size=16\r\n"
        "font-color=3355443\r\n"
        "font-name=微软雅黑\r\n"
        "[斗破苍穹]\r\n"
        "markid=3\r\n"
        "startid=1200\r\n"
        "chapterrule=custom\r\n"
        "chapterpattern=^第.+章\r\n"
        "[x%5Dy]\r\n"
        "markid=7\r\n"
        "startid=70\r\n"
        "[bookmarks:斗破苍穹]\r\n"
        "1=1200,2400,三十年河东,开头\r\n"
        "2=not-a-bookmark\r\n"
        "3=52000,104000,药老%2C萧炎,药老\r\n"
        "count=3\r\n"
        "[recent]\r\n"
        "1=250,/home/reader/books/斗破苍穹.txt\r\n"
        "2=oops\r\n"
        "3=1000,/home/reader/books/x]y.txt\r\n"
        "reopenLast=1\r\n"
        "[encodings]\r\n"
        "斗破苍穹=utf-8\r\n"
        "x]y=Latin-1\r\n"
        "[繁简转换]\r\n"
        "斗破苍穹=s2twp\r\n"
        "[繁简转换设置]\r\n"
        "default=s2t\r\n"
        "find_any_script=yes\r\n"
        "; hand-written note\r\n"
        "[chapterrules]\r\n"
        "rule=bogus\r\n"
        "dedup=1\r\n"
        "[reading]\r\n"
        "continuous= no \r\n"
        "autoscroll-speed=45\r\n"
        "[auto_reading]\r\n"
        "mode=PAGE\r\n"
        "page_seconds=300\r\n"
        "[typeset]\r\n"
        "line-spacing=abc\r\n"
        "paragraph-spacing=12\r\n"
        "margin-left=+40\r\n"
        "margin-right=2001\r\n"
        "max-width=800\r\n"
        "indent=true\r\n"
        "hide-blank-lines=0\r\n"
        "[theme]\r\n"
        "name=Night\r\n"
        "background=3158064\r\n"
        "text=-1\r\n"
        "selection=7885606\r\n"
        "[speech]\r\n"
        "Engine=speechd\r\n"
        "Voice=zh\r\n"
        "Rate=11\r\n"
        "Pitch=-3\r\n"
        "VOLUME=55\r\n"
        "PausesMusic=0\r\n"
        "[keys]\r\n"
        "PreviousChapter=Ctrl+Shift+PageUp\r\n"
        "NextChapter=Ctrl+Shift+PageDown\r\n"
        "BossKey=Ctrl+Nothing\r\n"
        "[discreet]\r\n"
        "Opacity=5\r\n"
        "TransparentBackground=1\r\n"
        "\r\n"
        "[site]\r\n"
        "SiteBase=http://novels.example/\r\n");
}

// What each entry reads from that file, by section and key ("" for the book's own section);
// entries not named read as their default.
std::map<std::pair<std::string, std::string>, std::string> Expected()
{
    return {
        {{"BackColor", "bgcolor"}, "-16777211"},
        {{"font", "font-size"}, "16"},
        {{"font", "font-color"}, "3355443"},
        {{"font", "font-name"}, Gbk("微软雅黑")},
        {{"", "markid"}, "3"},
        {{"", "startid"}, "1200"},
        {{"", "chapterrule"}, "custom"},
        {{"", "chapterpattern"}, Gbk("^第.+章")},
        {{"recent", "reopenLast"}, "1"},
        {{Gbk("繁简转换设置"), "default"}, "s2t"},
        {{Gbk("繁简转换设置"), "find_any_script"}, "1"},
        {{"chapterrules", "rule"}, "default"},  // bogus
        {{"chapterrules", "dedup"}, "1"},
        {{"reading", "continuous"}, "0"},  // blanks around
        {{"reading", "autoscroll-speed"}, "45"},
        {{"auto_reading", "mode"}, "page"},        // other letter case
        {{"auto_reading", "page_seconds"}, "15"},  // out of range
        {{"typeset", "line-spacing"}, "100"},      // damaged
        {{"typeset", "paragraph-spacing"}, "12"},
        {{"typeset", "margin-left"}, "40"},
        {{"typeset", "margin-right"}, "0"},  // out of range
        {{"typeset", "max-width"}, "800"},
        {{"typeset", "indent"}, "1"},
        {{"typeset", "hide-blank-lines"}, "0"},
        {{"theme", "name"}, "night"},  // other letter case
        {{"theme", "background"}, "3158064"},
        {{"theme", "text"}, "0"},  // out of range
        {{"theme", "selection"}, "7885606"},
        {{"speech", "Engine"}, "speechd"},
        {{"speech", "Voice"}, "zh"},
        {{"speech", "Rate"}, "0"},  // out of range
        {{"speech", "Pitch"}, "-3"},
        {{"speech", "Volume"}, "55"},  // the key in other letter case
        {{"speech", "PausesMusic"}, "0"},
        {{"keys", "PreviousChapter"}, "Ctrl+Shift+PageUp"},
        {{"keys", "NextChapter"}, "Ctrl+Shift+PageDown"},
        {{"keys", "BossKey"}, "Ctrl+Nothing"},  // text as stored; the key bindings fall back (below)
        {{"discreet", "Opacity"}, "85"},        // out of range
        {{"discreet", "TransparentBackground"}, "1"},
        {{"site", "SiteBase"}, "http://novels.example/"},
    };
}

// Every entry's value from the file, the per-book ones from the book's section.
std::map<std::pair<std::string, std::string>, std::string> ReadAll(const OptionStore& store)
{
    std::map<std::pair<std::string, std::string>, std::string> values;
    for (const OptionEntry& entry : AllOptions())
        values[{std::string(SectionOf(entry)), std::string(KeyOf(entry))}] = ReadAsText(store, entry, Book());
    return values;
}

}  // namespace

TEST(OptionTable, NoTwoEntriesShareAKeyAndNoBookKeyMeetsASettingsKey)
{
    std::set<std::pair<std::string, std::string>> seen;
    std::set<std::string> bookKeys;
    std::set<std::string> settingsKeys;
    for (const OptionEntry& entry : AllOptions()) {
        const std::string section = Lower(SectionOf(entry));
        const std::string key = Lower(KeyOf(entry));
        EXPECT_TRUE(seen.insert({section, key}).second) << "[" << section << "] " << key;
        (section.empty() ? bookKeys : settingsKeys).insert(key);
    }
    // A book's section is named by the book, so it can be any section above (a book named "font"
    // keeps its place beside the font's keys): a key of the book's own would overwrite a setting.
    for (const std::string& key : bookKeys) EXPECT_FALSE(settingsKeys.count(key)) << key;
}

TEST(OptionTable, EveryNameStandsInTheFileAsItIsAndEveryDefaultIsAValueOfItsEntry)
{
    for (const OptionEntry& entry : AllOptions()) {
        const std::string_view key = KeyOf(entry);
        const std::string_view section = SectionOf(entry);
        SCOPED_TRACE("[" + std::string(section) + "] " + std::string(key));
        // The profile file drops blanks around names and writes some bytes of them otherwise.
        EXPECT_FALSE(key.empty());
        EXPECT_EQ(TrimBlanksAndTabs(key), key);
        EXPECT_EQ(ProfileKeyName(key), key);
        EXPECT_EQ(TrimBlanksAndTabs(section), section);
        EXPECT_EQ(ProfileSectionName(section), section);

        std::visit(
            [](const auto* option) {
                using Option = std::decay_t<decltype(*option)>;
                if constexpr (std::is_same_v<Option, IntOption>) {
                    EXPECT_LE(option->min, option->fallback);
                    EXPECT_LE(option->fallback, option->max);
                } else if constexpr (std::is_same_v<Option, ChoiceOption>) {
                    ASSERT_LT(option->fallback, option->choices.size());
                    std::set<std::string> names;
                    for (std::string_view name : option->choices) {
                        EXPECT_FALSE(name.empty());
                        EXPECT_EQ(TrimBlanksAndTabs(name), name);
                        EXPECT_TRUE(names.insert(Lower(name)).second) << name;
                    }
                } else if constexpr (std::is_same_v<Option, TextOption>) {
                    EXPECT_LE(option->fallback.size(), option->maxBytes);
                    EXPECT_LE(option->maxBytes, kMaxStoredBytes);  // no read gives more
                }
            },
            entry);
    }
    // The default key of each global key names a combination.
    for (const KeyActionInfo& info : KeyActions())
        EXPECT_TRUE(ParseKeyCombination(info.option.fallback).has_value()) << info.label;
}

TEST(OptionTable, AnEmptyFileReadsEveryDefaultAndADefaultWrittenReadsBackTheSame)
{
    ConfigFile file("");
    const OptionStore store = OptionStore::ForFile(file.path);
    const std::string book = Book();
    for (const OptionEntry& entry : AllOptions())
        EXPECT_EQ(ReadAsText(store, entry, book), DefaultAsText(entry)) << KeyOf(entry);
    for (const OptionEntry& entry : AllOptions()) {
        std::visit(
            [&](const auto* option) {
                auto located = *option;
                if (located.section.empty()) located = InSection(located, book);
                store.Set(located, store.Get(located));
            },
            entry);
    }
    for (const OptionEntry& entry : AllOptions())
        EXPECT_EQ(ReadAsText(store, entry, Book()), DefaultAsText(entry)) << KeyOf(entry);
}

TEST(OptionTable, AConfigWrittenByThePreviousBuildReadsTheSame)
{
    ConfigFile file(PreviousBuildConfig());
    const OptionStore store = OptionStore::ForFile(file.path);
    const auto kExpected = Expected();
    std::set<std::pair<std::string, std::string>> named;
    for (const OptionEntry& entry : AllOptions()) {
        const std::pair<std::string, std::string> id{std::string(SectionOf(entry)), std::string(KeyOf(entry))};
        const auto expected = kExpected.find(id);
        if (expected != kExpected.end()) named.insert(id);
        EXPECT_EQ(ReadAsText(store, entry, Book()),
                  expected != kExpected.end() ? expected->second : DefaultAsText(entry))
            << "[" << id.first << "] " << id.second;
    }
    EXPECT_EQ(named.size(), kExpected.size()) << "an expected value names no entry of the table";
    // Nothing stored for the new per-book entry yet.
    EXPECT_EQ(store.Get(InSection(kFullTextPlace, Book())), "");

    // The other book, whose section that build wrote with "%5D".
    EXPECT_EQ(store.Get(InSection(kBookChapterMark, "x]y")), 7);
    EXPECT_EQ(store.Get(InSection(kBookSelectionStart, "x]y")), 70);
    EXPECT_EQ(store.Get(InSection(kBookRuleOption, "x]y")), "");

    // The per-book and list data, each through its own reader.
    const std::vector<NamedBookmark> marks = LoadBookmarks(store, Book());
    ASSERT_EQ(marks.size(), 2u);  // the damaged second entry is left out
    EXPECT_EQ(marks[0].name, Gbk("开头"));
    EXPECT_EQ(marks[0].place.characters, 1200);
    EXPECT_EQ(marks[0].place.byteGuess, 2400);
    EXPECT_EQ(marks[0].place.context, Gbk("三十年河东"));
    EXPECT_EQ(marks[1].place.context, Gbk("药老,萧炎"));
    const std::vector<RecentBook> recent = LoadRecentBooks(store);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].path, Gbk("/home/reader/books/斗破苍穹.txt"));
    EXPECT_EQ(recent[0].permille, 250);
    EXPECT_EQ(recent[1].path, "/home/reader/books/x]y.txt");
    EXPECT_EQ(ChosenEncoding(store, Book()), TextEncoding::Kind::Utf8);
    EXPECT_EQ(ChosenEncoding(store, "x]y"), std::nullopt);
    EXPECT_EQ(BookScript(store, Book()), Script::TaiwanPhrases);
    EXPECT_EQ(BookScript(store, "x]y"), Script::Traditional);  // the default script
    const KeyBindings keys = ReadKeyBindings(store);
    EXPECT_EQ(FormatKeyCombination(keys[KeyAction::NextChapter]), "Ctrl+Shift+PageDown");
    EXPECT_EQ(keys[KeyAction::BossKey], DefaultCombination(KeyAction::BossKey));
    EXPECT_TRUE(keys.fellBack[static_cast<std::size_t>(KeyAction::BossKey)]);
}

TEST(OptionTable, WritingOneValueKeepsEveryOtherByte)
{
    // A damaged value replaced, a setting changed, a per-book value added: each write changes its
    // own line and nothing else, so the other entries, the lists and the comment survive.
    struct Row {
        const char* what;
        std::function<void(const OptionStore&)> write;
        std::string before;  // the line replaced, or the line the new one follows
        std::string after;
    } rows[] = {
        {"damaged", [](const OptionStore& s) { s.Set(kLineSpacing, 150); }, "line-spacing=abc\r\n",
         "line-spacing=150\r\n"},
        {"out of range", [](const OptionStore& s) { s.Set(kDiscreetOpacity, 60); }, "Opacity=5\r\n", "Opacity=60\r\n"},
        {"case of the key kept", [](const OptionStore& s) { s.Set(kSpeechVolume, 70); }, "VOLUME=55\r\n",
         "VOLUME=70\r\n"},
        {"new per-book key", [](const OptionStore& s) { s.Set(InSection(kFullTextPlace, Book()), "5000,10000,abc"); },
         "chapterpattern=" + Gbk("^第.+章") + "\r\n",
         "chapterpattern=" + Gbk("^第.+章") + "\r\nfulltext_place=5000,10000,abc\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ConfigFile file(PreviousBuildConfig());
        const OptionStore store = OptionStore::ForFile(file.path);
        const auto before = ReadAll(store);
        row.write(store);

        std::string expected = PreviousBuildConfig();
        const std::size_t at = expected.find(row.before);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, row.before.size(), row.after);
        EXPECT_EQ(file.Content(), expected);

        auto after = ReadAll(store);
        std::size_t changed = 0;
        for (const auto& [id, value] : before) changed += after[id] != value;
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(LoadBookmarks(store, Book()).size(), 2u);
        EXPECT_EQ(LoadRecentBooks(store).size(), 2u);
    }
}
