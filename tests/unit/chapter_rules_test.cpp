#include "reader/chapter_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <functional>
#include <set>

#include "gbk.h"
#include "reader/book.h"

using namespace txt;

namespace {

// A paragraph long enough that 默认's match runs past 50 bytes when it takes it in.
const std::string kParagraph = "　　他沿着山路走了很久，天色渐渐暗了下来，远处传来几声鸟叫，风吹过树林沙沙作响。\n";

Text Book(const std::string& utf8)
{
    return ApplyLoadingRule(Gbk(utf8.c_str()));
}

std::vector<std::string> Titles(const ChapterList& list)
{
    std::vector<std::string> titles;
    for (const HeadingEntry& e : list.entries) titles.push_back(GbkToUtf8(e.text));
    return titles;
}

// Every chapter cut by places, one after another, gives the whole book: nothing is lost.
void ExpectWholeBook(const Text& book, const ChapterList& list)
{
    ASSERT_TRUE(list.byPlace);
    Text joined;
    for (int k = 0; k < static_cast<int>(list.entries.size()); ++k)
        joined += CutChapterAt(book, list.entries, k).chapterText;
    EXPECT_EQ(joined, book);
}

struct Layout {
    const char* name;
    std::string text;
    std::vector<std::string> chapters;  // what 自动 lists
    const char* rule;                   // the rule it chooses
};

std::string Chapters(std::initializer_list<const char*> headings, const std::string& before = "书名\n作者：某人\n\n")
{
    std::string text = before;
    for (const char* h : headings) text += std::string(h) + "\n" + kParagraph + kParagraph;
    return text;
}

}  // namespace

