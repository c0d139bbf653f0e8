// The sync of places and bookmarks: the records and their merge, and whole exchanges of two
// profiles (two Config.ini files) against a real WebDAV server on 127.0.0.1 (lighttpd, started
// by the test command: TXT_TEST_WEBDAV) and against a server that misbehaves on purpose.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "reader/book_places.h"
#include "settings/option_table.h"
#include "sync/sync_engine.h"

namespace txt {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        char pattern[] = "/tmp/txt-sync-test.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// A novel of `chapters` chapters, UTF-8, line breaks LF.
std::string Novel(int chapters)
{
    std::string text = "书名：同步之书\n作者：某人\n\n";
    for (int k = 1; k <= chapters; ++k) {
        text += "第" + std::to_string(k) + "章 山外青山\n\n";
        for (int p = 0; p < 40; ++p)
            text += "　　他走过第" + std::to_string(k) + "座桥，又看见了" + std::to_string(p) + "棵树。\n";
    }
    return text;
}

NamedBookmark Mark(const std::string& utf8Name, std::int64_t characters)
{
    NamedBookmark mark;
    mark.name = Utf8ToGbk(utf8Name);
    mark.place.characters = characters;
    mark.place.byteGuess = characters * 2;
    mark.place.context = Utf8ToGbk("他走过" + std::to_string(characters));
    return mark;
}

std::vector<std::string> Names(const std::vector<NamedBookmark>& marks)
{
    std::vector<std::string> names;
    for (const NamedBookmark& mark : marks) names.push_back(Gb18030ToUtf8(mark.name));
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------------------------
// The records.

TEST(SyncRecords, TheSameNovelUnderAnotherNameAndEncodingHasOneFingerprint)
{
    TempFolder folder;
    const std::string novel = Novel(30);
    std::string crlf;
    for (char c : novel) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WriteAll(folder.path / "a.txt", novel);                     // UTF-8, LF
    WriteAll(folder.path / "另一个名字.txt", Utf8ToGbk(crlf));  // GBK, CR LF
    WriteAll(folder.path / "bom.txt", "\xEF\xBB\xBF" + novel);  // UTF-8 with its mark
    std::string changedEnd = novel;
    changedEnd[changedEnd.size() - 3] = 'X';
    WriteAll(folder.path / "changed.txt", changedEnd);
    const std::string a = BookFingerprint(ReadBookFileAs((folder.path / "a.txt").string(), std::nullopt).text);
    EXPECT_TRUE(IsFingerprint(a));
    EXPECT_EQ(a, BookFingerprint(ReadBookFileAs((folder.path / "另一个名字.txt").string(), std::nullopt).text));
    EXPECT_EQ(a, BookFingerprint(ReadBookFileAs((folder.path / "bom.txt").string(), std::nullopt).text));
    EXPECT_NE(a, BookFingerprint(ReadBookFileAs((folder.path / "changed.txt").string(), std::nullopt).text));
    EXPECT_NE(BookFingerprint("short"), BookFingerprint("shorT"));
}

TEST(SyncRecords, FilesReadBackAndForeignOrDamagedFilesGiveNothing)
{
    PlaceRecord record;
    record.time = 1'800'000'000'123;
    record.bookName = Utf8ToGbk("书 名=%");
    record.chapter = 7;
    record.chapterTitle = Utf8ToGbk("第八章 归来\t");
    record.permille = 333;
    record.wholeBook = true;
    record.place = BookPlace{1234, 2400, Utf8ToGbk("他走过，第")};
    const std::string file = EncodePlaceFile("m-one", record);
    const auto back = DecodePlaceFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->time, record.time);
    EXPECT_EQ(back->bookName, record.bookName);
    EXPECT_EQ(back->chapter, 7);
    EXPECT_EQ(back->chapterTitle, record.chapterTitle);
    EXPECT_EQ(back->permille, 333);
    EXPECT_TRUE(back->wholeBook);
    EXPECT_EQ(back->place.context, record.place.context);

    MarkJournal journal;
    journal[MarkId(Mark("甲", 10))] = MarkState{5, false, Mark("甲", 10)};
    journal["00000000000000ff"] = MarkState{9, true, {}};
    const auto marks = DecodeMarksFile(EncodeMarksFile("m-one", journal));
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->size(), 2u);
    EXPECT_EQ(marks->at(MarkId(Mark("甲", 10))).mark.name, Mark("甲", 10).name);
    EXPECT_TRUE(marks->at("00000000000000ff").deleted);

