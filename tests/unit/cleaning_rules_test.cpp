// Replace rules: the built-in rules on real ad lines and watermarks, positions through a rule
// that changes length, the pipeline with the script, bad patterns, Legado's JSON.
#include <gtest/gtest.h>

#include <chrono>

#include "cleaning/builtin_rules.h"
#include "cleaning/replace_rules.h"
#include "cleaning/rules_json.h"
#include "cleaning/unicode_text.h"
#include "reader/script_convert.h"

using namespace txt;

namespace {

std::u16string U(const char* utf8)
{
    return Utf8ToUtf16(utf8);
}

std::string S(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}

std::vector<ReplaceRule> AllBuiltinOn()
{
    std::vector<ReplaceRule> rules = BuiltinRules();
    for (ReplaceRule& r : rules) r.enabled = true;
    return rules;
}

ReplaceRule Plain(const char* pattern, const char* replacement = "")
{
    ReplaceRule r;
    r.name = pattern;
    r.pattern = pattern;
    r.replacement = replacement;
    return r;
}

ReplaceRule Regex(const char* pattern, const char* replacement = "")
{
    ReplaceRule r = Plain(pattern, replacement);
    r.isRegex = true;
    return r;
}

}  // namespace

TEST(BuiltinRules, AdLinesAndWatermarksGoProseStays)
{
    const auto rules = CompiledRules::Compile(AllBuiltinOn(), "某书", RuleTarget::Text);
    ASSERT_EQ(rules->Count(), static_cast<int>(BuiltinRules().size()));  // every one of them usable
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        // Ad lines go whole.
        {"本章完", ""},
        {"　　（本章完）", ""},
        {"求月票！求推荐票！", ""},
        {"　　新书上传，求收藏，求推荐票，拜谢！", ""},
        {"最新章节第一时间更新", ""},
        {"　　手机用户请访问m.xxbiquge.com阅读", ""},
        {"手机阅读请访问 wap.qidian.cc", ""},
        {"更多TXT电子书下载,请访问：www.rain8.com", ""},
        {"　　PS：今天三更……", ""},
        {"ps:感谢书友的打赏", ""},
        {"☆☆☆☆☆☆☆☆", ""},
        {"　　＊＊＊", ""},
        {"=================", ""},
        // Watermarks and addresses inside a sentence: only they go.
        {"　　他推开门（本章未完，请翻页）走了进去。", "　　他推开门走了进去。"},
        {"　　天才一秒记住【笔趣阁】，萧炎抬起头来。", "　　萧炎抬起头来。"},
        {"　　他说完，www.biquge.la转身就走。", "　　他说完，转身就走。"},
        {"　　请访问http://www.xxx.com/book/1.html看最新章", "　　请访问看最新章"},
        {"　　故事写完了。（本章完）", "　　故事写完了。"},
        // A story line with an ad after it keeps its words.
        {"　　萧炎抬起头来，看着天空。手机用户请访问m.xxbiquge.com阅读", "　　萧炎抬起头来，看着天空。"},
        // A sentence holding a watermark keeps its words: the line rules see it cleaned.
        {"　　他笑了【最新章节 www.biquge.la】，萧炎却没有笑。", "　　他笑了，萧炎却没有笑。"},
        // The story stays as it is.
        {"　　这一章完全是他的错。", "　　这一章完全是他的错。"},
        {"　　……", "　　……"},
        {"　　——", "　　——"},
        {"　　“求求你，”她说，“推荐我去吧。”", "　　“求求你，”她说，“推荐我去吧。”"},
        {"　　他打开手机，阅读了那条消息。", "　　他打开手机，阅读了那条消息。"},
        {"　　In the PS section of his letter, Mr. Li wrote 3.5 pages.",
         "　　In the PS section of his letter, Mr. Li wrote 3.5 pages."},
        {"第一章　风起", "第一章　风起"},
        {"　　☆ 是一颗星。", "　　☆ 是一颗星。"},
    };
    for (const auto& c : cases) EXPECT_EQ(S(rules->Apply(U(c.line))), c.shown) << c.line;
}

