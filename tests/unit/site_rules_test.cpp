// The novel site's rules on fixture pages: the six listings, the search address and page
// count, the categories, and how a download entry is taken apart again.
#include "download/site.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "gbk.h"

using namespace txt;

namespace {

const Text kBase = "http://site.test/";

// Detail pages by address; an address not listed fails like a failed exchange.
struct Listed {
    std::map<std::string, Text> details;
    std::vector<std::string> fetched;
    std::vector<Text> entries;

    void Run(Listing listing, const Text& page)
    {
        ListNovels(
            listing, page, kBase,
            [this](const std::string& address) {
                fetched.push_back(address);
                const auto it = details.find(address);
                if (it == details.end()) throw Error("HTTP/1.1 404 Not Found");
                return it->second;
            },
            [this](const Text& entry) { entries.push_back(entry); });
    }
};

Text Detail(const std::string& link)
{
    return "<ul><li>x</li><li><a href=\"" + link + "\">txt</a></li></ul>";
}
Text SearchDetail(const std::string& link)
{
    return "<li><script>s()</script></li><li><a href=\"" + link + "\">txt</a></li>";
}
Text Item(const std::string& path, const Text& title)
{
    return "<li><a href=\"" + path + "\">" + title + "</a></li>\r\n";
}

Text TopPage()
{
    return "<html><table><tr><td>" + Gbk("<b>最新TOP60</b></td>") + "<ul>\r\n" + Item("b/1.html", Gbk("新书")) +
           Item("b/2.html", Gbk("新书二")) + "</ul>" + Gbk("<b>今日TOP60</b></td>") + Item("b/3.html", Gbk("今日")) +
           Gbk("<b>本周TOP60</b></td>") + Item("b/4.html", Gbk("本周")) + Gbk("<b>总榜TOP60</b></td>") +
           Item("b/5.html", Gbk("总榜")) + "</table></body></html>" + Item("b/6.html", "after the end");
}

}  // namespace

TEST(ListNovels, TheFourTop60ListingsCutTheirListsOutOfOnePage)
{
    struct Case {
        Listing listing;
        std::vector<std::string> details;
        std::vector<Text> entries;
    } cases[] = {
        {Listing::Newest,
         {"b/1.html", "b/2.html"},
         {Gbk("新书 下载地址：http://f.test/1.txt"), Gbk("新书二 下载地址：http://f.test/2.txt")}},
        {Listing::Today, {"b/3.html"}, {Gbk("今日 下载地址：http://f.test/3.txt")}},
        {Listing::Week, {"b/4.html"}, {Gbk("本周 下载地址：http://f.test/4.txt")}},
        {Listing::Total, {"b/5.html"}, {Gbk("总榜 下载地址：http://f.test/5.txt")}},
    };
    for (const Case& c : cases) {
        Listed l;
        for (int i = 1; i <= 6; ++i)
            l.details[kBase + "b/" + std::to_string(i) + ".html"] =
                Detail("http://f.test/" + std::to_string(i) + ".txt");
        l.Run(c.listing, TopPage());
        std::vector<std::string> expected;
        for (const std::string& d : c.details) expected.push_back(kBase + d);
        EXPECT_EQ(l.fetched, expected);
        EXPECT_EQ(l.entries, c.entries);
    }
}

TEST(ListNovels, PassesOverItemsWithByte0x85OrALineBreak)
{
    // 81 85 is a GBK character whose second byte is one of the line ends "." does not match.
    const Text page =
        Gbk("本类本周排行榜") + "<ul>" + Item("../b/1.html", "one") + Item("../b/2.html", "\x81\x85" + Gbk("点")) +
        "<li><a href=\"../b/3.html\">two\r\nlines</a></li>" + Item("../b/4.html", "four") + Gbk("分类文章列表");
    Listed l;
    l.details[kBase + "b/1.html"] = Detail("L1");
    l.details[kBase + "b/4.html"] = Detail("L4");
    l.Run(Listing::Category, page);
    EXPECT_EQ(l.entries, (std::vector<Text>{Gbk("one 下载地址：L1"), Gbk("four 下载地址：L4")}));
}

