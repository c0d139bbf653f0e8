// The cookie rules of one client: domain, path, expiry and secure.
#include "download/cookie_jar.h"

#include <gtest/gtest.h>

using namespace txt;

TEST(CookieJar, MatchesByHostPathAndDomain)
{
    CookieJar jar;
    const std::time_t now = 1'700'000'000;
    jar.Store("host=1", "Site.Example", "/books/list.aspx", now);            // host only, path /books
    jar.Store("wide=2; Domain=.example; Path=/", "site.example", "/", now);  // every host of example
    jar.Store("other=3; Domain=elsewhere.test", "site.example", "/", now);   // not for this host: dropped
    jar.Store("deep=4; path=/books/a", "site.example", "/", now);
    EXPECT_EQ(jar.HeaderFor("site.example", "/books/a/b", false, now), "deep=4; host=1; wide=2");
    EXPECT_EQ(jar.HeaderFor("site.example", "/booksx", false, now), "wide=2");
    EXPECT_EQ(jar.HeaderFor("www.site.example", "/books", false, now), "wide=2");
    EXPECT_EQ(jar.HeaderFor("elsewhere.test", "/", false, now), "");
}

TEST(CookieJar, ReplacesRemovesAndExpires)
{
    CookieJar jar;
    const std::time_t now = 1'700'000'000;
    jar.Store("a=1; Max-Age=60", "h", "/", now);
    jar.Store("b=2; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "h", "/", now);
    jar.Store("s=3; Secure", "h", "/", now);
    jar.Store("a=5; Max-Age=60", "h", "/", now);
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now), "a=5; b=2");
    EXPECT_EQ(jar.HeaderFor("h", "/", true, now), "a=5; b=2; s=3");
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now + 61), "b=2");
    jar.Store("b=gone; Max-Age=0", "h", "/", now);
    jar.Store("noequals", "h", "/", now);
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now), "a=5");
}
