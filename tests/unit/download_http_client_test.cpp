// The HTTP client against scripted servers on 127.0.0.1: the request bytes, bodies, statuses,
// cookies, connection reuse and the refusals.
#include "download/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "download_test_server.h"

using namespace txt;
using txt::test::ScriptedServer;

namespace {

// The exact bytes expected: request line, Host always with a port (the test server is never on
// 80), Accept, User-Agent, then a Cookie header only when cookies apply, and the empty line.
std::string ExpectedRequest(const std::string& target, int port, const std::string& cookie = std::string())
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
           (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") + "\r\n";
}

// The bytes go out as given; close is passed with them so that the tests needing the connection to
// end after the reply can ask for it.
ScriptedServer::Reply Raw(const std::string& bytes, bool close = false)
{
    return {bytes, close};
}

// A temporary file that holds some bytes already.
struct TempFile {
    // tmpfile opens on construction, and closing it in the destructor also deletes it.
    std::FILE* f = std::tmpfile();
    ~TempFile() { std::fclose(f); }
    // Flushes first because the client's writes through the same FILE may still be buffered, then
    // rewinds and reads everything; the position ends at the end of the file.
    std::string Content()
    {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        return s;
    }
};

}  // namespace

TEST(HttpClient, SendsExactlyTheRequestLineAndThreeHeadersWithTheTargetUnchanged)
{
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Ok("x"); });
    HttpClient client;
    // GBK bytes, an escaped blank and a "../" go out as the address holds them.
    const std::string target = "/search.aspx?keyword=\xC8\xFD\xB9\xFA%20a&where=title/../x";
    // Base() already ends with a slash, so substr(1) drops the target's leading one.
    EXPECT_EQ(client.FetchPage(server.Base() + target.substr(1)), "x");
    ASSERT_EQ(server.Requests().size(), 1u);
    // A byte-for-byte match: the high bytes, "%20" and "../" were neither escaped again nor
    // normalised.
    EXPECT_EQ(server.Requests()[0], ExpectedRequest(target, server.Port()));
}

TEST(HttpClient, HostOmitsPortEightyAndAnEmptyTargetIsTheRoot)
{
    const HttpAddress a = ParseHttpAddress("http://example.test");
    EXPECT_EQ(a.host, "example.test");
    EXPECT_EQ(a.port, 80);
    EXPECT_EQ(a.target, "/");
    // The scheme is lowered, user info is dropped, the brackets leave the IPv6 host, and the
    // fragment stays in the target.
    const HttpAddress b = ParseHttpAddress("HTTPS://user:pw@[::1]:8443/a?b#c");
    EXPECT_EQ(b.scheme, "https");
    EXPECT_EQ(b.host, "::1");
    EXPECT_EQ(b.port, 8443);
    EXPECT_EQ(b.target, "/a?b#c");
    // A query right after the host gets a "/" put before it.
    EXPECT_EQ(ParseHttpAddress("http://h?q=1").target, "/?q=1");
}

TEST(HttpClient, RefusesOtherSchemesAndControlBytesWithoutSendingAnything)
{
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Ok("x"); });
    HttpClient client;
    const std::string port = std::to_string(server.Port());
    // Other schemes, no scheme at all, CR LF or LF in the address, an empty host, a port above
    // 65535, and a port with a letter.
    for (const std::string& url : std::vector<std::string>{
             "file:///etc/passwd", "ftp://127.0.0.1:" + port + "/a.txt", "127.0.0.1:" + port + "/a", "/down/a.txt",
             "http://127.0.0.1:" + port + "/a\r\nX-Injected: 1", "http://127.0.0.1:" + port + "/a\nb",
             "http://:" + port + "/", "http://127.0.0.1:99999/", "http://127.0.0.1:8x/"}) {
        EXPECT_THROW(client.FetchPage(url), Error) << url;
    }
    TempFile file;
    EXPECT_THROW(client.FetchToFile("file:///etc/hostname", file.f), Error);
    EXPECT_EQ(file.Content(), "");
    // Zero connections: each refusal came before connecting, not only before sending.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.Connections(), 0);
}

