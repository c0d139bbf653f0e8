// Which encoding a book is in, and how each one reaches the loading rule and goes back on save.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gbk.h"
#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/encoding.h"

using namespace txt;
using Kind = TextEncoding::Kind;

namespace {

// The system's converter, independent of the reader's own tables: it makes the twins.
std::string Convert(const std::string& bytes, const char* from, const char* to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* w = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &w, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error(std::string("iconv ") + from + " to " + to);
    out.resize(out.size() - outLeft);
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        static int counter = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("txt-encoding-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".txt"))
                    .string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

BookFile Open(const std::string& bytes)
{
    TempFile file(bytes);
    return ReadBookFile(file.Path());
}

// A small traditional-Chinese novel with 第…回 headings, all of it both in GBK and in Big5.
const char* kTraditional =
    "三國演義（節選）\r\n\r\n"
    "第一回　宴桃園豪傑三結義　斬黃巾英雄首立功\r\n"
    "　　滾滾長江東逝水，浪花淘盡英雄。是非成敗轉頭空。青山依舊在，幾度夕陽紅。白髮漁樵江渚上，"
    "慣看秋月春風。一壺濁酒喜相逢。古今多少事，都付笑談中。\r\n"
    "　　話說天下大勢，分久必合，合久必分。周末七國分爭，並入於秦。及秦滅之後，楚、漢分爭，又並入於漢。"
    "漢朝自高祖斬白蛇而起義，一統天下，後來光武中興，傳至獻帝，遂分為三國。\r\n\r\n"
    "第二回　張翼德怒鞭督郵　何國舅謀誅宦豎\r\n"
    "　　且說董卓字仲穎，隴西臨洮人也，官拜河東太守，自來驕傲。當日怠慢了玄德，張飛性發，便欲殺之。"
    "玄德與關公急止之曰：「他是朝廷命官，豈可擅殺？」\r\n\r\n"
    "第三回　議溫明董卓叱丁原　饋金珠李肅說呂布\r\n"
    "　　且說曹操當日對何進曰：「宦官之禍，古今皆有；但世主不當假之權寵，使至於此。若欲治罪，當除元惡，"
    "但付一獄吏足矣，何必紛紛召外兵乎？欲盡誅之，事必宣露。吾料其必敗也。」\r\n";

}  // namespace

TEST(Encoding, DetectionDecidesByMarkThenUtf8ThenTheDetector)
{
    const std::string farUtf8 = std::string(3u << 20, 'a') + "\n第一章 风起\n";
    const std::string traditionalBig5 = Convert(kTraditional, "UTF-8", "BIG5");
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + Gbk("第一章"), {Kind::Utf8, true}},
        {"UTF-16LE mark", "\xFF\xFE" + Gbk("第一章"), {Kind::Utf16Le, true}},
        {"UTF-16BE mark", "\xFE\xFF" + Gbk("第一章"), {Kind::Utf16Be, true}},
        {"UTF-8", "第一章 风起\n正文", {Kind::Utf8, false}},
        {"UTF-8, first non-ASCII byte 3 MB in", farUtf8, {Kind::Utf8, false}},
        {"UTF-8 cut off inside its last character", std::string("第一章\n") + "\xE6\x96", {Kind::Utf8, false}},
        {"ASCII only", "Chapter 1\nplain\n", {Kind::Gbk, false}},
        {"empty", "", {Kind::Gbk, false}},
        {"overlong UTF-8 is no UTF-8", "abc\xC0\xAF", {Kind::Gbk, false}},
        {"UTF-8 surrogate is no UTF-8", "abc\xED\xA0\x80", {Kind::Gbk, false}},
        {"GBK of one line", Gbk("第一章 风起云涌\n"), {Kind::Gbk, false}},
        {"GBK of two characters", Gbk("你好"), {Kind::Gbk, false}},
        {"GBK with 0x80, 0xFF, a NUL, a lone lead byte at the end",
         Gbk("第一章 风起\n") + "\x80" + Gbk("正文") + "\xFF" + Gbk("内容") + std::string(1, '\0') + Gbk("尾") + "\xB5",
         {Kind::Gbk, false}},
        {"GBK, traditional characters", Gbk(kTraditional), {Kind::Gbk, false}},
        {"Big5", traditionalBig5, {Kind::Big5, false}},
        {"GB18030 four-byte sequence", Gbk("第一章 ") + "\x95\x34\xB2\x35\n", {Kind::Gb18030, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodingName(DetectEncoding(c.bytes)), EncodingName(c.expected)) << c.name;
}

TEST(Encoding, RealBooksStayGbk)
{
    for (const char* name : {"sanguo-gbk.txt", "shuihu-gbk.txt", "hongloumeng-gbk.txt", "xiyouji-gbk.txt"}) {
        const std::string path = std::string(TXT_CORPUS_DIR) + "/" + name;
        const std::string bytes = ReadAll(path);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(DetectEncoding(bytes).kind, Kind::Gbk) << name;
        // Byte for byte what the loading rule alone makes of the file.
        EXPECT_EQ(ReadBookFile(path).text, ApplyLoadingRule(bytes)) << name;
    }
}

// Every encoding of every real book gives the very text of the GBK original: the same list,
// the same chapters.
TEST(Encoding, EveryEncodingOfTheRealBooksReadsAsTheGbkOriginal)
{
    struct Twin {
        const char* iconvName;
        const char* mark;
        TextEncoding expected;
    };
    const Twin twins[] = {
        {"UTF-8", "", {Kind::Utf8, false}},
        {"UTF-8", "\xEF\xBB\xBF", {Kind::Utf8, true}},
        {"UTF-16LE", "\xFF\xFE", {Kind::Utf16Le, true}},
        {"UTF-16BE", "\xFE\xFF", {Kind::Utf16Be, true}},
    };
    for (const char* name : {"sanguo-gbk.txt", "shuihu-gbk.txt", "hongloumeng-gbk.txt", "xiyouji-gbk.txt"}) {
        const std::string original = ReadAll(std::string(TXT_CORPUS_DIR) + "/" + name);
        const Text gbkText = ApplyLoadingRule(original);
        const std::vector<Text> gbkList = ScanHeadings(gbkText);
        ASSERT_GT(gbkList.size(), 50u) << name;
        for (const Twin& twin : twins) {
            SCOPED_TRACE(std::string(name) + " as " + EncodingName(twin.expected));
            const std::string mark = twin.mark;
            const BookFile book = Open(mark + Convert(original, "GB18030", twin.iconvName));
            EXPECT_EQ(EncodingName(book.encoding), EncodingName(twin.expected));
            EXPECT_TRUE(book.text == gbkText);
            EXPECT_EQ(ScanHeadings(book.text), gbkList);
        }
    }
}

TEST(Encoding, Big5ReadsAsTheSameTextInGbk)
{
    const std::string gbk = Convert(kTraditional, "UTF-8", "GBK");
    const BookFile big5 = Open(Convert(kTraditional, "UTF-8", "BIG5"));
    EXPECT_EQ(big5.encoding.kind, Kind::Big5);
    EXPECT_EQ(big5.text, ApplyLoadingRule(gbk));
    const std::vector<Text> list = ScanHeadings(big5.text);
    // The third heading holds 饋, whose second GBK byte 0x85 ends the pattern's "." run: it is
    // not listed, from the Big5 file as from the GBK one.
    EXPECT_EQ(list, ScanHeadings(ApplyLoadingRule(gbk)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], Gbk("第二回　張翼德怒鞭督郵　何國舅謀誅宦豎\r"));
}

TEST(Encoding, ALongBig5BookIsBig5WhereverItsSampleEnds)
{
    // Repeated with one ASCII byte more each time, a character is cut at every possible place
    // of the detector's sample.
    const std::string chapter = Convert(kTraditional, "UTF-8", "BIG5");
    for (const std::size_t pad : {0u, 1u}) {
        std::string book(pad, ' ');
        while (book.size() < (1u << 20) + 4096) book += chapter;
        EXPECT_EQ(DetectEncoding(book).kind, Kind::Big5) << pad;
    }
}

TEST(Encoding, CharactersOutsideGbkSurviveTheRulesAndTheSave)
{
    // 𠮷 and an emoji in a heading, in the first five characters and in the last thirty.
    const char* novel =
        "\U00020BB7前言\r\n第一章 \U00020BB7字\r\n甲文😀\r\n第二章 乙\r\n"
        "乙文，最后一行有😀和\U00020BB7两个字，写到三十个字以上，这一章才比书末的三十个字长。\r\n";
    const std::string utf8 = novel;
    const BookFile book = Open(utf8);
    ASSERT_EQ(book.encoding.kind, Kind::Utf8);
    const std::vector<Text> list = ScanHeadings(book.text);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(GbkToUtf8(list[0]), "第一章 \U00020BB7字\r");
    const auto entry = [&](int i) { return i >= 0 && i < 2 ? list[static_cast<std::size_t>(i)] : Text(); };
    EXPECT_EQ(GbkToUtf8(CutChapter(book.text, entry, 2, 0).chapterText),
              "\U00020BB7前言\r\n第一章 \U00020BB7字\r\n甲文😀\r\n");
    EXPECT_EQ(GbkToUtf8(CutChapter(book.text, entry, 2, 1).chapterText),
              "\n乙文，最后一行有😀和\U00020BB7两个字，写到三十个字以上，这一章才比书末的三十个字长。\r\n");

    // Saved in each encoding it came in, the text is the file again.
    const Text& text = book.text;
    const std::string u16le = Convert(utf8, "UTF-8", "UTF-16LE");
    const std::string u16be = Convert(utf8, "UTF-8", "UTF-16BE");
    const std::string gb18030 = Convert(utf8, "UTF-8", "GB18030");
    EXPECT_EQ(FromBookBytes(text, {Kind::Utf8, false}), utf8);
    EXPECT_EQ(FromBookBytes(text, {Kind::Utf8, true}), "\xEF\xBB\xBF" + utf8);
    EXPECT_EQ(FromBookBytes(text, {Kind::Utf16Le, true}), "\xFF\xFE" + u16le);
    EXPECT_EQ(FromBookBytes(text, {Kind::Utf16Be, true}), "\xFE\xFF" + u16be);
    EXPECT_EQ(FromBookBytes(text, {Kind::Gb18030, false}), gb18030);
    EXPECT_EQ(Open(gb18030).text, book.text);
    EXPECT_EQ(Open("\xFE\xFF" + u16be).text, book.text);

    const std::string big5 = Convert(kTraditional, "UTF-8", "BIG5");
    EXPECT_EQ(FromBookBytes(Open(big5).text, {Kind::Big5, false}), big5);
}

TEST(Encoding, GbkBooksSaveTheBytesTheyWereRead)
{
    // The user-defined areas and bad pairs come back as read; A2E3 is the euro sign.
    const std::string bytes = Gbk("第一章 甲\r\n") + "\xAA\xA1\xF8\xA1\xA1\x40\xFE\xFE\xFF\xA2\xE3" + Gbk("乙\r\n");
    const BookFile book = Open(bytes);
    EXPECT_EQ(book.encoding.kind, Kind::Gbk);
    EXPECT_EQ(FromBookBytes(book.text, book.encoding), bytes);
    EXPECT_EQ(GbkToUtf16("\xA2\xE3"), u"\u20AC");
    EXPECT_EQ(GbkToUtf16("\x80"), u"\u20AC");
}

TEST(Encoding, Utf16WithNulsIsNotCutShort)
{
    // A UTF-16 book holds a zero byte in every ASCII character: the loading rule's end at the
    // first NUL applies to the converted text, where only a real U+0000 is one.
    const std::string le = "\xFF\xFE" + Convert("第一章 风起\n正文\n第二章 云涌\n正文", "UTF-8", "UTF-16LE");
    const BookFile book = Open(le);
    EXPECT_EQ(book.text, Gbk("第一章 风起\r\n正文\r\n第二章 云涌\r\n正文"));
    EXPECT_EQ(ScanHeadings(book.text).size(), 2u);
}

namespace {

// The paragraphs of the text: varied enough for the statistical detector to place them.
const char* const kParagraphs[] = {
    "滾滾長江東逝水，浪花淘盡英雄。是非成敗轉頭空。青山依舊在，幾度夕陽紅。白髮漁樵江渚上，慣看秋月春風。",
    "話說天下大勢，分久必合，合久必分。周末七國分爭，並入於秦。及秦滅之後，楚、漢分爭，又並入於漢。",
    "且說董卓字仲穎，隴西臨洮人也，官拜河東太守，自來驕傲。當日怠慢了玄德，張飛性發，便欲殺之。",
    "且說曹操當日對何進曰：「宦官之禍，古今皆有；但世主不當假之權寵，使至於此。若欲治罪，當除元惡。」",
};
const std::string kPlain;
const std::string kCantonese = "佢哋嚟咗喺度，呢個嘅人話。";

// A novel in UTF-8 with CR LF line breaks: a title, then `chapters` chapters of 第N回 headings,
// each at least `chapterBytes` long; `body` ends each paragraph.
std::string Novel(int chapters, std::size_t chapterBytes, const std::string& body)
{
    std::string novel = "三國演義\r\n\r\n";
    for (int k = 1; k <= chapters; ++k) {
        novel += "第" + std::to_string(k) + "回　宴桃園豪傑三結義\r\n";
        const std::size_t start = novel.size();
        for (int line = 0; novel.size() - start < chapterBytes; ++line)
            novel += std::string("　　") + kParagraphs[(k + line) % 4] + body + "\r\n";
    }
    return novel;
}

std::string InsertAt(std::string s, std::size_t at, const std::string& what)
{
    s.insert(at, what);
    return s;
}

}  // namespace

// Books as they come from years of downloads: almost, but not wholly, valid. Each opens in its
// own encoding with its chapters, and saves back to its very bytes.
TEST(Encoding, DamagedBooksOpenInTheirOwnEncodingAndSaveBackWhole)
{
    const std::string utf8 = Novel(30, 600, kPlain);
    const std::size_t middle = utf8.find("\r\n", utf8.size() / 2) + 2;
    const std::string bigUtf8 = Novel(40, 40000, kPlain);
    const std::string big5 = Convert(utf8, "UTF-8", "BIG5");
    const std::string bigBig5 = Convert(bigUtf8, "UTF-8", "BIG5");
    const std::string hkscs = Convert(Novel(30, 600, kCantonese), "UTF-8", "BIG5-HKSCS");
    std::string random(64 * 1024, '\0');
    unsigned seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);

    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        std::size_t chapters;
    };
    const Case cases[] = {
        {"UTF-8, a bad byte at the start", "\xFF" + utf8, Kind::Utf8, 30},
        {"UTF-8, a bad byte in the middle", InsertAt(utf8, middle, "\xFF"), Kind::Utf8, 30},
        {"UTF-8, a bad byte at the end", utf8 + "\xFF", Kind::Utf8, 30},
        {"UTF-8, a truncated character in the middle", InsertAt(utf8, middle, "\xE6\x96"), Kind::Utf8, 30},
        {"UTF-8 with a GBK line", InsertAt(utf8, middle, Gbk("本书由某某小说网提供下载，欢迎光临。\r\n")), Kind::Utf8,
         30},
        {"UTF-8 with a CESU-8 emoji", InsertAt(utf8, middle, "\xED\xA0\xBD\xED\xB8\x80"), Kind::Utf8, 30},
        {"UTF-8 with a Latin-1 e acute", InsertAt(utf8, middle, "caf\xE9"), Kind::Utf8, 30},
        {"UTF-8 that starts mid-character", utf8.substr(1), Kind::Utf8, 30},
        {"UTF-8 of 1 KB, last character cut",
         Novel(2, 400, kPlain).substr(0, Novel(2, 400, kPlain).size() - 3) + "\xE6\x96", Kind::Utf8, 2},
        {"UTF-8 over 1 MB, last character cut", bigUtf8 + "\xE6\x96", Kind::Utf8, 40},
        {"UTF-8 over 1 MB, a bad byte at the very end", bigUtf8 + "\xFF", Kind::Utf8, 40},
        {"Big5-HKSCS", hkscs, Kind::Big5, 30},
        {"Big5 with a user-defined code", InsertAt(big5, big5.find("\r\n", big5.size() / 2) + 2, "\x81\x40"),
         Kind::Big5, 30},
        {"Big5 with stray bytes",
         InsertAt(InsertAt(big5, big5.find("\r\n", big5.size() / 2) + 2, "\xFF\x80"), 0, "\xFF"), Kind::Big5, 30},
        {"Big5 of 1 KB, last character cut", Convert(Novel(2, 400, kPlain), "UTF-8", "BIG5") + "\xA4", Kind::Big5, 2},
        {"Big5 over 1 MB, last character cut", bigBig5 + "\xA4", Kind::Big5, 40},
        {"random bytes", random, Kind::Gbk, ScanHeadings(ApplyLoadingRule(random)).size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BookFile book = Open(c.bytes);
        const bool gbk = book.encoding.kind == Kind::Gb18030 ? c.kind == Kind::Gbk : book.encoding.kind == c.kind;
        EXPECT_TRUE(gbk) << EncodingName(book.encoding);
        EXPECT_EQ(ScanHeadings(book.text).size(), c.chapters);
        // Saved unchanged, the book is its file again (a GBK file as the loading rule read it).
        EXPECT_TRUE(FromBookBytes(book.text, book.encoding) ==
                    (c.kind == Kind::Gbk ? ApplyLoadingRule(c.bytes) : c.bytes));
    }
}

// A user-defined Big5 code inside a book: the Private Use Area, saved back as it was.
TEST(Encoding, Big5UserDefinedCodeIsPrivateUse)
{
    const std::string big5 = Convert(Novel(10, 600, kPlain), "UTF-8", "BIG5");
    const std::size_t at = big5.find("\r\n", big5.size() / 2) + 2;
    const std::string bytes = InsertAt(big5, at, "\x81\x40\xFA\x40");
    const BookFile book = Open(bytes);
    ASSERT_EQ(book.encoding.kind, Kind::Big5);
    EXPECT_NE(GbkToUtf16(book.text).find(u"\uEEB8"), std::u16string::npos);
    EXPECT_EQ(FromBookBytes(book.text, book.encoding), bytes);
}

// No-break spaces and line separators are characters of the book like any other.
TEST(Encoding, NoBreakSpaceAndLineSeparatorSurvive)
{
    const std::string utf8 = "\xC2\xA0\xC2\xA0第一章 开始\r\n\xC2\xA0\xC2\xA0正文\xE2\x80\xA8一行\r\n";
    for (const std::string& bytes : {utf8, Convert(utf8, "UTF-8", "GB18030")}) {
        const BookFile book = Open(bytes);
        EXPECT_EQ(FromBookBytes(book.text, book.encoding), bytes);
        EXPECT_EQ(GbkToUtf16(book.text), u"\u00A0\u00A0第一章 开始\r\n\u00A0\u00A0正文\u2028一行\r\n");
    }
}