    const std::string foreign[] = {
        "",
        "<html>not ours</html>",
        "txtreader-sync place 2\ntime=1\ncharacters=1\nbyte=1\ncontext=x\n",  // a later version
        "txtreader-sync place 1\ntime=1\nbyte=1\ncontext=x\n",                // a field missing
        "txtreader-sync place 1\ntime=-5\ncharacters=1\nbyte=1\ncontext=x\n",
        "txtreader-sync place 1\ntime=1\ncharacters=1\nbyte=1\ncontext=%4\n",
        "txtreader-sync place 1\ntime=1\ncharacters=1\nbyte=1\ncontext=x\nno equals sign\n",
        "txtreader-sync place 1\ntime=1\ncharacters=1\nbyte=1\ncontext=x\npermille=2000\n",
    };
    for (const std::string& text : foreign) EXPECT_FALSE(DecodePlaceFile(text)) << text;
    EXPECT_FALSE(DecodeMarksFile("txtreader-sync marks 1\nmark=zz\t1\talive\n"));
    EXPECT_FALSE(DecodeMarksFile("txtreader-sync marks 1\nmark=00000000000000ff\t1\tmaybe\n"));
    EXPECT_FALSE(DecodeMarksFile(EncodePlaceFile("m", record)));
    EXPECT_FALSE(DecodeIndexFile("txtreader-sync index 1\nbook=nothex\t1\n"));
}

TEST(SyncRecords, TheMergeKeepsTheUnionAndADeletionStaysDeleted)
{
    const NamedBookmark a = Mark("甲", 10), b = Mark("乙", 20), c = Mark("丙", 30);
    // Machine one had a and b, machine two had a; one adds c, two deletes a.
    MarkJournal one, two;
    NoteLocalMarks(one, {a, b}, 100);
    two = one;
    NoteLocalMarks(one, {a, b, c}, 200);
    NoteLocalMarks(two, {b}, 300);
    MarkJournal merged = one;
    MergeJournal(merged, two);
    EXPECT_EQ(Names(ApplyJournal({a, b, c}, merged)), (std::vector<std::string>{"丙", "乙"}));
    EXPECT_EQ(Names(ApplyJournal({b}, merged)), (std::vector<std::string>{"丙", "乙"}));
    // Merging the older state again brings nothing back, in either order.
    MarkJournal again = two;
    MergeJournal(again, one);
    EXPECT_EQ(Names(ApplyJournal({b}, again)), (std::vector<std::string>{"丙", "乙"}));
    // Added again after its deletion: alive again, later than the tombstone.
    NoteLocalMarks(merged, {a, b, c}, 250);
    EXPECT_FALSE(merged.at(MarkId(a)).deleted);
    EXPECT_GT(merged.at(MarkId(a)).time, 300);
}

// ---------------------------------------------------------------------------------------------
// Exchanges with a server.

// Whether the test command started the services (it then starts the WebDAV server too).
bool InTestCommand()
{
    return std::getenv("TXT_TEST_DISPLAY") != nullptr;
}

struct Profile {
    TempFolder home;
    fs::path config = home.path / "Config.ini";
    OptionStore store = OptionStore::ForFile(config.string());
};

struct Server {
    std::string url, user, password;
};

std::optional<Server> RealServer()
{
    const char* url = std::getenv("TXT_TEST_WEBDAV");
    if (!url || !*url) return std::nullopt;
    return Server{url, std::getenv("TXT_TEST_WEBDAV_USER"), std::getenv("TXT_TEST_WEBDAV_PASSWORD")};
}

#define NEED_REAL_SERVER(server)                                                                      \
    const std::optional<Server> server = RealServer();                                                \
    if (!server) {                                                                                    \
        if (InTestCommand()) FAIL() << "the test command started no WebDAV server (TXT_TEST_WEBDAV)"; \
        GTEST_SKIP() << "no WebDAV server: run under tools/test-services.sh (start_webdav_server)";   \
    }

void Configure(const Profile& profile, const std::string& url, const std::string& user, const std::string& folder)
{
    profile.store.Set(kSyncUrl, url);
    profile.store.Set(kSyncUser, user);
    profile.store.Set(kSyncFolder, folder);
}

// One sync of every book the profile knows, as the worker and txtbook do.
SyncOutcome SyncAll(const Profile& profile, const std::string& password, bool push = true, bool pull = true,
                    long timeout = 30)
{
    SyncConfig config = ReadSyncConfig(profile.store, password);
    config.dav.timeoutSeconds = timeout;
    WebDavClient client(config.dav);
    std::vector<LocalBook> books;
    for (const std::string& fingerprint : SyncedBooks(profile.store))
        books.push_back(ReadLocalBook(profile.store, fingerprint, ServerNow(profile.store)));
    SyncOutcome outcome = ExchangeBooks(client, config.machine, books, push, pull);
    ApplyOutcome(profile.store, outcome);
    return outcome;
}