TEST(BuiltinRules, OffByDefaultAndEachOnItsOwn)
{
    EXPECT_TRUE(CompiledRules::Compile(BuiltinRules(), "", RuleTarget::Text)->Empty());
    std::vector<ReplaceRule> rules = BuiltinRules();
    for (ReplaceRule& r : rules) r.enabled = r.builtin == "decoration";
    const auto one = CompiledRules::Compile(rules, "", RuleTarget::Text);
    EXPECT_EQ(S(one->Apply(U("☆☆☆☆"))), "");
    EXPECT_EQ(S(one->Apply(U("本章完"))), "本章完");
}

// A rule that makes a text longer and one that makes it shorter, in the middle of a paragraph:
// every character that stays maps to its own place in the book and back.
TEST(ReplaceRules, PositionsThroughLengthChangingRules)
{
    std::vector<ReplaceRule> list{Plain("【笔趣阁 www.biquge.la】"), Regex("萧(炎)", "萧大侠$1")};
    const auto rules = CompiledRules::Compile(list, "", RuleTarget::Text);
    const std::u16string book = U("　　他笑了【笔趣阁 www.biquge.la】，萧炎却没有笑。");
    PositionMap map;
    const std::u16string shown = rules->Apply(book, map);
    EXPECT_EQ(S(shown), "　　他笑了，萧大侠炎却没有笑。");
    const std::size_t removedFrom = book.find(u'【'), removedTo = book.find(u'】') + 1;
    const std::size_t xiao = book.find(u'萧');
    for (std::size_t i = 0; i < book.size(); ++i) {
        if (i >= removedFrom && i < removedTo) continue;
        if (i == xiao || i == xiao + 1) continue;  // the replaced match: its ends map, not its inside
        const int d = map.ToDisplay(static_cast<int>(i));
        ASSERT_LT(d, static_cast<int>(shown.size()));
        EXPECT_EQ(shown[static_cast<std::size_t>(d)], book[i]) << i;
        EXPECT_EQ(map.ToSource(d), static_cast<int>(i)) << i;
    }
    // The removed stretch: a caret inside it shows at the place it was; the place after it is
    // the comma's own.
    EXPECT_EQ(map.ToDisplay(static_cast<int>(removedFrom)), static_cast<int>(shown.find(u'，')));
    EXPECT_EQ(map.ToDisplay(static_cast<int>(removedTo)), static_cast<int>(shown.find(u'，')));
    // A hit found in the shown text ("大侠炎") is the book's 萧炎.
    const int hit = static_cast<int>(shown.find(U("萧大侠炎")));
    EXPECT_EQ(map.ToSource(hit), static_cast<int>(xiao));
    EXPECT_EQ(map.ToSource(hit + 4), static_cast<int>(xiao + 2));
}

TEST(ReplaceRules, OrderScopeAndTarget)
{
    std::vector<ReplaceRule> list{Plain("甲", "乙"), Plain("乙", "丙")};
    EXPECT_EQ(S(CompiledRules::Compile(list, "", RuleTarget::Text)->Apply(U("甲"))), "丙");  // in their order
    list[1].scope = "斗破,完美世界";
    EXPECT_EQ(S(CompiledRules::Compile(list, "凡人修仙传", RuleTarget::Text)->Apply(U("甲"))), "乙");
    EXPECT_EQ(S(CompiledRules::Compile(list, "完美世界(精校版)", RuleTarget::Text)->Apply(U("甲"))), "丙");
    list[1].excludeScope = "精校";
    EXPECT_EQ(S(CompiledRules::Compile(list, "完美世界(精校版)", RuleTarget::Text)->Apply(U("甲"))), "乙");
    list[0].onTitles = true;
    list[0].onText = false;
    EXPECT_EQ(S(CompiledRules::Compile(list, "", RuleTarget::Text)->Apply(U("甲"))), "甲");
    EXPECT_EQ(S(CompiledRules::Compile(list, "", RuleTarget::Titles)->Apply(U("甲"))), "乙");
    list[0].enabled = false;
    EXPECT_TRUE(CompiledRules::Compile(list, "", RuleTarget::Titles)->Empty());
}

