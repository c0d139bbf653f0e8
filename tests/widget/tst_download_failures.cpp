// The download window against scripted servers on 127.0.0.1: failed exchanges and what stays,
// the search's page count, the file-name rule, the refusals, and the client held by one
// command at a time.
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <future>
#include <map>
#include <mutex>

#include "download/site.h"
#include "download_window_fixture.h"
#include "tests/unit/download_test_server.h"

using namespace txt;
using namespace txt::test;

namespace {

using Reply = ScriptedServer::Reply;

std::string Item(int n, const std::string& title)
{
    return "<li><a href=\"b/" + std::to_string(n) + ".html\">" + title + "</a></li>\r\n";
}
std::string Detail(const std::string& link)
{
    return "<p></li><li><a href=\"" + link + "\">down</a></li>";
}
std::string SearchItem(int n, const std::string& title)
{
    return "<div class=\"title\"><a href=\"b/" + std::to_string(n) + ".html\" target=\"_blank\">" + title +
           "</a></div>\r\n";
}
std::string Pager(const std::string& count)
{
    return "<ul><li class=\"p_total\">1/" + count + "</li></ul>\r\n";
}

// A site whose pages are given by target; anything else is a 404.
class Site {
public:
    std::map<std::string, Reply> pages;
    std::mutex mutex;
    std::unique_ptr<ScriptedServer> server;

    Site()
    {
        server = std::make_unique<ScriptedServer>([this](const std::string& request, int) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = pages.find(ScriptedServer::Target(request));
            return it == pages.end() ? ScriptedServer::Status(404, "Not Found") : it->second;
        });
    }
    void Page(const std::string& target, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        pages[target] = ScriptedServer::Ok(body);
    }
    void Answer(const std::string& target, const Reply& reply)
    {
        std::lock_guard<std::mutex> lock(mutex);
        pages[target] = reply;
    }
    std::string Base() const { return server->Base(); }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const std::string& r : server->Requests()) targets.push_back(ScriptedServer::Target(r));
        return targets;
    }
    int Count(const std::string& target) const
    {
        int n = 0;
        for (const std::string& t : Targets()) n += t == target;
        return n;
    }
};

// Every file below a folder, recursively.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

}  // namespace

class TestDownloadFailures : public QObject {
    Q_OBJECT

private slots:
    void top60DetailFailsAfterFiveLines()
    {
        Site site;
        std::string newest, today = Item(20, "today");
        for (int i = 1; i <= 8; ++i) newest += Item(i, "book" + std::to_string(i));
        site.Page("/top.aspx", Gbk("<b>最新TOP60</b></td>") + newest + Gbk("<b>今日TOP60</b></td>") + today +
                                   Gbk("<b>本周TOP60</b></td><b>总榜TOP60</b></td></html>"));
        for (int i = 1; i <= 5; ++i) site.Page("/b/" + std::to_string(i) + ".html", Detail("http://x.test/a.txt"));
        site.Page("/b/20.html", Detail("http://x.test/t.txt"));
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.btn4Click();
        QVERIFY(w.LastWasErrorBox(QStringLiteral("更新热门小说失败！")));
        QCOMPARE(f.lst1->count(), 5);
        QCOMPARE(f.lst1->EntryAt(4), Gbk("book5 下载地址：http://x.test/a.txt"));
        QCOMPARE(f.btn4->text(), QStringLiteral("正在更新..."));
        QCOMPARE(f.grp1->title(), QStringLiteral("正在更新，请稍候..."));
        QVERIFY(w.AllButtonsEnabled());
        QCOMPARE(site.Count("/b/6.html"), 1);
        QCOMPARE(site.Count("/b/7.html"), 0);
        // 今日TOP60 after the failed 最新TOP60: only its own button's caption comes back.
        f.btn1Click();
        QCOMPARE(f.lst1->count(), 1);
        QCOMPARE(f.grp1->title(), QStringLiteral("今日TOP60更新完成"));
        QCOMPARE(f.btn1->text(), QStringLiteral("今日TOP60"));
        QCOMPARE(f.btn4->text(), QStringLiteral("正在更新..."));
        QCOMPARE(w.Messages(), 1);
    }

