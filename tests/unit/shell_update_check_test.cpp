// The update check's rule: the title between "<title>" and "_澜舟墨影" against the version title;
// and the form of the program's outside addresses.
#include <gtest/gtest.h>

#include "gbk.h"
#include "shell/outside_links.h"

using namespace txt;

TEST(UpdateCheck, OnlyAnExactTitleIsTheLatest)
{
    const std::string version = Gbk("澜舟墨影TXT小说阅读器 V2.1");
    const struct {
        const char* page;
        bool latest;
    } cases[] = {
        {"<html><head><title>澜舟墨影TXT小说阅读器 V2.1_澜舟墨影</title></head></html>", true},
        {"<title>澜舟墨影TXT小说阅读器 V2.1_澜舟墨影 blog_澜舟墨影</title>", true},
        {"<title>澜舟墨影TXT小说阅读器 V2.2_澜舟墨影</title>", false},
        {"<title>澜舟墨影txt小说阅读器 V2.1_澜舟墨影</title>", false},   // letter case
        {"<title>澜舟墨影TXT小说阅读器  V2.1_澜舟墨影</title>", false},  // a blank too many
        {"<title> 澜舟墨影TXT小说阅读器 V2.1_澜舟墨影</title>", false},
        {"<TITLE>澜舟墨影TXT小说阅读器 V2.1_澜舟墨影</TITLE>", false},  // the marker is exact
        {"<title>澜舟墨影TXT小说阅读器 V2.1</title>", false},           // no end marker
        {"", false},
        {"no markers at all", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLatestVersion(Gbk(c.page), version), c.latest) << c.page;
}

TEST(UpdateCheck, TitleIsCutBetweenTheMarkers)
{
    EXPECT_EQ(UpdatePageTitle(Gbk("x<title>A V3.0_澜舟墨影</title>")), "A V3.0");
    EXPECT_EQ(UpdateTitleEnd(), Gbk("_澜舟墨影"));
}

TEST(OutsideAddresses, PlaceholdersOfTheRightForm)
{
    const OutsideAddresses a = DefaultAddresses();
    EXPECT_EQ(a.updatePage.rfind("http://", 0), 0u);
    // The sponsor's page: path index.asp, keys afrm then pic.
    const std::size_t path = a.sponsorPage.find("/index.asp?");
    ASSERT_NE(path, std::string::npos);
    const std::size_t afrm = a.sponsorPage.find("afrm=", path);
    const std::size_t pic = a.sponsorPage.find("&pic=", path);
    ASSERT_NE(afrm, std::string::npos);
    ASSERT_NE(pic, std::string::npos);
    EXPECT_LT(afrm, pic);
    EXPECT_NE(a.contactMail.find('@'), std::string::npos);
    // Plainly placeholders a maintainer replaces.
    for (const std::string* s : {&a.updatePage, &a.sponsorPage, &a.contactMail})
        EXPECT_TRUE(s->find("example.com") != std::string::npos || s->find("example.org") != std::string::npos) << *s;
}

TEST(OutsideAddresses, ReplaceableInProcess)
{
    const OutsideAddresses saved = Addresses();
    Addresses().updatePage = "http://127.0.0.1:1/u.html";
    EXPECT_EQ(Addresses().updatePage, "http://127.0.0.1:1/u.html");
    Addresses() = saved;
    EXPECT_EQ(Addresses().updatePage, DefaultAddresses().updatePage);
}