// Rules, then the script: each character still maps to the book's own place.
TEST(ReplaceRules, ComposedWithTheScript)
{
    const auto rules = CompiledRules::Compile({Plain("（最新章节）"), Plain("云云", "等等等")}, "", RuleTarget::Text);
    const auto script = ScriptConverter::Load(Script::TaiwanPhrases);
    const std::u16string book = U("他用鼠标（最新章节）打开软件，云云。头发");
    PositionMap first;
    const std::u16string clean = rules->Apply(book, first);
    ConvertedText converted = script->Convert(clean);
    const PositionMap map = PositionMap::Compose(first, converted.map);
    const std::u16string& shown = converted.text;
    EXPECT_EQ(S(shown), "他用滑鼠開啟軟體，等等等。頭髮");
    // Characters outside what changed length map one to one, both ways.
    for (const char* c : {"他", "用", "，", "。"}) {
        const int source = static_cast<int>(book.find(U(c)));
        const int d = map.ToDisplay(source);
        EXPECT_EQ(S(script->ConvertText(book.substr(static_cast<std::size_t>(source), 1))),
                  S(shown.substr(static_cast<std::size_t>(d), 1)))
            << c;
        EXPECT_EQ(map.ToSource(d), source) << c;
    }
    // The end of the removed watermark and the start of 云云 land where they are shown.
    EXPECT_EQ(map.ToDisplay(static_cast<int>(book.find(u'）')) + 1), static_cast<int>(shown.find(u'開')));
    EXPECT_EQ(map.ToSource(static_cast<int>(shown.find(u'等'))), static_cast<int>(book.find(u'云')));
    EXPECT_EQ(map.ToSource(static_cast<int>(shown.find(u'。'))), static_cast<int>(book.find(u'。')));
}

TEST(ReplaceRules, BadPatternsRefusedWithTheReason)
{
    const struct {
        ReplaceRule rule;
        const char* reason;  // a part of it
    } cases[] = {
        {Regex("(未闭合"), "表达式有误"},   {Regex("a*"), "空文本"},         {Regex("^"), "空文本"},
        {Regex("(a+)+$"), "回溯"},          {Regex("(中|中中)+$"), "回溯"},  {Regex(".+"), "大部分正文"},
        {Regex("[\\s\\S]+"), "大部分正文"}, {Plain(""), "没有要替换的内容"},
    };
    for (const auto& c : cases) {
        std::vector<RefusedRule> refused;
        const auto rules = CompiledRules::Compile({c.rule}, "", RuleTarget::Text, &refused);
        EXPECT_TRUE(rules->Empty()) << c.rule.pattern;
        ASSERT_EQ(refused.size(), 1u) << c.rule.pattern;
        EXPECT_NE(refused[0].reason.find(c.reason), std::string::npos) << c.rule.pattern << ": " << refused[0].reason;
        EXPECT_EQ(RuleProblem(c.rule), refused[0].reason);
    }
}