TEST(HttpClient, ReusesItsConnectionForTheSameHostAndPort)
{
    // The reply echoes the target, so each body shows which request it answered.
    ScriptedServer server([](const std::string& r, int) { return ScriptedServer::Ok(ScriptedServer::Target(r)); });
    HttpClient client;
    EXPECT_EQ(client.FetchPage(server.Base() + "a"), "/a");
    EXPECT_EQ(client.FetchPage(server.Base() + "b"), "/b");
    EXPECT_EQ(client.FetchPage(server.Base() + "c"), "/c");
    // One connection for three exchanges: the client keeps it open between fetches to the same
    // host and port.
    EXPECT_EQ(server.Connections(), 1);
}

// Two responses on one client, the second on a new connection and beginning with a folded header
// line: with an easy handle kept from the first exchange, libcurl 7.88 unfolds that line into the
// first exchange's freed header (the sanitizer build shows it). Each exchange must fail cleanly.
// The second pair has versions in its status lines, so that their check does not stop it early.
TEST(HttpClient, AFoldedHeaderAtTheStartOfTheNextExchangeFailsCleanly)
{
    // In the first row the status line without digits fails the first exchange; in the second the
    // first exchange succeeds, so the second one runs after a good exchange. Every reply closes,
    // so the second exchange needs its own connection.
    const struct {
        const char* first;
        const char* second;
        bool firstSucceeds;
    } cases[] = {
        {"HTTP/. 204\n:\n\n", "HTTP/. 200\n :\n", false},
        {"HTTP/1.1 204\n:\n\n", "HTTP/1.1 200\n :\n", true},
    };
    for (const auto& c : cases) {
        ScriptedServer server(
            [&](const std::string&, int connection) { return Raw(connection == 1 ? c.first : c.second, true); });
        HttpClient client;
        if (c.firstSucceeds) {
            EXPECT_NO_THROW(client.FetchPage(server.Base() + "a")) << c.first;
        } else {
            EXPECT_THROW(client.FetchPage(server.Base() + "a"), Error) << c.first;
        }
        EXPECT_THROW(client.FetchPage(server.Base() + "b"), Error) << c.second;
        EXPECT_EQ(server.Connections(), 2) << c.second;
        // Not busy after the failures: a failed exchange releases the client.
        EXPECT_FALSE(client.Busy());
    }
}

TEST(HttpClient, ReturnsCookiesToTheSameClientOnlyAsTheLastHeader)
{
    ScriptedServer server([](const std::string& r, int) {
        // Set-Cookie and Set-cookie2, the second in another case; the test expects both to be
        // stored.
        if (ScriptedServer::Target(r) == "/login")
            return ScriptedServer::Ok("in", "Set-Cookie: sid=abc; Path=/\r\nSet-cookie2: v=2\r\n");
        return ScriptedServer::Ok("page");
    });
    HttpClient first;
    HttpClient second;
    first.FetchPage(server.Base() + "login");
    first.FetchPage(server.Base() + "next");
    // The second client has its own cookies, so it sends none.
    second.FetchPage(server.Base() + "next");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], ExpectedRequest("/login", server.Port()));
    EXPECT_EQ(requests[1], ExpectedRequest("/next", server.Port(), "sid=abc; v=2"));
    EXPECT_EQ(requests[2], ExpectedRequest("/next", server.Port()));  // cookies are not shared
}

TEST(HttpClient, KeepsCookiesSetByAFailedResponse)
{
    ScriptedServer server([](const std::string& r, int) {
        // The 403 fails the fetch, but its Set-Cookie is still stored.
        if (ScriptedServer::Target(r) == "/denied")
            return ScriptedServer::Status(403, "Forbidden", "no", "Set-Cookie: seen=1\r\n");
        return ScriptedServer::Ok("ok");
    });
    HttpClient client;
    EXPECT_THROW(client.FetchPage(server.Base() + "denied"), Error);
    client.FetchPage(server.Base() + "again");
    EXPECT_EQ(server.Requests()[1], ExpectedRequest("/again", server.Port(), "seen=1"));
}