PlaceRecord PlaceIn(const std::string& bookGbk, int chapter)
{
    const std::string heading = Utf8ToGbk("第" + std::to_string(chapter + 1) + "章");
    const std::size_t offset = bookGbk.find(heading);
    PlaceRecord record;
    record.chapter = chapter;
    record.chapterTitle = heading;
    record.permille = static_cast<int>(PercentOf(offset, bookGbk.size()) * 10);
    record.place = PlaceAt(bookGbk, offset);
    return record;
}

std::string UniqueFolder()
{
    static int n = 0;
    return "txtreader-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "/";
}

TEST(SyncServer, APlaceAndBookmarksCrossFromOneProfileToTheOther)
{
    NEED_REAL_SERVER(server);
    TempFolder books;
    WriteAll(books.path / "work.txt", Novel(30));
    std::string crlf;
    for (char c : Novel(30)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WriteAll(books.path / "home-copy.txt", Utf8ToGbk(crlf));
    const BookFile atWork = ReadBookFileAs((books.path / "work.txt").string(), std::nullopt);
    const BookFile atHome = ReadBookFileAs((books.path / "home-copy.txt").string(), std::nullopt);
    const std::string fingerprint = BookFingerprint(atWork.text);
    ASSERT_EQ(fingerprint, BookFingerprint(atHome.text));
    const Text workName = "work", homeName = "home-copy";

    Profile work, home;
    const std::string folder = UniqueFolder();
    Configure(work, server->url, server->user, folder);
    Configure(home, server->url, server->user, folder);

    // Home read to chapter 3 first; work read on to chapter 12 later.
    NoteBookPlace(home.store, fingerprint, homeName, PlaceIn(atHome.text, 2), 1000);
    SaveBookmarks(home.store, homeName, {Mark("家里的书签", 50)});
    SyncAll(home, server->password);
    NoteBookPlace(work.store, fingerprint, workName, PlaceIn(atWork.text, 11), 5000);
    SaveBookmarks(work.store, workName, {Mark("公司的书签", 70), Mark("要删的书签", 90)});
    SyncAll(work, server->password);
    SyncAll(home, server->password);

    // Home learns where work read: chapter 12, and that place is found in home's copy.
    const auto remote = RemotePlace(home.store, fingerprint);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->chapter, 11);
    EXPECT_EQ(remote->bookName, workName);
    const FoundPlace found = FindPlace(atHome.text, remote->place);
    EXPECT_EQ(found.offset, atHome.text.find(Utf8ToGbk("第12章")));
    EXPECT_GT(remote->time, LocalPlace(home.store, fingerprint)->time);
    // The bookmarks of both, on both.
    EXPECT_EQ(Names(LoadBookmarks(home.store, homeName)),
              (std::vector<std::string>{"公司的书签", "家里的书签", "要删的书签"}));
    SyncAll(work, server->password);
    EXPECT_EQ(Names(LoadBookmarks(work.store, workName)),
              (std::vector<std::string>{"公司的书签", "家里的书签", "要删的书签"}));
    // Work's older place is no news for work itself; home's is older than work's.
    ASSERT_TRUE(RemotePlace(work.store, fingerprint));
    EXPECT_LT(RemotePlace(work.store, fingerprint)->time, LocalPlace(work.store, fingerprint)->time);

    // Deleted at home: gone at work, and it stays gone after more syncs on both.
    std::vector<NamedBookmark> marks = LoadBookmarks(home.store, homeName);
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [](const NamedBookmark& m) { return Gb18030ToUtf8(m.name) == "要删的书签"; }),
                marks.end());
    SaveBookmarks(home.store, homeName, marks);
    SyncAll(home, server->password);
    SyncAll(work, server->password);
    SyncAll(home, server->password);
    SyncAll(work, server->password);
    const std::vector<std::string> left{"公司的书签", "家里的书签"};
    EXPECT_EQ(Names(LoadBookmarks(work.store, workName)), left);
    EXPECT_EQ(Names(LoadBookmarks(home.store, homeName)), left);

    // The password is in neither profile.
    for (const Profile* profile : {&work, &home}) {
        const std::string ini = ReadAll(profile->config);
        EXPECT_EQ(ini.find(server->password), std::string::npos);
        EXPECT_NE(ini.find("txtreader-"), std::string::npos);  // the folder is
    }
}