// A pattern that runs away only on a long line of the book gives up there: that paragraph is
// shown without the rule, quickly, and the rule says so.
TEST(ReplaceRules, RunawayOnALongLineIsBounded)
{
    const auto rules =
        CompiledRules::Compile({Regex("\\p{Han}*\\p{Han}*\\d"), Plain("坏", "好")}, "", RuleTarget::Text);
    ASSERT_EQ(rules->Count(), 2);
    const std::u16string line = std::u16string(3000, u'字') + U("坏");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rules->Apply(line), std::u16string(3000, u'字') + U("好"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(rules->OverLimit().size(), 1u);
}

TEST(RulesJson, LegadoExportImportsWithOneBadRuleRefused)
{
    // As Legado (阅读) exports its replace rules: its own fields, ids and all.
    const char* json = R"([
  {"id":1699999999001,"name":"去广告","group":"净化","pattern":"求(月|推荐)票[！!]*","replacement":"",
   "scope":"","scopeTitle":false,"scopeContent":true,"excludeScope":"","isEnabled":true,"isRegex":true,
   "timeoutMillisecond":3000,"order":2},
  {"id":1699999999002,"name":"坏规则","pattern":"(未闭合","replacement":"","isRegex":true,"order":1},
  {"id":1699999999003,"name":"改名","group":"","pattern":"萧炎","replacement":"萧大侠","scope":"斗破苍穹",
   "scopeTitle":true,"scopeContent":true,"isEnabled":false,"isRegex":false,"order":0},
  {"id":1699999999004,"name":"无内容","replacement":"x"},
  "not a rule"
])";
    const RulesImport got = ParseRulesJson(json);
    ASSERT_EQ(got.rules.size(), 2u);
    EXPECT_EQ(got.rules[0].name, "改名");  // by order
    EXPECT_FALSE(got.rules[0].isRegex);
    EXPECT_FALSE(got.rules[0].enabled);
    EXPECT_TRUE(got.rules[0].onTitles);
    EXPECT_EQ(got.rules[0].scope, "斗破苍穹");
    EXPECT_EQ(got.rules[1].name, "去广告");
    EXPECT_EQ(got.rules[1].group, "净化");
    EXPECT_EQ(got.rules[1].timeoutMs, 3000);
    EXPECT_TRUE(got.rules[1].onText && !got.rules[1].onTitles && got.rules[1].isRegex && got.rules[1].enabled);
    ASSERT_EQ(got.refused.size(), 3u);
    EXPECT_EQ(got.refused[0].name, "坏规则");
    EXPECT_NE(got.refused[0].reason.find("表达式有误"), std::string::npos);
    EXPECT_EQ(got.refused[1].name, "无内容");
    EXPECT_EQ(got.refused[2].name, "第 5 条");
    // The good rule works as imported.
    EXPECT_EQ(S(CompiledRules::Compile(got.rules, "", RuleTarget::Text)->Apply(U("好！求月票！！"))), "好！");

    // Exported and read back: the same rules.
    const RulesImport again = ParseRulesJson(RulesToJson(got.rules));
    EXPECT_TRUE(again.refused.empty());
    EXPECT_EQ(again.rules, got.rules);
}

TEST(RulesJson, DamagedFilesAndStoredLines)
{
    EXPECT_EQ(ParseRulesJson("[{\"pattern\": \"a\"").refused.size(), 1u);
    EXPECT_TRUE(ParseRulesJson("[{\"pattern\": \"a\"").rules.empty());
    const RulesImport single = ParseRulesJson(R"({"name":"一条","pattern":"x","isRegex":false})");
    ASSERT_EQ(single.rules.size(), 1u);
    const RulesImport typed = ParseRulesJson(R"([{"name":"错","pattern":"x","isRegex":"maybe"},{"pattern":"y"}])");
    EXPECT_EQ(typed.rules.size(), 1u);
    ASSERT_EQ(typed.refused.size(), 1u);
    EXPECT_EQ(typed.refused[0].name, "错");

    ReplaceRule rule = Plain("最新章节：", "");
    rule.scope = "凡人";
    rule.builtin = "";
    const std::string line = RuleToLine(rule);
    for (const char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80);  // ASCII for the INI file
    EXPECT_EQ(line.find('\n'), std::string::npos);
    ReplaceRule back;
    ASSERT_TRUE(RuleFromLine(line, back));
    EXPECT_EQ(back, rule);
    EXPECT_FALSE(RuleFromLine("{\"name\":\"x\"", back));
    EXPECT_FALSE(RuleFromLine("{\"name\":\"x\"}", back));  // no pattern
}