TEST(HttpClient, ReadsBodiesByLengthInChunksAndUpToTheClose)
{
    // A NUL, high bytes and CR LF in the body catch any client that treats the body as a C string
    // or as text.
    const std::string binary("\x00\x85\xFF\r\n\xB5\xDA", 7);
    ScriptedServer server([&](const std::string& r, int) {
        const std::string target = ScriptedServer::Target(r);
        if (target == "/length") return ScriptedServer::Ok(binary);
        if (target == "/chunked")
            return Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\n" + binary.substr(0, 4) +
                       "\r\n0\r\n\r\n");
        // Four bytes that only start a gzip stream: the client must return them as they are, not
        // decode them.
        if (target == "/gzip")
            return Raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n" +
                       std::string("\x1F\x8B\x08\x00", 4));
        // No length and no chunking: the body runs until the server closes, as the true argument
        // asks.
        return Raw("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + binary + "end", true);
    });
    HttpClient client;
    EXPECT_EQ(client.FetchPage(server.Base() + "length"), binary);
    EXPECT_EQ(client.FetchPage(server.Base() + "chunked"), "abc" + binary.substr(0, 4));
    EXPECT_EQ(client.FetchPage(server.Base() + "gzip"), std::string("\x1F\x8B\x08\x00", 4));
    EXPECT_EQ(client.FetchPage(server.Base() + "close"), binary + "end");
    // After a body that ended with the connection, the next exchange connects again.
    EXPECT_EQ(client.FetchPage(server.Base() + "length"), binary);
    // The close reply ended the first connection, so the last fetch opened the second.
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClient, PassesOverStatus100AndGivesNothingFor204)
{
    ScriptedServer server([](const std::string& r, int) {
        // The 100 head is passed over and the body of the 200 after it is returned.
        if (ScriptedServer::Target(r) == "/continue")
            return Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        return Raw("HTTP/1.1 204 No Content\r\n\r\n");
    });
    HttpClient client;
    EXPECT_EQ(client.FetchPage(server.Base() + "continue"), "hello");
    // A 204 gives an empty string, not a failure.
    EXPECT_EQ(client.FetchPage(server.Base() + "empty"), "");
    TempFile file;
    client.FetchToFile(server.Base() + "continue", file.f);
    EXPECT_EQ(file.Content(), "hello");
}

TEST(HttpClient, FailsOnEveryStatusOutside2xxAndOnAnyLocationWithoutWritingTheBody)
{
    // Note /located: a Location header fails even a 200.
    struct Case {
        const char* target;
        std::string reply;
    } cases[] = {
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 6\r\n\r\nbody-1"},
        {"/located", "HTTP/1.1 200 OK\r\nlocation: /x\r\nContent-Length: 6\r\n\r\nbody-2"},
        {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 6\r\n\r\nbody-3"},
        {"/notmodified", "HTTP/1.1 304 Not Modified\r\n\r\n"},
        {"/error", "HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nbody-4\r\n0\r\n\r\n"},
    };
    ScriptedServer server([&](const std::string& r, int) {
        for (const Case& c : cases) {
            if (ScriptedServer::Target(r) == c.target) return Raw(c.reply);
        }
        return ScriptedServer::Ok("fine");
    });
    HttpClient client;
    for (const Case& c : cases) {
        EXPECT_THROW(client.FetchPage(server.Base() + (c.target + 1)), Error) << c.target;
        TempFile file;
        // The file holds "kept" first, so the check below shows nothing was added when the fetch
        // failed.
        std::fputs("kept", file.f);
        EXPECT_THROW(client.FetchToFile(server.Base() + (c.target + 1), file.f), Error) << c.target;
        EXPECT_EQ(file.Content(), "kept") << c.target;
    }
    // No redirect was followed, the bodies were read and dropped, and the connection serves on.
    EXPECT_EQ(client.FetchPage(server.Base() + "after"), "fine");
    EXPECT_EQ(server.Connections(), 1);
    // Each row was fetched twice, as a page and as a file, plus the last fetch: 5 × 2 + 1 = 11.
    EXPECT_EQ(server.Requests().size(), 2 * std::size(cases) + 1);
}

TEST(HttpClient, WritesTheBodyAtTheFilesCurrentPosition)
{
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Ok("body"); });
    HttpClient client;
    TempFile file;
    std::fputs("head:", file.f);
    client.FetchToFile(server.Base() + "f.txt", file.f);
    // The client neither rewinds nor truncates; the body follows "head:".
    EXPECT_EQ(file.Content(), "head:body");
}

