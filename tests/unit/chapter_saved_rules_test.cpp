// One's own chapter rules kept under a name: the JSON we export reads back, Legado's
// txtTocRule.json imports with each bad rule refused and named, Config.ini entries that are
// damaged are skipped alone, and the bounds hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chapters/saved_rules.h"
#include "settings/option_table.h"
#include "settings/profile_file.h"

using namespace txt;

namespace {

struct ConfigFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("saved-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path;
    explicit ConfigFile(const std::string& content)
    {
        std::filesystem::create_directories(dir);
        path = (dir / "Config.ini").string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ConfigFile() { std::filesystem::remove_all(dir); }
};

std::string Reasons(const ChapterRulesImport& imported)
{
    std::string out;
    for (const RefusedChapterRule& r : imported.refused) out += r.name + ": " + r.reason + "\n";
    return out;
}

}  // namespace

TEST(SavedChapterRules, OurExportReadsBackAsItWas)
{
    const std::vector<SavedChapterRule> rules = {
        {"卷与章", "^\\s*第[0-9一二三四五六七八九十百千]+[章卷]"},
        {"星号", "^◎.+"},
        {"引号\"与\\反斜杠", "^Chapter \\d+$"},
    };
    const ChapterRulesImport back = ParseChapterRulesJson(ChapterRulesToJson(rules));
    EXPECT_EQ(back.rules, rules) << Reasons(back);
    EXPECT_TRUE(back.refused.empty());
}

TEST(SavedChapterRules, LegadoFileImportsTheGoodRulesAndNamesEachBadOne)
{
    // As Legado exports it: Java patterns, ordered by serialNumber, some disabled.
    const std::string legado = R"json([
      {"id":-2,"enable":true,"name":"目录(去空白)","rule":"(?<=[　\\s])(?:序章|楔子|正文(?!完|结)|终章|后记|尾声|番外|第\\s{0,4}[\\d〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]+?\\s{0,4}(?:章|节(?!课)|卷|集(?![合和])|部(?![分赛游])|篇(?!张))).{0,30}$","example":"第一章 假装第一章前面有空白但我不要","serialNumber":2},
      {"enable":true,"name":"坏的","rule":"^第(\\d+章","serialNumber":1},
      {"enable":true,"name":"回溯","rule":"^(.+)+章$","serialNumber":3},
      {"enable":false,"name":"Unicode","rule":"^第[\\u4e00-\\u9fa5\\d]{1,9}章.*","serialNumber":0},
      {"enable":true,"name":"交集","rule":"^[a-z&&[^b]]+$","serialNumber":4},
      {"enable":true,"name":"Java 类","rule":"^\\p{javaLowerCase}+$","serialNumber":5},
      {"enable":true,"name":"汉字","rule":"^\\p{IsHan}{1,4}篇$","serialNumber":6}
    ])json";
    const ChapterRulesImport imported = ParseChapterRulesJson(legado);
    ASSERT_EQ(imported.rules.size(), 3u) << Reasons(imported);
    EXPECT_EQ(imported.rules[0].name, "Unicode");  // serialNumber order
    EXPECT_EQ(imported.rules[0].pattern, "^第[\\x{4e00}-\\x{9fa5}\\d]{1,9}章.*");
    EXPECT_EQ(imported.rules[1].name, "目录(去空白)");
    EXPECT_EQ(imported.rules[2].pattern, "^\\p{Han}{1,4}篇$");
    ASSERT_EQ(imported.refused.size(), 4u) << Reasons(imported);
    EXPECT_EQ(imported.refused[0].name, "坏的");
    EXPECT_NE(imported.refused[0].reason.find("规则有误"), std::string::npos) << imported.refused[0].reason;
    EXPECT_EQ(imported.refused[1].name, "回溯");
    EXPECT_NE(imported.refused[1].reason.find("回溯"), std::string::npos) << imported.refused[1].reason;
    EXPECT_EQ(imported.refused[2].name, "交集");
    EXPECT_NE(imported.refused[2].reason.find("&&"), std::string::npos);
    EXPECT_EQ(imported.refused[3].name, "Java 类");
}