TEST(ChapterRules, AutoGivesEachLayoutItsChapters)
{
    const std::vector<Layout> layouts = {
        {"heading alone on its line",
         Chapters({"第一章", "第二章", "第三章"}),
         {"第一章", "第二章", "第三章"},
         "chapter"},
        {"a blank inside the title",
         Chapters({"第一章 风起 云涌", "第二章 山雨 欲来", "第三章 尘埃 落定"}),
         {"第一章 风起 云涌", "第二章 山雨 欲来", "第三章 尘埃 落定"},
         "chapter"},
        {"1、", Chapters({"1、初到", "2、再会", "3、离别"}), {"1、初到", "2、再会", "3、离别"}, "numbered"},
        {"1. and 001", Chapters({"1. 初到", "002 再会", "003"}), {"1. 初到", "002 再会", "003"}, "numbered"},
        {"一、",
         Chapters({"一、初到", "二、再会", "十二、离别"}),
         {"一、初到", "二、再会", "十二、离别"},
         "chinese-numbered"},
        {"Chapter N",
         Chapters({"Chapter 1 初到", "Chapter 2 再会", "CHAPTER 3"}),
         {"Chapter 1 初到", "Chapter 2 再会", "CHAPTER 3"},
         "english"},
        {"Part and Episode",
         Chapters({"Part I", "Episode 2：再会", "Section 3"}),
         {"Part I", "Episode 2：再会", "Section 3"},
         "english"},
        {"☆、", Chapters({"☆、初到", "☆、再会", "★ 离别"}), {"☆、初到", "☆、再会", "★ 离别"}, "decorated"},
        {"【第一章】",
         Chapters({"【第一章】初到", "【第二章】再会", "【第三章】离别"}),
         {"【第一章】初到", "【第二章】再会", "【第三章】离别"},
         "decorated"},
        {"〔…〕",
         Chapters({"〔一〕初到", "〔二〕再会", "〔三〕离别"}),
         {"〔一〕初到", "〔二〕再会", "〔三〕离别"},
         "decorated"},
        {"第一部 第一篇 第一话",
         Chapters({"第一部 少年", "第二篇 青年", "第三话 老年"}),
         {"第一部 少年", "第二篇 青年", "第三话 老年"},
         "chapter"},
        {"楔子 … 番外",
         Chapters({"楔子", "第一章 初到", "第二章 再会", "番外 后来"}),
         {"楔子", "第一章 初到", "第二章 再会", "番外 后来"},
         "chapter"},
        {"volumes",
         Chapters({"第一卷 少年", "第一章 初到", "第二章 再会", "卷二 青年", "第三章 离别"}),
         {"第一卷 少年", "第一章 初到", "第二章 再会", "卷二 青年", "第三章 离别"},
         "chapter"},
        {"numerals",
         Chapters({"第１章", "第壹佰贰拾章", "第一百零一章", "第〇二章", "第 两千 章"}),
         {"第１章", "第壹佰贰拾章", "第一百零一章", "第〇二章", "第 两千 章"},
         "chapter"},
        {"indented headings",
         Chapters({"　　第一章 甲", "  第二章：乙", "\t第三章"}),
         {"第一章 甲", "第二章：乙", "第三章"},
         "chapter"},
        // Ordinary sentences that begin like headings are not headings.
        {"false positives",
         Chapters({"第一章 甲", "第一次见面", "第二章 乙", "第六回合", "第一封信寄到了", "第三章 丙", "一个人走了",
                   "1999年的冬天"}),
         {"第一章 甲", "第二章 乙", "第三章 丙"},
         "chapter"},
        // The layout 默认 was made for: it keeps its own list.
        {"classic",
         Chapters({"第一回　甲乙丙丁", "第二回　戊己庚辛", "第三回　壬癸子丑"}),
         {"第一回　甲乙丙丁\r", "第二回　戊己庚辛\r", "第三回　壬癸子丑\r"},
         "default"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const Text book = Book(layout.text);
        const ChapterList list = ScanAuto(book, false);
        EXPECT_EQ(Titles(list), layout.chapters);
        EXPECT_EQ(list.rule, layout.rule);
        if (list.byPlace) ExpectWholeBook(book, list);
    }
}

TEST(ChapterRules, AutoKeepsTheDefaultListAndCuttingWhenItWins)
{
    const Text book = Book(Chapters({"第一回　甲乙丙丁", "第二回　戊己庚辛", "第三回　壬癸子丑"}));
    const ChapterList list = ScanAuto(book, false);
    ASSERT_EQ(list.rule, "default");
    EXPECT_FALSE(list.byPlace);
    std::vector<Text> texts;
    for (const HeadingEntry& e : list.entries) texts.push_back(e.text);
    EXPECT_EQ(texts, ScanHeadings(book));
    // The same choice through the rule 默认 itself.
    const ChapterList plain = ScanWithRule(book, ChapterRules()[0], false);
    EXPECT_FALSE(plain.byPlace);
    EXPECT_EQ(plain.entries.size(), texts.size());
}

TEST(ChapterRules, XiyoujiGivesItsHundredChaptersOnceWithDeduplication)
{
    const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/xiyouji-gbk.txt");
    EXPECT_GT(ScanHeadings(book).size(), 300u);  // the table, the decorated and the plain headings
    const ChapterList list = ScanAuto(book, true);
    ASSERT_EQ(list.entries.size(), 100u);
    EXPECT_EQ(GbkToUtf8(list.entries.front().text), "第一回　灵根育孕源流出　心性修持大道生");
    EXPECT_EQ(GbkToUtf8(list.entries.back().text), "第一百回　径回东土　五圣成真");
    std::set<std::string> distinct;
    for (const HeadingEntry& e : list.entries) distinct.insert(e.text);
    EXPECT_EQ(distinct.size(), 100u);
    // Each chapter shows its own text: chapter 0 holds the book's front matter and 第一回.
    EXPECT_NE(CutChapterAt(book, list.entries, 0).chapterText.find(Gbk("灵根育孕")), Text::npos);
    ExpectWholeBook(book, list);
}

TEST(ChapterRules, DeduplicationDropsATableOfContentsAndATwinBelowItsDecoratedLine)
{
    const Text book =
        Book("目录\n第一章 甲\n第二章 乙\n第三章 丙\n\n" + Chapters({"第一章 甲", "第二章 乙", "第三章 丙"}, ""));
    EXPECT_EQ(Titles(ScanAuto(book, false)).size(), 6u);
    EXPECT_EQ(Titles(ScanAuto(book, true)).size(), 3u);  // 默认's list, each chapter once
    const ChapterList once = ScanWithRule(book, *FindChapterRule("chapter"), true);
    EXPECT_EQ(Titles(once), (std::vector<std::string>{"第一章 甲", "第二章 乙", "第三章 丙"}));
    // The first chapter takes in the table; each other one starts at its own heading.
    EXPECT_EQ(CutChapterAt(book, once.entries, 1).chapterText.rfind(Gbk("第二章 乙\r\n"), 0), 0u);

    const Text twins = Book("书\n【第一章】甲\n\n第一章 甲\n" + kParagraph + "【第二章】乙\n第二章 乙\n" + kParagraph +
                            "【第三章】丙\n" + kParagraph);
    const ChapterList chosen = ScanWithRule(twins, *FindChapterRule("default"), true);
    EXPECT_EQ(chosen.entries.size(), 3u);
    EXPECT_TRUE(chosen.byPlace);
    ExpectWholeBook(twins, chosen);
    // Headings that recur with text between them are different chapters and stay.
    const Text again = Book(Chapters({"第一章 甲", "第一章 甲", "第二章 乙"}));
    EXPECT_EQ(ScanAuto(again, true).entries.size(), 3u);
}

TEST(ChapterRules, EachRuleByNameAndById)
{
    for (const ChapterRule& rule : ChapterRules()) {
        EXPECT_EQ(FindChapterRule(rule.id), &rule);
        EXPECT_EQ(FindChapterRule(rule.name), &rule);
    }
    EXPECT_EQ(FindChapterRule("DEFAULT"), &ChapterRules()[0]);
    EXPECT_EQ(FindChapterRule("nonesuch"), nullptr);
    EXPECT_EQ(FindChapterRule("auto"), nullptr);  // 自动 is a choice, not a rule
    // A choice naming no rule (a hand-edited Config.ini) scans with 默认.
    const Text book = Book(Chapters({"第一回　甲", "第二回　乙"}));
    EXPECT_EQ(ScanWithChoice(book, {"nonesuch", ""}, false).rule, "default");
}

// The line scan skips lines no rule can match; matching each pattern over the whole decoded
// text, multi-line, must find the same heading lines.
TEST(ChapterRules, LineScanFindsWhatThePatternFindsInTheWholeText)
{
    const Text corpus = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/shuihu-gbk.txt");
    std::string extra;
    for (const char* h : {"第１章 甲", "楔子", "番外三", "Chapter 12", "1、甲", "001", "一、甲", "【第一章】甲",
                          "〔一〕乙", "☆、丙", "卷三", "第六回合", "12345 太长的数字"})
        extra += std::string(h) + "\n" + kParagraph;
    const Text book = corpus + Book(extra);
    const std::string utf8 = GbkToUtf8(book);
    for (const ChapterRule& rule : ChapterRules()) {
        if (rule.pattern.empty()) continue;
        SCOPED_TRACE(std::string(rule.id));
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.pattern.data()), rule.pattern.size(),
                                         PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE, &error, &offset, context);
        ASSERT_NE(code, nullptr);
        pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
        std::set<std::size_t> lines;
        std::size_t line = 0;
        std::size_t counted = 0;
        for (std::size_t start = 0; start <= utf8.size();) {
            if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), start, PCRE2_NOTEMPTY, match,
                            nullptr) < 0)
                break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
            for (; counted < ov[0]; ++counted)
                if (utf8[counted] == '\n') ++line;
            lines.insert(line);
            const std::size_t lf = utf8.find('\n', ov[1]);
            start = lf == std::string::npos ? utf8.size() + 1 : lf + 1;
        }
        pcre2_match_data_free(match);
        pcre2_code_free(code);
        pcre2_compile_context_free(context);

        std::set<std::size_t> scanned;
        for (const HeadingEntry& e : ScanWithRule(book, rule, false).entries) scanned.insert(e.line);
        EXPECT_EQ(scanned, lines);
        EXPECT_FALSE(scanned.empty());
    }
}