    void categoryFailuresKeepTheProgressCaptions()
    {
        Site site;
        site.Answer("/kehuan/", ScriptedServer::Status(302, "Found", "moved", "Location: /elsewhere/\r\n"));
        site.Page("/elsewhere/", Gbk("本类本周排行榜") + Item(1, "x") + Gbk("分类文章列表"));
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.lst1->AddEntry("old line");
        f.cbb2->setCurrentIndex(2);
        f.btn7Click();
        QVERIFY(w.LastWasErrorBox(QStringLiteral("更新排行榜失败！")));
        QCOMPARE(f.grp1->title(), QStringLiteral("正在更新“科幻、穿越”,请稍候..."));
        QCOMPARE(f.btn7->text(), QStringLiteral("更新\"科幻、穿越\""));
        QCOMPARE(f.lst1->count(), 0);
        QCOMPARE(site.Count("/elsewhere/"), 0);  // the redirect is not followed
        QVERIFY(w.AllButtonsEnabled());
        // A refused connection fails the same way.
        f.UseSiteBase("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
        f.cbb2->setCurrentIndex(10);
        f.btn7Click();
        QCOMPARE(w.Messages(), 2);
        QCOMPARE(f.grp1->title(), QStringLiteral("正在更新“古典”,请稍候..."));
        QCOMPARE(f.btn7->text(), QStringLiteral("更新\"古典\""));
    }

    void searchFetchesPagesByTheCount()
    {
        Site site;
        const std::string address = "/search.aspx?keyword=";
        site.Page(address + "one&where=title", Pager("1") + SearchItem(1, "a") + SearchItem(2, "b"));
        site.Page(address + "zero&where=title", Pager("0") + SearchItem(1, "a"));
        site.Page(address + "neg&where=title", Pager("-1") + SearchItem(1, "a"));
        site.Page(address + "three&where=title", Pager("3") + SearchItem(9, "not listed"));
        for (int n = 1; n <= 3; ++n)
            site.Page(address + "three&where=title&page=" + std::to_string(n), SearchItem(n, "p" + std::to_string(n)));
        for (int n : {1, 2}) site.Page("/b/" + std::to_string(n) + ".html", "<script></script></li><li><a href=\"L\">");
        site.Page("/b/3.html", "");
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        for (const auto& [keyword, lines] : std::vector<std::pair<QString, int>>{{"one", 2}, {"zero", 1}, {"neg", 1}}) {
            const int before = int(site.Targets().size());
            f.edt1->setText(keyword);
            f.btn2Click();
            QCOMPARE(f.lst2->count(), lines);
            const std::vector<std::string> targets = site.Targets();
            QCOMPARE(targets[before], address + keyword.toStdString() + "&where=title");
            QCOMPARE(int(targets.size()) - before, 1 + lines);  // one results page, then the details
        }
        f.edt1->setText(QStringLiteral("three"));
        const std::size_t before = site.Targets().size();
        f.btn2Click();
        const std::vector<std::string> all = site.Targets();
        const std::vector<std::string> targets(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const std::vector<std::string> expected = {address + "three&where=title",
                                                   address + "three&where=title&page=1",
                                                   "/b/1.html",
                                                   address + "three&where=title&page=2",
                                                   "/b/2.html",
                                                   address + "three&where=title&page=3",
                                                   "/b/3.html"};
        QVERIFY(targets == expected);
        QVERIFY(Lines(f.lst2) ==
                (std::vector<Text>{Gbk("p1 下载地址：L"), Gbk("p2 下载地址：L"), Gbk("p3 下载地址：")}));
        QCOMPARE(w.Messages(), 0);
    }

    void searchFailuresAndTheEmptyKeyword()
    {
        Site site;
        const std::string address = "/search.aspx?keyword=";
        site.Page(address + "a%20b%26c&where=content", "<html>no pager</html>");
        site.Page(address + "two&where=title", Pager("2"));
        site.Page(address + "two&where=title&page=1", SearchItem(1, "first"));
        site.Page("/b/1.html", Detail("x"));
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.lst2->AddEntry("old line");
        f.edt1->setText(QStringLiteral(" \t "));
        f.btn2Click();
        QVERIFY(w.LastWasPlainBox(QStringLiteral("请输入搜索内容")));
        QVERIFY(site.Targets().empty());
        QCOMPARE(f.lst2->count(), 1);
        QVERIFY(w.AllButtonsEnabled());
        // 内容, and a keyword whose blank and ampersand stay inside the keyword.
        f.cbb1->setCurrentIndex(1);
        f.edt1->setText(QStringLiteral("a b&c"));
        f.btn2Click();
        QCOMPARE(site.Targets().back(), address + "a%20b%26c&where=content");
        QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，搜索的小说没有找到或您没有连接到网络！")));
        QVERIFY(Lines(f.lst2) == std::vector<Text>{"old line"});
        QCOMPARE(f.btn2->text(), QStringLiteral("搜索"));
        // Page 2 of 2 fails: its progress text stays, and double-clicks do nothing until a
        // later search completes a page.
        f.cbb1->setCurrentIndex(0);
        f.edt1->setText(QStringLiteral("two"));
        f.btn2Click();
        QCOMPARE(w.Messages(), 3);
        QCOMPARE(w.Status(), QStringLiteral("搜索 two 共找到 2 页,当前第 2 页."));
        QCOMPARE(f.lst2->count(), 1);
        QVERIFY(w.AllButtonsEnabled());
        const std::size_t requests = site.Targets().size();
        Choose(f.lst2, 0);
        f.lst2DblClick();
        QCOMPARE(w.Messages(), 3);
        QCOMPARE(site.Targets().size(), requests);
        QVERIFY(w.Downloads().isEmpty());
    }

    void downloadNamesTheFileByTheRule()
    {
        Site site;
        site.Page("/files/novel-1234.rar", "rar bytes");
        site.Page("/files/a.txt", "text bytes");
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.lst2->AddEntry(DownloadEntry(Gbk("一二三四五六七八九十甲乙"), site.Base() + "files/novel-1234.rar"));
        f.lst2->AddEntry(DownloadEntry(Gbk("三国志"), site.Base() + "files/a.txt"));
        f.lst2->AddEntry(DownloadEntry(Gbk("红楼梦的书名很长很长"), "a.txt"));
        Choose(f.lst2, 0);
        f.lst2DblClick();
        QCOMPARE(ReadFile(w.DownFolder() + QStringLiteral("/一二三四五六七八九十甲乙 .rar")), std::string("rar bytes"));
        Choose(f.lst2, 1);
        f.lst2DblClick();
        QCOMPARE(ReadFile(w.DownFolder() + QStringLiteral("/三国志 下载地址：h.txt")), std::string("text bytes"));
        QCOMPARE(w.Messages(), 2);
        QVERIFY(w.LastWasPlainBox(w.folder.Path() + QStringLiteral("/down/三国志 下载地址：h.txt 下载完成.")));
        // A link shorter than ten characters: the address is not the link, and the fetch fails;
        // the file that was created first stays, empty.
        Choose(f.lst2, 2);
        f.lst2DblClick();
        QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，请稍候再试！")));
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        QVERIFY(QFile::exists(w.DownFolder() + QStringLiteral("/红楼梦的书名很长很长 .txt")));
        QCOMPARE(ReadFile(w.DownFolder() + QStringLiteral("/红楼梦的书名很长很长 .txt")), std::string());
        QCOMPARE(site.Targets().size(), std::size_t(2));
    }

    void namesThatLeaveDownAreRefusedBeforeAnyFileIsCreated()
    {
        Site site;
        site.Page("/f/x.txt", "evil");
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        const std::string link = site.Base() + "f/x.txt";
        const std::string titles[] = {"..\\..\\..\\evil-one", "../../../evil-two", "C:evil-three-name",
                                      "evil\x01"
                                      "four-name",
                                      "evil\x81/five-name"};
        for (const std::string& title : titles) f.lst1->AddEntry(DownloadEntry(title, link));
        for (int row = 0; row < f.lst1->count(); ++row) {
            Choose(f.lst1, row);
            f.lst1DblClick();
            QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，请稍候再试！")));
            QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        }
        QCOMPARE(w.Messages(), int(std::size(titles)));
        QVERIFY(FilesBelow(w.folder.Path()).isEmpty());
        QDir above(w.folder.Path());
        above.cdUp();
        QVERIFY(above.entryList({QStringLiteral("*evil*")}, QDir::AllEntries).isEmpty());
        QVERIFY(site.Targets().empty());
    }

    // A failed download leaves its file, closed: empty, or with the bytes that arrived before
    // the failure; nothing of a refused response reaches it.
    void failedDownloadsLeaveTheirFiles()
    {
        Site site;
        site.Answer("/f/moved.txt", ScriptedServer::Status(302, "Found", "redirect body", "Location: /f/real.txt\r\n"));
        site.Answer("/f/cut.txt", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe first part", true});
        site.Answer("/f/later.txt", ScriptedServer::Status(404, "Not Found", "not yet"));
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.lst1->AddEntry(DownloadEntry(Gbk("本地文件的名字很长"), "file:///etc/hostname"));
        f.lst1->AddEntry(DownloadEntry(Gbk("跳转的小说名字很长"), site.Base() + "f/moved.txt"));
        f.lst1->AddEntry(DownloadEntry(Gbk("断开的小说名字很长"), site.Base() + "f/cut.txt"));
        f.lst1->AddEntry(DownloadEntry(Gbk("稍后再试的小说名字"), site.Base() + "f/later.txt"));
        for (int row = 0; row < 4; ++row) {
            Choose(f.lst1, row);
            f.lst1DblClick();
            QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，请稍候再试！")));
            QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        }
        const struct {
            QString name;
            std::string bytes;
        } left[] = {
            {QStringLiteral("本地文件的名字很长 .txt"), ""},
            {QStringLiteral("跳转的小说名字很长 .txt"), ""},
            {QStringLiteral("断开的小说名字很长 .txt"), "the first part"},
            {QStringLiteral("稍后再试的小说名字 .txt"), ""},
        };
        QCOMPARE(w.Downloads().size(), int(std::size(left)));
        for (const auto& file : left) QCOMPARE(ReadFile(w.DownFolder() + QLatin1Char('/') + file.name), file.bytes);
        QCOMPARE(site.Count("/f/real.txt"), 0);
        // The next double-click on the line tries again and replaces the file.
        site.Page("/f/later.txt", "now here");
        f.lst1DblClick();
        QCOMPARE(ReadFile(w.DownFolder() + QStringLiteral("/稍后再试的小说名字 .txt")), std::string("now here"));
        QCOMPARE(w.Downloads().size(), int(std::size(left)));
    }

    void noLineChosenAndTheStatusGate()
    {
        Site site;
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        f.lst1DblClick();  // an empty list
        QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，请稍候再试！")));
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        f.lst1->AddEntry(DownloadEntry("a title long enough", site.Base() + "f/a.txt"));
        f.lst1->clearSelection();
        f.lst1->setCurrentRow(-1);
        f.lst1DblClick();
        QCOMPARE(w.Messages(), 2);
        f.lst1MouseUp();
        QCOMPARE(f.lst1->toolTip(), QString());  // no line chosen: the hint stays
        // Another download (or a search page) shows in the panel: double-clicks do nothing.
        Choose(f.lst1, 0);
        f.stat1->SetPanelText(0, QStringLiteral("正在下载：x"));
        f.lst1DblClick();
        QCOMPARE(w.Messages(), 2);
        QVERIFY(site.Targets().empty());
        QVERIFY(w.Downloads().isEmpty());
    }

    void aDownloadIsRefusedWhileAListCommandHoldsTheClient()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // top.aspx is answered only when the test says so.
        ScriptedServer slow([&](const std::string& request, int) {
            if (ScriptedServer::Target(request) == "/top.aspx") {
                released.wait();
                return ScriptedServer::Ok(Gbk("<b>最新TOP60</b></td>") + Item(1, "listed") + Gbk("<b>今日TOP60</b>"));
            }
            if (ScriptedServer::Target(request) == "/b/1.html")
                return ScriptedServer::Ok(Detail("http://x.test/y.txt"));
            return ScriptedServer::Ok("file bytes");
        });
        DownloadWindows w(slow.Base());
        TForm3& f = w.form3;
        f.lst2->AddEntry(DownloadEntry("a title long enough", slow.Base() + "f/a.txt"));
        Choose(f.lst2, 0);
        bool held = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (slow.Requests().empty()) return;
            poll.stop();
            held = f.idhtp1->Busy();
            f.lst2DblClick();  // refused: idhtp1 carries the rankings request
            f.OP60T1Click();   // the buttons are disabled: the popup entry does nothing
            release.set_value();
        });
        poll.start();
        f.btn4Click();
        QVERIFY(held);
        QCOMPARE(f.lst1->count(), 1);
        QCOMPARE(w.Messages(), 0);
        QVERIFY(w.Downloads().isEmpty());
        QCOMPARE(int(slow.Requests().size()), 2);  // top.aspx and the detail page only
        QCOMPARE(f.grp1->title(), QStringLiteral("最新TOP60更新完成"));
    }

