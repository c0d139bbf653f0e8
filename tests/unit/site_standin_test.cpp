// The stand-in novel site (tools/novelsite) read by the real client and the site rules: books
// with Chinese names, a GBK keyword sent as raw bytes, the files served byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "download/http_client.h"
#include "download/site.h"
#include "download_test_server.h"
#include "gbk.h"

using namespace txt;

namespace {

class StandInSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/novelsite-XXXXXX";
        folder_ = mkdtemp(pattern);
        // UTF-8 file names, GBK contents, as a user's folder holds them.
        Write("红楼梦.txt", Gbk("第一回 甄士隐梦幻识通灵\r\n贾雨村风尘怀闺秀\r\n"));
        Write("三国演义.txt", Gbk("第一回 宴桃园豪杰三结义\r\n"));
        Write("西游记.txt", std::string("\x81\x85\x00\xFF", 4) + Gbk("花果山"));
        site_ = std::make_unique<test::NovelSite>(TXT_SOURCE_DIR, folder_.string(), 1);
    }
    void TearDown() override
    {
        site_.reset();
        std::filesystem::remove_all(folder_);
    }
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream(folder_ / std::filesystem::path(reinterpret_cast<const char8_t*>(name)), std::ios::binary)
            << bytes;
    }
    std::vector<Text> List(Listing listing, const std::string& address)
    {
        std::vector<Text> entries;
        ListNovels(
            listing, pages_.FetchPage(address), site_->Base(),
            [this](const std::string& a) { return details_.FetchPage(a); },
            [&](const Text& e) { entries.push_back(e); });
        return entries;
    }
    std::filesystem::path folder_;
    std::unique_ptr<test::NovelSite> site_;
    HttpClient pages_, details_;
};

}  // namespace

TEST_F(StandInSite, RankingsAndCategoriesListEveryBookWithItsLink)
{
    const std::string& base = site_->Base();
    // File-name order (UTF-8 bytes): 三国演义, 红楼梦, 西游记.
    const std::vector<Text> total = List(Listing::Total, base + "top.aspx");
    EXPECT_EQ(total, (std::vector<Text>{DownloadEntry(Gbk("三国演义"), base + "down/1.txt"),
                                        DownloadEntry(Gbk("红楼梦"), base + "down/2.txt"),
                                        DownloadEntry(Gbk("西游记"), base + "down/3.txt")}));
    for (Listing listing : {Listing::Newest, Listing::Today, Listing::Week}) {
        EXPECT_EQ(List(listing, base + "top.aspx").size(), 3u);
    }
    EXPECT_EQ(List(Listing::Category, CategoryAddress(base, 1)),
              std::vector<Text>{DownloadEntry(Gbk("红楼梦"), base + "down/2.txt")});
    EXPECT_TRUE(List(Listing::Category, CategoryAddress(base, 10)).empty());
}

TEST_F(StandInSite, SearchFindsByTitleOrContentWithAGbkKeyword)
{
    const std::string& base = site_->Base();
    const std::string byTitle = SearchAddress(base, Gbk("红楼"), Gbk("标题"));
    EXPECT_EQ(SearchPageCount(pages_.FetchPage(byTitle)).count, 1);
    EXPECT_EQ(List(Listing::Search, byTitle), std::vector<Text>{DownloadEntry(Gbk("红楼梦"), base + "down/2.txt")});
    // 第一回 stands in two books: two pages of one result each.
    const std::string byContent = SearchAddress(base, Gbk("第一回"), Gbk("内容"));
    EXPECT_EQ(SearchPageCount(pages_.FetchPage(byContent)).text, "2");
    EXPECT_EQ(List(Listing::Search, byContent + "&page=2").size(), 1u);
    EXPECT_THROW(SearchPageCount(pages_.FetchPage(SearchAddress(base, "nothing", Gbk("内容")))), Error);
}

TEST_F(StandInSite, ServesTheFilesByteForByteAndNothingElse)
{
    const std::string& base = site_->Base();
    EXPECT_EQ(pages_.FetchPage(base + "down/3.txt"), std::string("\x81\x85\x00\xFF", 4) + Gbk("花果山"));
    for (const char* path : {"down/4.txt", "down/0.txt", "down/../top.aspx", "book/x.html", "nothing"})
        EXPECT_THROW(pages_.FetchPage(base + path), Error) << path;
}