TEST(ChapterRules, CustomPattern)
{
    const Text book = Book(Chapters({"卷首语", "◎甲", "◎乙 二 三", "◎丙"}));
    const ChapterList list = ScanWithPattern(book, "◎.+", false);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"◎甲", "◎乙 二 三", "◎丙"}));
    EXPECT_EQ(list.rule, "custom");
    ExpectWholeBook(book, list);
    // The title runs from the match to the end of the line.
    EXPECT_EQ(Titles(ScanWithPattern(book, "乙", false)), (std::vector<std::string>{"乙 二 三"}));
}

TEST(ChapterRules, PatternsThatCannotBeUsed)
{
    try {
        CheckPattern("第(.+章");
        FAIL() << "compiled";
    } catch (const ChapterRuleError& e) {
        EXPECT_EQ(e.kind(), ChapterRuleError::Kind::Compile);
        EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos);
        EXPECT_EQ(e.offset(), 5u);  // in characters, behind the pattern
    }
    for (const char* refused : {"", ".*", "^", "x?", ".", "\\S", "[^第]"}) {
        SCOPED_TRACE(refused);
        try {
            CheckPattern(refused);
            FAIL() << "accepted";
        } catch (const ChapterRuleError& e) {
            EXPECT_EQ(e.kind(), ChapterRuleError::Kind::Refused);
        }
    }
    EXPECT_NO_THROW(CheckPattern("^第.+章"));
    // One that takes most lines of this book for headings.
    const Text book = Book(Chapters({"第一章 甲", "第二章 乙"}));
    EXPECT_THROW(ScanWithPattern(book, "[章天]", false), ChapterRuleError);
}