    void listCommandsAreRefusedWhileADownloadHoldsTheClient()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ScriptedServer slow([&](const std::string& request, int) {
            if (ScriptedServer::Target(request) == "/f/slow.txt") released.wait();
            return ScriptedServer::Ok("content");
        });
        DownloadWindows w(slow.Base());
        TForm3& f = w.form3;
        f.lst1->AddEntry(DownloadEntry("a title long enough", slow.Base() + "f/slow.txt"));
        Choose(f.lst1, 0);
        f.edt1->setText(QStringLiteral("keyword"));
        QString statusMeanwhile;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (slow.Requests().empty()) return;
            poll.stop();
            statusMeanwhile = w.Status();
            f.btn4Click();
            f.btn7Click();
            f.btn2Click();
            f.lst1DblClick();  // the status gate: a second download does nothing
            release.set_value();
        });
        poll.start();
        f.lst1DblClick();
        QVERIFY(statusMeanwhile.startsWith(QStringLiteral("正在下载：")));
        QCOMPARE(int(slow.Requests().size()), 1);
        QCOMPARE(f.grp1->title(), QStringLiteral("等待更新"));
        QCOMPARE(f.btn4->text(), QStringLiteral("最新TOP60"));
        QCOMPARE(f.lst1->count(), 1);
        QCOMPARE(w.Messages(), 1);  // the download's own completion box
        QVERIFY(w.LastWasPlainBox(w.folder.Path() + QStringLiteral("/down/a title long enough .txt 下载完成.")));
        QCOMPARE(ReadFile(w.DownFolder() + QStringLiteral("/a title long enough .txt")), std::string("content"));
    }

    void enterRunsTheSearchUnlessAnotherButtonHasTheFocus()
    {
        Site site;
        site.Page("/top.aspx", "");
        DownloadWindows w(site.Base());
        TForm3& f = w.form3;
        QTest::keyClick(f.edt1, Qt::Key_Return);
        QVERIFY(w.LastWasPlainBox(QStringLiteral("请输入搜索内容")));
        QTest::keyClick(f.btn4, Qt::Key_Return);
        QCOMPARE(f.grp1->title(), QStringLiteral("最新TOP60更新完成"));
        QCOMPARE(w.Messages(), 1);
    }
};

QTEST_MAIN(TestDownloadFailures)
#include "tst_download_failures.moc"