TEST(SavedChapterRules, BadFilesAndBoundsAreRefusedWithAMessage)
{
    const struct {
        std::string json;
        std::size_t taken;
        const char* reason;  // part of the first refusal
    } cases[] = {
        {"not json {", 0, "不是有效的 JSON"},
        {"42", 0, "没有规则"},
        {std::string(kMaxChapterRulesFileBytes + 1, ' '), 0, "文件过大"},
        {R"([{"name":"长","rule":")" + std::string(1024 * 1024 - 64, 'x') + R"("}])", 0, "规则过长"},
        {R"([{"name":"空","rule":""}, 7, {"name":"句","rule":".*"}])", 0, "规则为空"},
        {R"({"name":"一条","rule":"^第\\d+章"})", 1, nullptr},
    };
    for (const auto& c : cases) {
        const ChapterRulesImport imported = ParseChapterRulesJson(c.json);
        EXPECT_EQ(imported.rules.size(), c.taken) << c.json.substr(0, 60);
        if (c.reason) {
            ASSERT_FALSE(imported.refused.empty()) << c.json.substr(0, 60);
            EXPECT_NE(imported.refused.front().reason.find(c.reason), std::string::npos)
                << imported.refused.front().reason;
        }
    }
    // A thousand rules: the first 200 are taken, each other one is named as past the limit.
    std::string many = "[";
    for (int i = 0; i < 1000; ++i)
        many += (i ? "," : "") + std::string(R"({"name":"r)") + std::to_string(i) + R"(","rule":"^第)" +
                std::to_string(i) + R"(章"})";
    many += "]";
    const ChapterRulesImport imported = ParseChapterRulesJson(many);
    EXPECT_EQ(imported.rules.size(), kMaxSavedChapterRules);
    EXPECT_EQ(imported.refused.size(), 1000 - kMaxSavedChapterRules);
    EXPECT_EQ(imported.rules.back().name, "r199");
}

TEST(SavedChapterRules, ADamagedEntryInConfigIniIsSkippedAndTheOthersLoad)
{
    ConfigFile file(
        "[chapter_rules]\r\ncount=4\r\n"
        "1={\"name\":\"\\u5377\",\"pattern\":\"^\\u7b2c.+\\u5377\"}\r\n"
        "2={\"name\":\"broken\",\"pattern\":\r\n"
        "3={\"name\":\"bad\",\"pattern\":\"^(x\"}\r\n"
        "4={\"name\":\"ok\",\"pattern\":\"^Chapter \\\\d+\"}\r\n");
    const OptionStore store = OptionStore::ForFile(file.path);
    const StoredChapterRules stored = LoadSavedChapterRules(store);
    ASSERT_EQ(stored.rules.size(), 2u);
    EXPECT_EQ(stored.rules[0], (SavedChapterRule{"卷", "^第.+卷"}));
    EXPECT_EQ(stored.rules[1], (SavedChapterRule{"ok", "^Chapter \\d+"}));
    EXPECT_EQ(stored.damaged, (std::vector<std::string>{"第 2 条", "第 3 条"}));

    // Saved again shorter, the list reads back as it is, and other sections stay.
    store.Set(InSection(kBookPatternOption, "书"), "^x");
    SaveSavedChapterRules(store, {stored.rules[1]});
    const StoredChapterRules again = LoadSavedChapterRules(store);
    EXPECT_EQ(again.rules, std::vector<SavedChapterRule>{stored.rules[1]});
    EXPECT_TRUE(again.damaged.empty());
    EXPECT_EQ(store.Get(InSection(kBookPatternOption, "书")), "^x");
}

TEST(SavedChapterRules, ImportedRulesReplaceTheSameNameAndStopAtTheLimit)
{
    std::vector<SavedChapterRule> saved = {{"a", "^A\\d+"}};
    for (int i = 1; i < static_cast<int>(kMaxSavedChapterRules) - 1; ++i)
        saved.push_back({"n" + std::to_string(i), "^N" + std::to_string(i) + "$"});
    ChapterRulesImport imported;
    imported.rules = {{"a", "^B\\d+"}, {"new1", "^C\\d+"}, {"new2", "^D\\d+"}};
    MergeChapterRules(saved, imported);
    EXPECT_EQ(saved.size(), kMaxSavedChapterRules);
    EXPECT_EQ(saved.front().pattern, "^B\\d+");
    EXPECT_EQ(saved.back().name, "new1");
    ASSERT_EQ(imported.refused.size(), 1u);
    EXPECT_EQ(imported.refused[0].name, "new2");
    EXPECT_EQ(imported.rules.size(), 2u);
}