TEST(ChapterRules, CatastrophicPatternEndsAtTheMatchLimit)
{
    const Text book = Book(Chapters({"第一章 甲"}) + std::string(400, 'a') + "!\n" + Chapters({"第二章 乙"}, ""));
    try {
        ScanWithPattern(book, "^(a|aa)+$", false);
        FAIL() << "no limit";
    } catch (const ChapterRuleError& e) {
        EXPECT_EQ(e.kind(), ChapterRuleError::Kind::MatchLimit);
    }
}

TEST(ChapterRules, TextInAnotherEncodingIsReadAsTheReaderShowsIt)
{
    // A UTF-8 book with a character GBK lacks in a title: the rules read the GB18030 text.
    const std::string text = Chapters({"第一章 𠮷野", "第二章 乙", "第三章 丙"});
    std::string bytes = text;
    ConvertToBookBytes(bytes);
    ApplyLoadingRuleInPlace(bytes);
    const ChapterList list = ScanWithRule(bytes, *FindChapterRule("chapter"), false);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"第一章 𠮷野", "第二章 乙", "第三章 丙"}));
}

TEST(ChapterRules, ReadingPlaceFindsTheChapterThatHoldsIt)
{
    const Text book = Book(Chapters({"第一章 风起 云涌", "第二章 山雨 欲来", "第三章 尘埃 落定"}));
    const ChapterList byDefault = ScanWithRule(book, ChapterRules()[0], false);
    const ChapterList byLine = ScanAuto(book, false);
    ASSERT_EQ(byDefault.entries.size(), 3u);
    ASSERT_TRUE(byLine.byPlace);
    ASSERT_EQ(byLine.entries.size(), 3u);
    // 默认's chapter 1 is shown from behind its heading "第二章 山雨 ".
    const std::size_t start = ShownChapterStart(book, byDefault, 1);
    EXPECT_EQ(book.substr(start, 4), Gbk("欲来"));
    EXPECT_EQ(ShownChapterStart(book, byDefault, 0), 0u);
    EXPECT_EQ(ChapterHolding(book, byLine, start + 10), 1);
    EXPECT_EQ(ChapterHolding(book, byDefault, start + 10), 1);
    EXPECT_EQ(ChapterHolding(book, byLine, 0), 0);
    EXPECT_EQ(ChapterHolding(book, byLine, book.size() - 1), 2);
    const std::size_t third = byLine.entries[2].begin;
    EXPECT_EQ(ChapterHolding(book, byLine, third), 2);
    EXPECT_EQ(ChapterHolding(book, byLine, third - 1), 1);
}

