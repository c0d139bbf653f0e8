// Reading in the other script: OpenCC's phrase conversion, the positions between the book's text
// and the converted one, characters OpenCC cannot take, missing data, and saving what is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/script_convert.h"
#include "reader/script_settings.h"
#include "settings/profile_file.h"

using namespace txt;

namespace {

std::u16string U(const char* utf8)
{
    return GbkToUtf16(Utf8ToGb18030(utf8));
}

const ScriptConverter& Converter(Script script)
{
    static std::shared_ptr<const ScriptConverter> loaded[6];
    auto& c = loaded[static_cast<int>(script)];
    if (!c) c = ScriptConverter::Load(script);
    return *c;
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() / ("script_convert_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

// Phrases whose character-by-character conversion is wrong.
TEST(ScriptConvert, ConvertsByPhrases)
{
    struct Case {
        Script script;
        const char* from;
        const char* to;
    } cases[] = {
        {Script::Traditional, "头发", "頭髮"},  // not 頭發
        {Script::Traditional, "干净", "乾淨"},  // not 幹淨
        {Script::Traditional, "乾隆", "乾隆"},  // stays
        {Script::Traditional, "皇后", "皇后"},  // not 皇後
        {Script::Traditional, "后来", "後來"},
        {Script::Simplified, "頭髮乾淨，乾隆皇后後來", "头发干净，乾隆皇后后来"},
        {Script::Taiwan, "头发里面", "頭髮裡面"},
        {Script::HongKong, "为什么说", "為什麼説"},
        {Script::Traditional, "为什么说", "爲什麼說"},
        {Script::TaiwanPhrases, "软件", "軟體"},
        {Script::TaiwanPhrases, "吃方便面", "吃泡麵"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Converter(c.script).ConvertText(U(c.from)), U(c.to)) << c.from << " " << ScriptName(c.script);
    }
}

// The piecewise conversion that gives the position map yields exactly OpenCC's own text.
TEST(ScriptConvert, SameTextAsOpenccOnWholeBooks)
{
    for (const char* name : {"hongloumeng-gbk.txt", "xiyouji-gbk.txt"}) {
        const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + name);
        const std::u16string text = GbkToUtf16(book.substr(0, 200000));
        for (Script script :
             {Script::Simplified, Script::Traditional, Script::Taiwan, Script::HongKong, Script::TaiwanPhrases}) {
            const ScriptConverter& converter = Converter(script);
            const std::u16string ours = converter.ConvertText(text);
            const std::string theirs = converter.ConvertUtf8Whole(Utf16ToUtf8(text));
            ASSERT_EQ(Utf16ToUtf8(ours), theirs) << name << " " << ScriptName(script);
        }
    }
}

TEST(ScriptConvert, MapsPositionsAcrossLengthChanges)
{
    // 吃方便面后 -> 吃泡麵後: the three characters of 方便面 are two on screen.
    const ConvertedText c = Converter(Script::TaiwanPhrases).Convert(U("吃方便面后来U盘"));
    ASSERT_EQ(c.text, U("吃泡麵後來隨身碟"));
    struct Pair {
        int source, display;
    } exact[] = {{0, 0}, {1, 1}, {4, 3}, {5, 4}, {6, 5}, {8, 8}};
    for (const Pair& p : exact) {
        EXPECT_EQ(c.map.ToDisplay(p.source), p.display) << p.source;
        EXPECT_EQ(c.map.ToSource(p.display), p.source) << p.display;
    }
    // Inside a phrase of another length: the nearer end.
    EXPECT_EQ(c.map.ToDisplay(2), 1);
    EXPECT_EQ(c.map.ToDisplay(3), 3);
    EXPECT_EQ(c.map.ToSource(6), 6);  // 隨|身碟 from U盘: nearer its start
    EXPECT_EQ(c.map.ToSource(7), 8);
    // A conversion of equal length maps one for one.
    EXPECT_TRUE(Converter(Script::Traditional).Convert(U("头发干净，后来")).map.IsIdentity());
}

TEST(ScriptConvert, KeepsWhatOpenccCannotTake)
{
    const std::u16string replacement = u"\uFFFD";
    const std::u16string privateUse = u"\uE000";
    const std::u16string loneSurrogate = u"\xD800";
    const std::u16string nul(1, u'\0');
    for (const std::u16string& odd : {replacement, privateUse, loneSurrogate, nul, std::u16string(u"\U000F0001")}) {
        const std::u16string text = U("头发") + odd + U("干净") + u"\r\n" + U("后来");
        const ConvertedText c = Converter(Script::Traditional).Convert(text);
        EXPECT_EQ(c.text, U("頭髮") + odd + U("乾淨") + u"\r\n" + U("後來"));
        EXPECT_TRUE(c.map.IsIdentity());
    }
    EXPECT_EQ(Converter(Script::Traditional).ConvertText(u""), u"");
}

TEST(ScriptConvert, MissingOrDamagedDataIsAnErrorWithTheReason)
{
    TempFolder folder;
    try {
        ScriptConverter::Load(Script::Traditional, folder.path.string());
        FAIL() << "loaded from an empty folder";
    } catch (const ScriptDataError& e) {
        EXPECT_NE(std::string(e.what()).find((folder.path / "s2t.json").string()), std::string::npos) << e.what();
    }
    std::ofstream(folder.path / "t2s.json") << "{ \"name\": broken";
    EXPECT_THROW(ScriptConverter::Load(Script::Simplified, folder.path.string()), ScriptDataError);
    std::ofstream(folder.path / "s2hk.json")
        << R"({"name":"x","segmentation":{"type":"mmseg","dict":{"type":"ocd2","file":"Nowhere.ocd2"}},
              "conversion_chain":[{"dict":{"type":"ocd2","file":"Nowhere.ocd2"}}]})";
    EXPECT_THROW(ScriptConverter::Load(Script::HongKong, folder.path.string()), ScriptDataError);
}