TEST(ListNovels, CategoryLinksLoseTheirDotDotAndTitlesEndAtTheAnchor)
{
    const Text page = Gbk("本类本周排行榜") + "<li><a href=\"../wuxia/9.html\" class=\"k\">name</a> <i>x</i></a></li>" +
                      Gbk("分类文章列表");
    Listed l;
    l.details[kBase + "wuxia/9.html"] = "no marker here";
    l.Run(Listing::Category, page);
    ASSERT_EQ(l.fetched, std::vector<std::string>{kBase + "wuxia/9.html"});
    // The title runs from the first "\">" to "</a>"; a detail page without the marker gives
    // what ExtractBetween gives for an absent start marker (here nothing up to a quote).
    EXPECT_EQ(l.entries, std::vector<Text>{Gbk("name 下载地址：")});
}

TEST(ListNovels, SearchTitlesLoseTheRedFontTagsInAnyLetterCase)
{
    const Text page =
        "<ul><li class=\"p_total\">1/1</li></ul>\n"
        "<div class=\"title\"><a href=\"b/1.html\" target=\"_blank\">A<FONT "
        "COLOR=\"RED\">key</Font>B<b>c</b></a></div>\n"
        "<div class=\"title\"><a href=\"b/2.html\" target=\"_blank\"><font color=\"red\">key</font></a></div>";
    Listed l;
    l.details[kBase + "b/1.html"] = SearchDetail("http://f.test/1.txt");
    l.details[kBase + "b/2.html"] = Detail("not after a script");
    l.Run(Listing::Search, page);
    EXPECT_EQ(l.entries,
              (std::vector<Text>{Gbk("AkeyB<b>c</b> 下载地址：http://f.test/1.txt"), Gbk("key 下载地址：")}));
}

TEST(ListNovels, AUtf8PageGivesEmptyRankingLists)
{
    // (总榜TOP60 is left out: its end marker "</html>" is ASCII, so its list follows the rule
    // for an absent start marker instead.)
    const std::string utf8 =
        "<b>最新TOP60</b></td><li><a href=\"b/1.html\">x</a></li><b>今日TOP60</b>"
        "本类本周排行榜<li><a href=\"../b/1.html\">x</a></li>分类文章列表</html>";
    for (Listing listing : {Listing::Newest, Listing::Today, Listing::Week, Listing::Category}) {
        Listed l;
        l.Run(listing, utf8);
        EXPECT_TRUE(l.entries.empty());
        EXPECT_TRUE(l.fetched.empty());
    }
}

TEST(ListNovels, AFailedDetailFetchEndsTheListingAfterTheEntriesBefore)
{
    Text list;
    for (int i = 1; i <= 8; ++i) list += Item("b/" + std::to_string(i) + ".html", "t" + std::to_string(i));
    const Text page = Gbk("<b>今日TOP60</b>") + list + Gbk("<b>本周TOP60</b>");
    Listed l;
    for (int i = 1; i <= 5; ++i) l.details[kBase + "b/" + std::to_string(i) + ".html"] = Detail("L");
    EXPECT_THROW(l.Run(Listing::Today, page), Error);
    EXPECT_EQ(l.entries.size(), 5u);
    EXPECT_EQ(l.fetched.size(), 6u);
}

TEST(ListNovels, AListWithoutItemsOrWithoutItsEndMarkerDeliversNothing)
{
    Listed l;
    l.Run(Listing::Today, Gbk("<b>今日TOP60</b><p>none</p><b>本周TOP60</b>"));
    l.Run(Listing::Today, Gbk("<b>今日TOP60</b>") + Item("b/1.html", "x"));
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.fetched.empty());
}