// The rules decode blocks of the book into one buffer; that decoding is GbkToUtf8's, for any bytes.
TEST(ChapterRules, DecodingIntoABufferGivesWhatGbkToUtf8Gives)
{
    std::string bytes = Gbk("第一章 甲\n€") + "\x81\x30\x81\x30\x95\x32\x82\x36\x81\n\xFF\x80\x81\x30\x0A\xA1";
    unsigned seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        bytes.push_back(static_cast<char>(seed >> 16));
    }
    std::string buffer = "left over from before";
    for (std::size_t from = 0; from < bytes.size(); from += 97) {
        const std::string_view piece = std::string_view(bytes).substr(from, 301);
        ASSERT_EQ(GbkToUtf8Into(piece, buffer), GbkToUtf8(piece)) << from;
    }
    // Every lead byte with every trail byte, each pair alone and all of them in one text.
    std::string pairs;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(GbkToUtf8Into(pair, buffer), GbkToUtf8(pair)) << lead << ' ' << trail;
            pairs += pair;
        }
    ASSERT_EQ(GbkToUtf8Into(pairs, buffer), GbkToUtf8(pairs));
}

TEST(ChapterRules, ChapterNumbers)
{
    const std::vector<std::pair<std::u32string, long long>> cases = {
        {U"1", 1},       {U"001", 1},        {U"１２", 12},        {U"一", 1},         {U"十", 10},
        {U"十二", 12},   {U"二十", 20},      {U"一百", 100},       {U"一百零一", 101}, {U"一〇一", 101},
        {U"两千", 2000}, {U"壹佰贰拾", 120}, {U"一万零一", 10001}, {U"", -1},          {U"甲", -1}};
    for (const auto& [numeral, value] : cases) EXPECT_EQ(ParseChapterNumber(numeral), value);
}

