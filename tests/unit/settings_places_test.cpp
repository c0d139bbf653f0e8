#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gbk.h"
#include "places/named_bookmarks.h"
#include "settings/profile_file.h"
#include "places/recent_books.h"

using namespace txt;

namespace {

struct ConfigFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("places-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path;
    explicit ConfigFile(const std::string& content = {})
    {
        std::filesystem::create_directories(dir);
        path = (dir / "Config.ini").string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ConfigFile() { std::filesystem::remove_all(dir); }
    OptionStore Store() const { return OptionStore::ForFile(path); }
    std::string Content() const { return ReadProfileContent(path); }
};

NamedBookmark Mark(const char* name, std::int64_t characters, const char* context)
{
    return {Gbk(name), {characters, characters * 2, Gbk(context)}};
}

}  // namespace

namespace txt {
bool operator==(const NamedBookmark& a, const NamedBookmark& b)
{
    return a.name == b.name && a.place.characters == b.place.characters && a.place.byteGuess == b.place.byteGuess &&
           a.place.context == b.place.context;
}

}  // namespace txt

TEST(NamedBookmarks, RoundTripThroughConfigIni)
{
    ConfigFile config;
    const std::vector<NamedBookmark> marks = {
        Mark("第一章 风起", 0, "第一章 风起\r\n"),
        Mark("名字, 带 %逗号 \"引号\"", 12345, "  前后有空格  "),
        Mark("", 7, ""),
    };
    SaveBookmarks(config.Store(), Gbk("斗破苍穹"), marks);
    EXPECT_EQ(LoadBookmarks(config.Store(), Gbk("斗破苍穹")), marks);
    EXPECT_TRUE(LoadBookmarks(config.Store(), Gbk("另一本书")).empty());

    // Fewer marks: the ones behind are gone.
    SaveBookmarks(config.Store(), Gbk("斗破苍穹"), {marks[1]});
    EXPECT_EQ(LoadBookmarks(config.Store(), Gbk("斗破苍穹")), std::vector<NamedBookmark>{marks[1]});
}

TEST(NamedBookmarks, ADamagedSectionLosesOnlyWhatIsDamaged)
{
    const std::string section = "[" + BookmarkSection(Gbk("书")) + "]\r\n";
    const std::string good1 = "1=10,20,%E4%BD,one\r\n";
    const std::string good3 = "3=30,60,abc,three\r\n";
    const std::string other = "[" + Gbk("书") + "]\r\nmarkid=3\r\nstartid=99\r\n[font]\r\nname=x\r\n";
    const struct {
        const char* why;
        std::string content;
        std::size_t expected;
    } rows[] = {
        {"a damaged entry", section + "count=3\r\n" + good1 + "2=garbage\r\n" + good3, 2},
        {"a bad escape", section + "count=3\r\n" + good1 + "2=1,2,%G1,x\r\n" + good3, 2},
        {"a negative place", section + "count=3\r\n" + good1 + "2=-1,2,a,x\r\n" + good3, 2},
        {"a damaged count", section + "count=x7\r\n" + good1 + "2=5,5,a,b\r\n" + good3, 3},
        {"no count, a gap", section + good1 + good3, 1},
        {"a count too large", section + "count=99999\r\n" + good1, 1},
        {"cut off in the middle", section + "count=3\r\n" + good1 + "2=5,5,a", 1},
    };
    for (const auto& row : rows) {
        ConfigFile config(other + row.content);
        EXPECT_EQ(LoadBookmarks(config.Store(), Gbk("书")).size(), row.expected) << row.why;
        // The rest of the file still works.
        EXPECT_EQ(config.Store().Raw(Gbk("书"), "markid"), "3") << row.why;
        EXPECT_EQ(config.Store().Raw("font", "name"), "x") << row.why;
        // Saving after it keeps what could be read and touches nothing else.
        std::vector<NamedBookmark> marks = LoadBookmarks(config.Store(), Gbk("书"));
        marks.push_back(Mark("新", 1, "x"));
        SaveBookmarks(config.Store(), Gbk("书"), marks);
        EXPECT_EQ(LoadBookmarks(config.Store(), Gbk("书")), marks) << row.why;
        EXPECT_EQ(config.Store().Raw(Gbk("书"), "startid"), "99") << row.why;
    }
}

TEST(RecentBooks, NewestFirstOnceEachTenAtMostAndRoundTrip)
{
    ConfigFile config;
    std::vector<RecentBook> books;
    for (int i = 0; i < 12; ++i) books = WithRecentBook(books, {Gbk("/书/第") + std::to_string(i) + ".txt", i * 10});
    books = WithRecentBook(books, {Gbk("/书/第5.txt"), 999});
    ASSERT_EQ(books.size(), 10u);
    EXPECT_EQ(books[0].path, Gbk("/书/第5.txt"));
    EXPECT_EQ(books[0].permille, 999);
    EXPECT_EQ(books[1].path, Gbk("/书/第11.txt"));
    SaveRecentBooks(config.Store(), books);
    const std::vector<RecentBook> loaded = LoadRecentBooks(config.Store());
    ASSERT_EQ(loaded.size(), 10u);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].path, books[i].path);
        EXPECT_EQ(loaded[i].permille, books[i].permille);
    }
    books = WithoutRecentBook(books, Gbk("/书/第5.txt"));
    SaveRecentBooks(config.Store(), books);
    EXPECT_EQ(LoadRecentBooks(config.Store()).size(), 9u);
}

TEST(RecentBooks, ADamagedSectionKeepsTheGoodEntries)
{
    ConfigFile config(
        "[recent]\r\n1=500,/a%2C b.txt\r\n2=oops\r\n3=2000,/c.txt\r\n4=10,\r\n5=10,/d%ZZ\r\n6=0,/e.txt\r\n"
        "reopenLast=maybe\r\n[font]\r\nname=x\r\n");
    const std::vector<RecentBook> books = LoadRecentBooks(config.Store());
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].path, "/a, b.txt");
    EXPECT_EQ(books[1].path, "/e.txt");
    EXPECT_FALSE(config.Store().Get(kReopenLastBook));
    EXPECT_EQ(config.Store().Raw("font", "name"), "x");
}

TEST(ChosenEncodings, RememberedPerBookAndADamagedValueIsNone)
{
    ConfigFile config("[encodings]\r\nbad=EBCDIC\r\n");
    EXPECT_EQ(ChosenEncoding(config.Store(), "bad"), std::nullopt);
    EXPECT_EQ(ChosenEncoding(config.Store(), "none"), std::nullopt);
    for (const auto kind : {TextEncoding::Kind::Big5, TextEncoding::Kind::Utf8, TextEncoding::Kind::Utf16Le,
                            TextEncoding::Kind::Utf16Be, TextEncoding::Kind::Gbk}) {
        SetChosenEncoding(config.Store(), Gbk("书"), kind);
        EXPECT_EQ(ChosenEncoding(config.Store(), Gbk("书")), kind);
    }
    SetChosenEncoding(config.Store(), "x", TextEncoding::Kind::Gb18030);
    EXPECT_EQ(ChosenEncoding(config.Store(), "x"), TextEncoding::Kind::Gbk);
}