TEST(HttpClient, AHeaderLineOfMoreThan16384BytesFails)
{
    ScriptedServer server([](const std::string& r, int) {
        // "X-Long: " is 8 bytes: the line is 16384 or 16385 bytes without its CR LF.
        const std::size_t length = ScriptedServer::Target(r) == "/longest" ? 16384 : 16385;
        return ScriptedServer::Ok("ok", "X-Long: " + std::string(length - 8, 'a') + "\r\n");
    });
    HttpClient client;
    // Exactly 16384 bytes passes and one more fails; the third fetch shows the client recovers
    // after that failure.
    EXPECT_EQ(client.FetchPage(server.Base() + "longest"), "ok");
    EXPECT_THROW(client.FetchPage(server.Base() + "toolong"), Error);
    EXPECT_EQ(client.FetchPage(server.Base() + "longest"), "ok");
}

TEST(HttpClient, FailsOnARefusedConnectionAndAnUnknownName)
{
    HttpClient client;
    EXPECT_THROW(client.FetchPage("http://127.0.0.1:" + std::to_string(txt::test::ClosedPort()) + "/"), Error);
    // The .invalid top-level name never resolves, so this covers a failed name lookup.
    EXPECT_THROW(client.FetchPage("http://no-such-host.invalid/top.aspx"), Error);
    EXPECT_FALSE(client.Busy());
}