namespace {

// A book of `n` chapters whose headings `heading(i)` gives, each with its paragraphs and what
// `inside(i)` puts between them.
std::string Made(int n, const std::function<std::string(int)>& heading, const std::function<std::string(int)>& inside,
                 const std::string& before = "书名\n作者：某人\n\n")
{
    std::string text = before;
    for (int i = 1; i <= n; ++i) text += heading(i) + "\n" + kParagraph + inside(i) + kParagraph + inside(i) + kParagraph;
    return text;
}

const char* const kCn[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

std::string Panel(int)
{
    return "【系统面板】\n1、力量：15\n2、敏捷：12\n3、体质：10\n4、精神：9\n";
}

}  // namespace

// Layouts of downloaded books: 自动 with each chapter listed once finds exactly their chapters, and
// each chapter shows the text behind its own heading.
TEST(ChapterRules, AutoGetsEachDownloadedLayout)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> chapters;
        std::vector<std::pair<int, std::string>> starts;  // chapter, how its text begins
    };
    const auto chapter = [](int i) { return std::string("第") + kCn[i] + "章 标题" + kCn[i]; };
    const auto none = [](int) { return std::string(); };
    std::vector<std::string> six;
    for (int i = 1; i <= 6; ++i) six.push_back(chapter(i));
    std::string toc = "目录\n";
    for (int i = 1; i <= 6; ++i) toc += chapter(i) + "\n";
    std::string volumes = "书名\n\n";
    std::vector<std::string> volumeList;
    for (int v = 1; v <= 2; ++v) {
        volumes += std::string("第") + kCn[v] + "卷 卷名" + kCn[v] + "\n";
        volumeList.push_back(std::string("第") + kCn[v] + "卷 卷名" + kCn[v]);
        for (int i = 1; i <= 3; ++i) {
            volumes += chapter(i) + "\n" + kParagraph + kParagraph;
            volumeList.push_back(chapter(i));
        }
    }
    // 正文 alone is no entry; a run 第一部, 第一卷, 第一章 whose 第一章 recurs in the next volume is
    // no table of contents.
    const std::string restart = "书名\n\n正文\n第一部 部名\n" + volumes.substr(std::string("书名\n\n").size());
    std::vector<std::string> restartList = volumeList;
    restartList.insert(restartList.begin(), "第一部 部名");
    std::string halves = "书名\n\n";
    std::vector<std::string> halfList;
    for (int i = 9; i <= 11; ++i)
        for (const char* h : {"（上）", "（下）"}) {
            const std::string line = "第" + std::to_string(i) + "章" + h;
            halves += line + "\n" + kParagraph;
            halfList.push_back(line);
        }
    halves += "第12章「终」\n" + kParagraph + "完本感言\n" + kParagraph;
    halfList.push_back("第12章「终」");
    halfList.push_back("完本感言");
    const std::string longTitle(60, 'x');
    const std::vector<Case> cases = {
        {"a table of contents", Made(6, chapter, none, toc), six, {{1, "第二章 标题二\r\n"}, {5, "第六章 标题六\r\n"}}},
        {"volumes repeating their chapter headings", volumes, volumeList, {{1, "第一章 标题一\r\n"}, {5, "第一章 标题一\r\n"}}},
        {"正文, then volumes restarting their numbers", restart, restartList, {{2, "第一章 标题一\r\n"}, {7, "第二章"}}},
        {"system panels twice a chapter", Made(6, chapter, Panel), six, {{2, "第三章 标题三\r\n"}, {3, "第四章"}}},
        {"scene breaks", Made(6, chapter, [](int) { return std::string("◆◆◆\n"); }), six, {{1, "第二章"}, {4, "第五章"}}},
        {"一、 lists inside the chapters",
         Made(6, chapter, [](int) { return std::string("一、先说甲\n二、再说乙\n三、后说丙\n"); }),
         six,
         {{1, "第二章"}, {4, "第五章"}}},
        {"（上） and 「」 and 完本感言", halves, halfList, {{1, "第9章（下）\r\n"}, {7, "完本感言\r\n"}}},
        {"a bare numeral on its line",
         Made(4, [](int i) { return std::string(kCn[i]); }, none),
         {"一", "二", "三", "四"},
         {{1, "二\r\n"}, {3, "四\r\n"}}},
        {"CHAPTER ONE",
         Made(3, [](int i) { return std::string("CHAPTER ") + (i == 1 ? "ONE" : i == 2 ? "TWO" : "THREE"); }, none),
         {"CHAPTER ONE", "CHAPTER TWO", "CHAPTER THREE"},
         {{1, "CHAPTER TWO\r\n"}, {2, "CHAPTER THREE"}}},
        {"a title over the limit",
         Made(3, [&](int i) { return chapter(i) + " " + longTitle; }, none),
         {chapter(1) + " " + std::string(40, 'x') + "…", chapter(2) + " " + std::string(40, 'x') + "…",
          chapter(3) + " " + std::string(40, 'x') + "…"},
         {{1, chapter(2) + " " + longTitle + "\r\n"}, {2, chapter(3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text book = Book(c.text);
        const ChapterList list = ScanAuto(book, true);
        // 默认 keeps its own list where it finds the same lines: its titles end with their CR.
        std::vector<std::string> titles = Titles(list);
        for (std::string& t : titles)
            if (!t.empty() && t.back() == '\r') t.pop_back();
        EXPECT_EQ(titles, c.chapters) << list.rule;
        ExpectWholeBook(book, list);
        for (const auto& [k, start] : c.starts) {
            ASSERT_LT(k, static_cast<int>(list.entries.size()));
            EXPECT_EQ(GbkToUtf8(CutChapterAt(book, list.entries, k).chapterText).rfind(start, 0), 0u)
                << k << ": " << GbkToUtf8(CutChapterAt(book, list.entries, k).chapterText).substr(0, 40);
        }
    }
}