TEST(SearchPageCount, ReadsThePagerAndFailsWithoutAnInteger)
{
    const auto page = [](const std::string& count) { return "<ul><li class=\"p_total\">1/" + count + "</li></ul>"; };
    for (const auto& [text, count] :
         std::vector<std::pair<std::string, int>>{{"1", 1}, {"0", 0}, {"-1", -1}, {"3", 3}, {" 3", 3}}) {
        const PageCount result = SearchPageCount(page(text));
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(result.count, count);
    }
    EXPECT_THROW(SearchPageCount(page("3 ")), Error);
    EXPECT_THROW(SearchPageCount(page("")), Error);
    EXPECT_THROW(SearchPageCount("<html>no pager</html>"), Error);
}

TEST(SearchAddress, EncodesEverythingButGbkLettersDigitsAndFourMarks)
{
    EXPECT_EQ(SearchAddress(kBase, Gbk("三国"), Gbk("标题")),
              kBase + "search.aspx?keyword=" + Gbk("三国") + "&where=title");
    EXPECT_EQ(SearchAddress(kBase, "a", Gbk("内容")), kBase + "search.aspx?keyword=a&where=content");
    EXPECT_EQ(SearchAddress(kBase, "a", Gbk("标题 ")), kBase + "search.aspx?keyword=a&where=content");
    EXPECT_EQ(EncodeKeyword("Az09-._~ &#?%+=/\x7F\x80\xFF"), "Az09-._~%20%26%23%3F%25%2B%3D%2F%7F\x80\xFF");
}

TEST(Categories, ElevenRowsAndTheLastForAnyOtherIndex)
{
    EXPECT_EQ(CategoryName(0), Gbk("都市、言情"));
    EXPECT_EQ(CategoryAddress(kBase, 0), kBase + "yanqing/");
    EXPECT_EQ(CategoryAddress(kBase, 7), kBase + "wangyou/");
    EXPECT_EQ(CategoryName(9), Gbk("文学"));
    for (int index : {10, 11, 99, -1}) {
        EXPECT_EQ(CategoryName(index), Gbk("古典"));
        EXPECT_EQ(CategoryAddress(kBase, index), kBase + "gudian/");
    }
    EXPECT_EQ(SiteBaseOrDefault(""), "http://127.0.0.1:8090/");
    EXPECT_EQ(SiteBaseOrDefault("http://other.test/"), "http://other.test/");
}

TEST(ParseDownloadEntry, NamesTheFileByTitleOrByTheFirstTenCharacters)
{
    struct Case {
        Text title, link, address, fileName;
    } cases[] = {
        // Twelve characters: the title, a blank, a full stop and "rar".
        {Gbk("一二三四五六七八九十甲乙"), "http://f.test/down/1234.rar", "http://f.test/down/1234.rar",
         Gbk("一二三四五六七八九十甲乙 .rar")},
        // Three characters: the first ten characters of the line, a full stop, the last three.
        {Gbk("三国志"), "http://f.test/a.txt", "http://f.test/a.txt", Gbk("三国志 下载地址：h.txt")},
        // A link shorter than ten characters: its last ten reach back into the marker.
        {Gbk("红楼梦的书名很长很长"), "a/b.txt", Gbk("地址：a/b.txt"), Gbk("红楼梦的书名很长很长 .txt")},
    };
    for (const Case& c : cases) {
        const DownloadTarget target = ParseDownloadEntry(DownloadEntry(c.title, c.link));
        EXPECT_EQ(target.address, c.address);
        EXPECT_EQ(target.fileName, c.fileName);
    }
    EXPECT_TRUE(ParseDownloadEntry("").address.empty());
}

TEST(IsSafeFileName, RefusesSeparatorsAndControlBytesButNotTrailBytes)
{
    EXPECT_TRUE(IsSafeFileName(Gbk("三国 .txt")));
    EXPECT_TRUE(IsSafeFileName("\x95\x5C.txt"));  // 0x5C is the second byte of a character here
    for (const std::string name : {std::string("..\\..\\x.txt"), std::string("../x.txt"), std::string("C:x.txt"),
                                   std::string("a\nb.txt"), std::string("a\tb.txt"), std::string("a\x81/b.txt"),
                                   std::string("a\x81\x1F.txt"), std::string("."), std::string(".."), std::string()})
        EXPECT_FALSE(IsSafeFileName(name)) << name;
}