TEST(HttpClient, FailsWhenTheServerClosesBeforeTheBodyIsComplete)
{
    ScriptedServer server(
        [](const std::string&, int) { return Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part", true); });
    HttpClient client;
    TempFile file;
    EXPECT_THROW(client.FetchToFile(server.Base() + "a.txt", file.f), Error);
    // The bytes that had arrived were already written and stay; only the exception reports the
    // short body.
    EXPECT_EQ(file.Content(), "only part");  // what had arrived stays
}

TEST(HttpClient, RefusesASecondExchangeWhileOneIsUnderWay)
{
    // The server's handler waits on released, which holds the first exchange open until the test
    // lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ScriptedServer server([&](const std::string&, int) {
        released.wait();
        return ScriptedServer::Ok("late");
    });
    HttpClient client;
    auto first = std::async(std::launch::async, [&] { return client.FetchPage(server.Base() + "slow"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the server has the request, so the first exchange is surely under way; the
    // 20-second deadline keeps a broken client from hanging the test.
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(client.Busy());
    // A second call while busy throws; the single request counted at the end shows it sent
    // nothing.
    EXPECT_THROW(client.FetchPage(server.Base() + "second"), Error);
    // Released only after the check, so the first exchange can then finish with "late".
    release.set_value();
    EXPECT_EQ(first.get(), "late");
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, CancelEndsAWaitingExchangeAsAFailure)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ScriptedServer server([&](const std::string&, int) {
        released.wait();
        // Even after release the reply is empty and closes, so only the cancel can end the first
        // fetch as a failure.
        return ScriptedServer::Reply{"", true};
    });
    HttpClient client;
    auto first = std::async(std::launch::async, [&] { return client.FetchPage(server.Base() + "never"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancel comes from the test thread and ends the fetch that is blocked on the other thread.
    client.Cancel();
    EXPECT_THROW(first.get(), Error);
    release.set_value();
    // A cancel with nothing under way ends the next exchange before it sends anything.
    client.Cancel();
    EXPECT_THROW(client.FetchPage(server.Base() + "next"), Error);
    // Still one request: the exchange after the idle cancel sent nothing.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(client.Busy());
}

// libcurl itself calls these exchanges a success: a head that never reached its empty line, or
// a head line that begins with a NUL or a bare CR.
TEST(HttpClient, AHeadCutOffOrBrokenByNulOrBareCrIsAFailureAndWritesNothing)
{
    // Heads cut before their empty line, a 100 with no final head after it, a NUL or bare CR
    // starting a line, a CR or control byte inside a value, versions without proper digits, and a
    // chunk cut short. The explicit length of 46 keeps the NUL and the bytes after it.
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
        "HTTP/1.1 200 OK\r\n",
        "HTTP/1.1 200 OK",
        "HTTP/1.1 100 Continue\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
        std::string("HTTP/1.1 200 OK\r\n\0X: 1\r\nContent-Length: 5\r\n\r\nhello", 46),
        "HTTP/1.1 200 OK\r\n\rX: 1\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nX: a\rb\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nX: a\x01b\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/\x8A\x01x 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        // A status line names its version in digits.
        "HTTP/. 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1. 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
    };
    for (const std::string& reply : cases) {
        // Every reply closes, so nothing more can come to complete it.
        ScriptedServer server([&](const std::string&, int) { return Raw(reply, true); });
        HttpClient client;
        EXPECT_THROW(client.FetchPage(server.Base() + "page"), Error) << reply;
        TempFile file;
        try {
            client.FetchToFile(server.Base() + "file.txt", file.f);
            ADD_FAILURE() << "no failure for " << reply;
        } catch (const Error&) {
        }
        // Whatever each case does to the file, the full body "hello" must never end up in it.
        EXPECT_EQ(file.Content().find("hello"), std::string::npos) << reply;
    }
}

TEST(HttpClient, OnlyStatus100IsPassedOverAndNoOtherInformationalStatusIsWaitedOn)
{
    const std::string fine = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // 101, 102 and 103 are each followed by a proper 200, and 199 comes alone; all must fail
    // instead of being passed over like 100.
    const std::string cases[] = {
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + fine, "HTTP/1.1 102 Processing\r\n\r\n" + fine,
        "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + fine,
        "HTTP/1.1 199 Other\r\n\r\n",  // alone: the connection stays open and nothing follows
    };
    for (const std::string& reply : cases) {
        // Without close the connection stays open, so a client that waited for one more head after
        // 199 would block forever.
        ScriptedServer server([&](const std::string&, int) { return Raw(reply); });
        HttpClient client;
        auto fetch = std::async(std::launch::async, [&] { return client.FetchPage(server.Base() + "x"); });
        // If the fetch hangs, the cancel lets fetch.get() return and the row is reported.
        if (fetch.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            client.Cancel();
            ADD_FAILURE() << "still waiting for " << reply;
        }
        EXPECT_THROW(fetch.get(), Error) << reply;
    }
}

TEST(HttpClient, ALocationInAChunkedTrailerDecidesNothing)
{
    ScriptedServer server([](const std::string&, int) {
        // The Location arrives only in the trailer after the last chunk, so it does not fail the
        // exchange as a Location header would.
        return Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nLocation: /x\r\n\r\n");
    });
    HttpClient client;
    EXPECT_EQ(client.FetchPage(server.Base() + "a"), "hello");
    TempFile file;
    client.FetchToFile(server.Base() + "b", file.f);
    EXPECT_EQ(file.Content(), "hello");
}

TEST(HttpClient, APageWithoutEndFailsAtTheLimitInsteadOfFillingTheMemory)
{
    // The connection stays open and the body has no length: only the limit ends it.
    ScriptedServer server([](const std::string&, int) {
        // kMaxPageBytes plus 4096 bytes, with no length and no close: the page limit is the only
        // thing that can stop the read.
        return Raw("HTTP/1.1 200 OK\r\n\r\n" + std::string(kMaxPageBytes + 4096, 'x'));
    });
    HttpClient client;
    EXPECT_THROW(client.FetchPage(server.Base() + "endless"), Error);
    EXPECT_FALSE(client.Busy());
}

TEST(HttpClient, PagesAndFilesAreBoundedByTheirLimits)
{
    ScriptedServer server([](const std::string& r, int) {
        const std::string target = ScriptedServer::Target(r);
        return ScriptedServer::Ok(std::string(target == "/small" ? 100 : 101, 'b'));
    });
    HttpClient client;
    // Both limits are 100 bytes, so the order of the arguments does not matter here: 100 bytes
    // pass and 101 fail, for pages and files alike.
    client.SetLimits(100, 100);
    EXPECT_EQ(client.FetchPage(server.Base() + "small").size(), 100u);
    EXPECT_THROW(client.FetchPage(server.Base() + "large"), Error);
    TempFile file;
    client.FetchToFile(server.Base() + "small", file.f);
    EXPECT_EQ(file.Content().size(), 100u);
    TempFile second;
    EXPECT_THROW(client.FetchToFile(server.Base() + "large", second.f), Error);
    // A failed file download may leave up to the limit in the file, but no more.
    EXPECT_LE(second.Content().size(), 100u);
}

TEST(HttpClient, AFullDiskFailsTheDownload)
{
    // Every write to /dev/full fails for lack of space; where that device does not exist, the test
    // is skipped.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Ok("a small file"); });
    HttpClient client;
    // The write error has to come back as an Error, even for a body this small.
    EXPECT_THROW(client.FetchToFile(server.Base() + "f.txt", full), Error);
    std::fclose(full);
}