TEST(SyncServer, AForeignOrDamagedFileOnTheServerIsSkippedAndReported)
{
    NEED_REAL_SERVER(server);
    const std::string folder = UniqueFolder();
    const std::string book(40'000, 'a');
    const std::string fingerprint = BookFingerprint(book);
    Profile one, two;
    Configure(one, server->url, server->user, folder);
    Configure(two, server->url, server->user, folder);
    NoteBookPlace(one.store, fingerprint, "one", PlaceRecord{0, "", 0, "", 500, false, PlaceAt(book, 20'000)}, 10);
    SyncAll(one, server->password);
    NoteBookPlace(two.store, fingerprint, "two", PlaceRecord{0, "", 0, "", 100, false, PlaceAt(book, 4000)}, 5);

    // Another program's files beside ours, and one machine's files damaged.
    WebDavClient client(ReadSyncConfig(one.store, server->password).dav);
    client.PutAtomic("notes.txt", "someone else's file");
    client.EnsureFolder("photos/");
    client.EnsureFolder("m-0bad/");
    client.PutAtomic("m-0bad/index.txt", "txtreader-sync index 1\nbook=" + fingerprint + "\t1\n");
    client.PutAtomic("m-0bad/" + fingerprint + ".place", "<?xml version=\"1.0\"?><garbage/>");
    client.PutAtomic("m-0bad/" + fingerprint + ".marks", "txtreader-sync marks 1\nmark=bad\n");
    const std::string machineOne = one.store.Get(kSyncMachine);

    const SyncOutcome outcome = SyncAll(two, server->password);
    std::vector<std::string> skipped = outcome.skipped;
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"m-0bad/" + fingerprint + ".marks", "m-0bad/" + fingerprint + ".place",
                                                 "photos/"}));
    // The good machine's place came through all the same.
    ASSERT_TRUE(RemotePlace(two.store, fingerprint));
    EXPECT_EQ(RemotePlace(two.store, fingerprint)->place.characters, 20'000);
    (void)machineOne;
}

TEST(SyncServer, HttpsWithACertificateTheSystemDoesNotTrustIsRefused)
{
    const char* tls = std::getenv("TXT_TEST_WEBDAV_TLS");
    if (!tls) {
        if (InTestCommand()) FAIL() << "the test command started no HTTPS WebDAV server";
        GTEST_SKIP() << "no HTTPS WebDAV server: run under tools/test-services.sh";
    }
    DavSettings settings;
    settings.url = tls;
    settings.user = std::getenv("TXT_TEST_WEBDAV_USER");
    settings.password = std::getenv("TXT_TEST_WEBDAV_PASSWORD");
    WebDavClient client(settings);
    try {
        client.Check();
        FAIL() << "a self-signed certificate was taken";
    } catch (const DavError& error) {
        EXPECT_EQ(error.Failure(), DavFailure::Tls) << error.what();
    }
}

TEST(SyncServer, PlainHttpGoesOnlyToThisMachineUnlessAllowed)
{
    DavSettings settings;
    for (const char* url : {"http://127.0.0.1:1/", "http://localhost/", "http://[::1]:8/", "https://example.org/"})
        EXPECT_NO_THROW((void)WebDavClient(DavSettings{url})) << url;
    for (const char* url : {"http://192.168.1.9/dav/", "http://example.org/", "http://127.0.0.1.example.org/"}) {
        try {
            WebDavClient client(DavSettings{url});
            ADD_FAILURE() << url;
        } catch (const DavError& error) {
            EXPECT_EQ(error.Failure(), DavFailure::PlainHttp) << url;
        }
        DavSettings allowed{url};
        allowed.allowPlainHttp = true;
        EXPECT_NO_THROW((void)WebDavClient(allowed)) << url;
    }
    for (const char* url : {"", "ftp://127.0.0.1/", "http://", "http://a b/", "http://x/\n"}) {
        try {
            WebDavClient client(DavSettings{url});
            ADD_FAILURE() << url;
        } catch (const DavError& error) {
            EXPECT_EQ(error.Failure(), DavFailure::Address) << url;
        }
    }
}

// The misbehaving server of tests/sync/fault_dav.py, for the whole test program.
class FaultServer {
public:
    FaultServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string script = std::string(TXT_SOURCE_DIR) + "/tests/sync/fault_dav.py";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::FILE* out = fdopen(fds[0], "r");
        int port = 0;
        if (out && std::fscanf(out, "%d", &port) == 1) url_ = "http://127.0.0.1:" + std::to_string(port) + "/";
        if (out) std::fclose(out);
    }
    ~FaultServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

FaultServer& Faults()
{
    static FaultServer server;
    return server;
}

TEST(SyncFaults, EachFailureIsNamedAndTheLocalStateStaysAsItWas)
{
    ASSERT_FALSE(Faults().Url().empty()) << "the fault server did not start";
    struct Case {
        const char* mode;
        DavFailure failure;
        int status;
    };
    const Case cases[] = {
        {"s401", DavFailure::Credentials, 401}, {"s403", DavFailure::Permission, 403},
        {"s404", DavFailure::NotFound, 404},    {"s405", DavFailure::NotWebDav, 405},
        {"s409", DavFailure::Conflict, 409},    {"s412", DavFailure::Changed, 412},
        {"s500", DavFailure::Server, 500},      {"s507", DavFailure::Full, 507},
        {"slow", DavFailure::Timeout, 0},       {"drop", DavFailure::Dropped, 0},
        {"notdav", DavFailure::NotWebDav, 207}, {"html", DavFailure::NotWebDav, 200},
        {"huge", DavFailure::TooLarge, 0},      {"movefail", DavFailure::Changed, 412},
    };
    const std::string book(10'000, 'b');
    const std::string fingerprint = BookFingerprint(book);
    for (const Case& c : cases) {
        Profile profile;
        Configure(profile, Faults().Url() + c.mode + "/", "u", "txtreader/");
        ReadSyncConfig(profile.store);  // the machine's name, made once
        NoteBookPlace(profile.store, fingerprint, "b", PlaceRecord{0, "", 0, "", 10, false, PlaceAt(book, 1000)}, 7);
        SaveBookmarks(profile.store, "b", {Mark("书签", 5)});
        const std::string before = ReadAll(profile.config);
        try {
            // movefail: the folder must exist for the write to reach the index's MOVE.
            if (std::string(c.mode) == "movefail") {
                WebDavClient(ReadSyncConfig(profile.store, "pw").dav).EnsureFolder("");
            }
            SyncAll(profile, "pw", true, true, 2);
            ADD_FAILURE() << c.mode << ": no failure";
        } catch (const DavError& error) {
            EXPECT_EQ(error.Failure(), c.failure) << c.mode << ": " << error.what();
            EXPECT_EQ(error.Status(), c.status) << c.mode;
            EXPECT_FALSE(std::string(error.what()).empty());
        }
        EXPECT_EQ(ReadAll(profile.config), before) << c.mode;
    }
}

TEST(SyncFaults, AClockHoursOffIsMeasuredAndPlacesAreTimedOnTheServersClock)
{
    ASSERT_FALSE(Faults().Url().empty());
    const std::string book(10'000, 'c');
    const std::string fingerprint = BookFingerprint(book);
    Profile slowClock, rightClock;
    Configure(slowClock, Faults().Url() + "skew/", "u", "skewed/");
    Configure(rightClock, Faults().Url() + "skew/", "u", "skewed/");
    WebDavClient(ReadSyncConfig(slowClock.store, "pw").dav).EnsureFolder("");
    // This machine's clock is three hours behind the server's: measured at the first exchange.
    SyncAll(slowClock, "pw");
    EXPECT_NEAR(slowClock.store.Get(kSyncClockOffset), 3 * 3600, 5);
    // A place read now is timed on the server's clock, so it is later than one read a minute ago
    // on the other machine, whose clock the server's agrees with.
    NoteBookPlace(rightClock.store, fingerprint, "c", PlaceRecord{0, "", 0, "", 0, false, PlaceAt(book, 100)},
                  SyncClockNow() + 3 * 3600 * 1000 - 60'000);
    SyncAll(rightClock, "pw");
    NoteBookPlace(slowClock.store, fingerprint, "c", PlaceRecord{0, "", 0, "", 0, false, PlaceAt(book, 9000)},
                  ServerNow(slowClock.store));
    SyncAll(slowClock, "pw");
    SyncAll(rightClock, "pw");
    ASSERT_TRUE(RemotePlace(rightClock.store, fingerprint));
    EXPECT_EQ(RemotePlace(rightClock.store, fingerprint)->place.characters, 9000);
    EXPECT_GT(RemotePlace(rightClock.store, fingerprint)->time, LocalPlace(rightClock.store, fingerprint)->time);
}

}  // namespace
}  // namespace txt
