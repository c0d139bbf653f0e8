// The cookie rules of one client: domain, path, expiry and secure.
#include "download/cookie_jar.h"

#include <gtest/gtest.h>

using namespace txt;

TEST(CookieJar, MatchesByHostPathAndDomain)
{
    CookieJar jar;
    const std::time_t now = 1'700'000'000;
    // Store reads a Set-Cookie value against the request's host, path and time; the host is
    // compared without regard to case, so this host-only cookie still matches
    // "site.novel.example".
    jar.Store("host=1", "Site.Novel.Example", "/books/list.aspx", now);                  // host only, path /books
    jar.Store("wide=2; Domain=.novel.example; Path=/", "site.novel.example", "/", now);  // every host of it
    jar.Store("other=3; Domain=elsewhere.test", "site.novel.example", "/", now);         // not for this host
    jar.Store("deep=4; path=/books/a", "site.novel.example", "/", now);
    // Longer paths come first: "deep" at /books/a, then "host" at /books, then "wide" at /.
    EXPECT_EQ(jar.HeaderFor("site.novel.example", "/books/a/b", false, now), "deep=4; host=1; wide=2");
    // "/booksx" does not path-match "/books", because the next character is not a slash.
    EXPECT_EQ(jar.HeaderFor("site.novel.example", "/booksx", false, now), "wide=2");
    EXPECT_EQ(jar.HeaderFor("www.novel.example", "/books", false, now), "wide=2");
    // The cookie naming elsewhere.test was refused when stored, since the request host was not
    // within that domain, so it does not reach that host either.
    EXPECT_EQ(jar.HeaderFor("elsewhere.test", "/", false, now), "");
}

TEST(CookieJar, ReplacesRemovesAndExpires)
{
    CookieJar jar;
    const std::time_t now = 1'700'000'000;
    jar.Store("a=1; Max-Age=60", "h", "/", now);
    jar.Store("b=2; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "h", "/", now);
    jar.Store("s=3; Secure", "h", "/", now);
    // Same name, host and path: a=5 replaces a=1 and does not add a second cookie.
    jar.Store("a=5; Max-Age=60", "h", "/", now);
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now), "a=5; b=2");
    // The cookie marked Secure is sent only when the third argument says the request is secure.
    EXPECT_EQ(jar.HeaderFor("h", "/", true, now), "a=5; b=2; s=3");
    // Max-Age=60 ends the cookie after 60 seconds, so it is gone at now + 61, while the Expires
    // cookie lives on.
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now + 61), "b=2");
    // Max-Age=0 removes the stored b, and a value with no '=' adds nothing.
    jar.Store("b=gone; Max-Age=0", "h", "/", now);
    jar.Store("noequals", "h", "/", now);
    EXPECT_EQ(jar.HeaderFor("h", "/", false, now), "a=5");
}

TEST(CookieJar, NoHostSetsCookiesForPublicSuffixesOrPartsOfAnAddress)
{
    struct Case {
        const char* header;
        const char* from;
        const char* to;  // another host: the cookie must not reach it
    } cases[] = {
        {"a=1; Domain=com", "dl.files.com", "novel.com"},
        {"a=1; Domain=.com", "dl.files.com", "novel.com"},
        {"a=1; Domain=co.uk", "dl.files.co.uk", "novel.co.uk"},
        {"a=1; Domain=1", "127.0.0.1", "10.0.0.1"},
        {"a=1; Domain=0.0.1", "127.0.0.1", "10.0.0.1"},
        {"a=1; Domain=.0.1", "127.0.0.1", "192.168.0.1"},
        {"a=1; Domain=files.com", "dl.files.com", "novel.com"},  // no domain-match either way
        {"a=1; Domain=com", "com", "novel.com"},                 // a suffix naming itself keeps it to itself
        {"a=1; Domain=github.io", "github.io", "novel.github.io"},
        {"a=1; Domain=127.0.0.1", "127.0.0.1", "a.127.0.0.1"},
    };
    for (const Case& c : cases) {
        CookieJar jar;
        // A fresh jar for each row, so a cookie that row 1 wrongly kept cannot pass or fail
        // another row.
        jar.Store(c.header, c.from, "/");
        EXPECT_EQ(jar.HeaderFor(c.to, "/", false), "") << c.header << " from " << c.from;
    }
    // What stays allowed: a registrable domain of the host, and an address naming itself.
    CookieJar jar;
    jar.Store("a=1; Domain=files.co.uk", "dl.files.co.uk", "/");
    jar.Store("b=2; Domain=127.0.0.1", "127.0.0.1", "/");
    // files.co.uk sits one label above the suffix co.uk, so it is accepted and reaches a sibling
    // host.
    EXPECT_EQ(jar.HeaderFor("www.files.co.uk", "/", false), "a=1");
    EXPECT_EQ(jar.HeaderFor("127.0.0.1", "/", false), "b=2");
}

TEST(CookieJar, ACookieWithALineBreakOrNulIsDropped)
{
    // Each value holds a CR, LF, NUL or DEL, in the name or in the value, and each is dropped
    // whole; a tab inside a value is kept.
    const std::string values[] = {"a=b\rX: 1", "a=b\nX: 1", std::string("a=b\0c", 5), "a\rc=b", "a=\x7F"};
    CookieJar jar;
    for (const std::string& v : values) jar.Store(v, "h", "/");
    jar.Store("kept=tab\there", "h", "/");
    EXPECT_EQ(jar.HeaderFor("h", "/", false), "kept=tab\there");
}