TEST(ScriptConvert, NamesRoundTripAndOthersAreNone)
{
    for (Script s : {Script::Original, Script::Simplified, Script::Traditional, Script::Taiwan, Script::HongKong,
                     Script::TaiwanPhrases})
        EXPECT_EQ(ScriptFromName(ScriptName(s)), s);
    for (const char* bad : {"", "S2T", "s2t ", "tw2s", "1"}) EXPECT_FALSE(ScriptFromName(bad)) << bad;
}

TEST(ScriptConvert, SavesInTheBooksEncodingWhereEveryCharacterFits)
{
    bool fallback = true;
    // A Big5 book shown in traditional characters: Big5 as it was.
    const std::u16string traditional = U("頭髮乾淨\r\n");
    EXPECT_EQ(EncodeConvertedForSaving(traditional, {TextEncoding::Kind::Big5, false}, &fallback),
              Gb18030ToBig5(Utf16ToGb18030(traditional)));
    EXPECT_FALSE(fallback);
    // ...and in simplified ones, which Big5 lacks: GB18030.
    const std::u16string simplified = U("头发干净\r\n");
    EXPECT_EQ(EncodeConvertedForSaving(simplified, {TextEncoding::Kind::Big5, false}, &fallback),
              Utf16ToGb18030(simplified));
    EXPECT_TRUE(fallback);
    // A GBK book keeps GBK bytes for what GBK holds; UTF-8 stays UTF-8 with its mark.
    EXPECT_EQ(EncodeConvertedForSaving(traditional, {TextEncoding::Kind::Gbk, false}, &fallback),
              Utf16ToGbk(traditional));
    EXPECT_FALSE(fallback);
    EXPECT_EQ(EncodeConvertedForSaving(traditional, {TextEncoding::Kind::Utf8, true}),
              "\xEF\xBB\xBF" + Utf16ToUtf8(traditional));
}

TEST(PositionMap, InsertionAtTheStartIsSkippedOnScreen)
{
    // Two units shown before a paragraph's text (an indent): the caret at the text's start stands
    // behind them, and a click on them goes to the start.
    PositionMap map;
    map.AddStretch(0, 0, 0, 2);
    EXPECT_EQ(map.ToDisplay(0), 2);
    EXPECT_EQ(map.ToDisplay(5), 7);
    EXPECT_EQ(map.ToSource(0), 0);
    EXPECT_EQ(map.ToSource(1), 0);
    EXPECT_EQ(map.ToSource(2), 0);
    EXPECT_EQ(map.ToSource(7), 5);
}

// The choice per book, the default for the others, and what a damaged value means.
TEST(ScriptSettings, PerBookChoiceOverDefault)
{
    TempFolder folder;
    const std::string config = (folder.path / "Config.ini").string();
    const OptionStore store = OptionStore::ForFile(config);
    const std::string book = Utf8ToGb18030("头发");
    EXPECT_EQ(BookScript(store, book), Script::Original);  // nothing stored
    SetDefaultScript(store, Script::HongKong);
    EXPECT_EQ(BookScript(store, book), Script::HongKong);
    SetBookScript(store, book, Script::Simplified);
    EXPECT_EQ(BookScript(store, book), Script::Simplified);
    EXPECT_EQ(BookScript(store, "other"), Script::HongKong);
    SetBookScript(store, "other", Script::Original);  // 原文 chosen is a choice too
    EXPECT_EQ(BookScript(store, "other"), Script::Original);
    SetBookScript(store, "", Script::Taiwan);  // a book named ".txt"
    EXPECT_EQ(BookScript(store, ""), Script::Taiwan);
    EXPECT_EQ(BookScript(store, book), Script::Simplified);
    for (const char* damaged : {"s2x", "2", "繁體"}) {
        WriteProfileString(config, kScriptBooksSection, book, Utf8ToGb18030(damaged));
        EXPECT_EQ(BookScript(store, book), Script::Original) << damaged;
    }
    WriteProfileString(config, kScriptSettingsSection, "default", "nonsense");
    EXPECT_EQ(DefaultScript(store), Script::Original);
    EXPECT_EQ(BookScript(store, "third"), Script::Original);
}
