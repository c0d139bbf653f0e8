// The download window against the stand-in novel site serving the real books: its layout and
// texts, every list command end to end, the search's progress, and downloading into "down".
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "download/site.h"
#include "download_window_fixture.h"
#include "tests/unit/download_test_server.h"

using namespace txt;
using namespace txt::test;

namespace {

// Reads an environment variable as a std::string for the NovelSite constructor. An unset variable
// gives an empty string, because qEnvironmentVariable returns an empty QString then.
std::string Env(const char* name)
{
    return qEnvironmentVariable(name).toStdString();
}

// What the window shows while a command lists: recorded at every line added.
struct Observed {
    // The group box title, the status panel text and the caption of the command's own button, all
    // as they read at the moment a row went in.
    QString grp1, status, buttonCaption;
    // Set from NoButtonEnabled(), so true means every command button was off while that row was
    // added.
    bool buttonsDisabled = false;
};

Text Entry(const std::string& base, const char* title, int number)
{
    return DownloadEntry(title, base + "down/" + std::to_string(number) + ".txt");
}

// Follows the focus chain from w and skips widgets whose policy lacks Qt::TabFocus, so the result
// is the widget that Tab would reach next. Qt's focus chain is circular, so w itself comes back if
// it is the only tab stop.
QWidget* NextByTab(QWidget* w)
{
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

}  // namespace

// Every test function shares one site. Each function builds its own folder and windows.
class TestDownloadWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<NovelSite> site;

private slots:
    // Starts the site once for the whole run. searchOfThreePagesShowsEachPage builds a second site
    // of its own, because it needs a different page size.
    void initTestCase() { site = std::make_unique<NovelSite>(Env("TXT_SOURCE_DIR"), Env("TXT_CORPUS")); }
    void cleanupTestCase() { site.reset(); }

    void layoutAndTexts()
    {
        ProgramFolder folder;
        TForm1 form1;
        // The view's background is set before TForm3 exists, because the lists copy it when they
        // are created.
        QPalette palette = form1.redt1()->palette();
        palette.setColor(QPalette::Base, QColor(0xC7, 0xED, 0xCC));
        form1.redt1()->setPalette(palette);
        TForm3 form3(&form1);
        QCOMPARE(form3.windowTitle(), QStringLiteral("小说下载 双击可以下载"));
        QCOMPARE(form3.size(), QSize(639, 493));
        // Making the window does not show it. Only the main window's command does that.
        QVERIFY(!form3.isVisible());
        QCOMPARE(form3.grp1->title(), QStringLiteral("等待更新"));
        QCOMPARE(form3.grp3->title(), QStringLiteral("更新与搜索"));
        QCOMPARE(form3.grp2->title(), QStringLiteral("搜索下载"));
        QCOMPARE(form3.stat1->PanelText(0), QStringLiteral("等待下载"));
        QCOMPARE(form3.cbb1->count(), 2);
        QCOMPARE(form3.cbb1->currentText(), QStringLiteral("标题"));
        QCOMPARE(form3.cbb1->itemText(1), QStringLiteral("内容"));
        QCOMPARE(form3.cbb2->count(), 11);
        QCOMPARE(form3.cbb2->currentText(), QStringLiteral("都市、言情"));
        QCOMPARE(form3.cbb2->itemText(10), QStringLiteral("古典"));
        const std::pair<QPushButton*, const char*> captions[] = {{form3.btn2, "搜索"},      {form3.btn4, "最新TOP60"},
                                                                 {form3.btn1, "今日TOP60"}, {form3.btn5, "本周TOP60"},
                                                                 {form3.btn6, "总榜TOP60"}, {form3.btn7, "更新排行榜"}};
        for (const auto& [button, caption] : captions) QCOMPARE(button->text(), QString::fromUtf8(caption));
        // The search button is the default, so Enter in the window runs the search.
        QVERIFY(form3.btn2->isDefault());
        QCOMPARE(form3.btn6->geometry(), QRect(259, 48, 80, 25));
        QCOMPARE(form3.grp2->geometry(), QRect(8, 272, 625, 201));
        const QList<QAction*> entries = form3.pm1->actions();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0]->text(), QStringLiteral("最新TOP60(&N)"));
        // The fourth menu entry's name matches OP60O1Click, the slot that the 总榜 case in
        // top60CommandsListTheSiteAndShowTheirProgress calls.
        QCOMPARE(entries[3]->objectName(), QStringLiteral("OP60O1"));
        // The keyboard order within the search group.
        QWidget* order[] = {form3.edt1, form3.cbb1, form3.btn2, form3.btn4, form3.btn1,
                            form3.btn5, form3.btn6, form3.cbb2, form3.btn7};
        // Checks each widget against the next one in the array: 8 comparisons for 9 widgets. The
        // last one, btn7, is not checked for a way back to edt1.
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) QCOMPARE(NextByTab(order[i]), order[i + 1]);
        // The lists take the view's background as it was at creation, and only then.
        QCOMPARE(form3.lst1->palette().color(QPalette::Base), QColor(0xC7, 0xED, 0xCC));
        QCOMPARE(form3.lst2->palette().color(QPalette::Base), QColor(0xC7, 0xED, 0xCC));
        // A later change to the view's palette must not reach the lists. lst1 still shows the
        // first colour.
        palette.setColor(QPalette::Base, Qt::yellow);
        form1.redt1()->setPalette(palette);
        QCOMPARE(form3.lst1->palette().color(QPalette::Base), QColor(0xC7, 0xED, 0xCC));
        // With no setting, the site on this machine; the category address follows the choice.
        QCOMPARE(form3.SiteBase, Text("http://127.0.0.1:8090/"));
        QCOMPARE(form3.CategoryUrl, Text("http://127.0.0.1:8090/yanqing/"));
        form3.cbb2->setCurrentIndex(10);
        QCOMPARE(form3.CategoryUrl, Text("http://127.0.0.1:8090/gudian/"));
    }

    // Both values come from the program folder's Config.ini, which is read when TForm3 is built.
    void siteBaseAndListColourComeFromConfigIni()
    {
        ProgramFolder folder;
        // The colour value is blue * 65536 + green * 256 + red.
        WriteFile(folder.File(QStringLiteral("Config.ini")),
                  "[BackColor]\r\nbgcolor=" + std::to_string(0xCC * 65536 + 0xED * 256 + 0xC7) +
                      "\r\n[site]\r\nSiteBase=" + site->Base() + "\r\n");
        TForm1 form1;
        TForm3 form3(&form1);
        QCOMPARE(form3.SiteBase, site->Base());
        QCOMPARE(form3.CategoryUrl, site->Base() + "yanqing/");
        QCOMPARE(form3.lst2->palette().color(QPalette::Base), QColor(0xC7, 0xED, 0xCC));
        ScriptedDialogs dialogs;
        // Four lines and no message box show that the SiteBase from the file really reaches the
        // running site.
        form3.btn6Click();
        QCOMPARE(form3.lst1->count(), 4);
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 0);
    }

    void shownByTheMainWindowAndOnlyHiddenByClosing()
    {
        DownloadWindows w(site->Base());
        TForm3& f = w.form3;
        // The state is changed before the first showing, so the test can check that closing and
        // showing again keep it.
        f.btn1Click();
        f.cbb2->setCurrentIndex(3);
        f.edt1->setText(QStringLiteral("typed"));
        w.form1.show();
        w.form1.D2Click();
        QVERIFY(f.isVisible());
        QVERIFY(!f.isModal());
        // The centres are divided by 10 with integer division, so the two windows only need to
        // fall in the same 10-pixel band. For example, 405 and 409 pass, but 409 and 410 fail.
        QCOMPARE(f.frameGeometry().center().x() / 10, w.form1.frameGeometry().center().x() / 10);
        QVERIFY(f.close());
        QVERIFY(!f.isVisible());
        // With WA_QuitOnClose off, closing the download window never ends the application on its
        // own.
        QVERIFY(!f.testAttribute(Qt::WA_QuitOnClose));
        w.form1.D2Click();
        QCOMPARE(f.lst1->count(), 4);
        QCOMPARE(f.grp1->title(), QStringLiteral("今日TOP60更新完成"));
        QCOMPARE(f.cbb2->currentIndex(), 3);
        // Category index 3 maps to "kongbu/", and the address is still kept after the window is
        // closed.
        QCOMPARE(f.CategoryUrl, site->Base() + "kongbu/");
        QCOMPARE(f.edt1->text(), QStringLiteral("typed"));
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
    }

    void top60CommandsListTheSiteAndShowTheirProgress()
    {
        DownloadWindows w(site->Base());
        TForm3& f = w.form3;
        const std::string& base = site->Base();
        // Each case holds the button whose caption changes, the slot that runs the command, the
        // caption it returns to, and the expected lines. An empty lines vector means the order is
        // not checked, as for 最新TOP60.
        struct Case {
            QPushButton* button;
            void (TForm3::*command)();
            const char* caption;
            std::vector<Text> lines;
        } cases[] = {
            {f.btn4, &TForm3::btn4Click, "最新TOP60", {}},
            {f.btn1,
             &TForm3::OP60T1Click,
             "今日TOP60",
             {Entry(base, "hongloumeng-gbk", 1), Entry(base, "sanguo-gbk", 2), Entry(base, "shuihu-gbk", 3),
              Entry(base, "xiyouji-gbk", 4)}},
            {f.btn5,
             &TForm3::btn5Click,
             "本周TOP60",
             {Entry(base, "hongloumeng-gbk", 1), Entry(base, "shuihu-gbk", 3), Entry(base, "xiyouji-gbk", 4),
              Entry(base, "sanguo-gbk", 2)}},
            {f.btn6,
             &TForm3::OP60O1Click,
             "总榜TOP60",
             {Entry(base, "hongloumeng-gbk", 1), Entry(base, "sanguo-gbk", 2), Entry(base, "shuihu-gbk", 3),
              Entry(base, "xiyouji-gbk", 4)}},
        };
        for (Case& c : cases) {
            std::vector<Observed> seen;
            // Records the window's state as each row is inserted. This shows the state while the
            // command is still running, which would be gone once it returns.
            auto connection = connect(f.lst1->model(), &QAbstractItemModel::rowsInserted, this, [&] {
                seen.push_back({f.grp1->title(), w.Status(), c.button->text(), w.NoButtonEnabled()});
            });
            (f.*c.command)();
            // The lambda captures this iteration's seen and c by reference. Without the
            // disconnect, the next case's rows would reach that lambda after both have gone out of
            // scope.
            disconnect(connection);
            QCOMPARE(f.lst1->count(), 4);
            if (!c.lines.empty()) QVERIFY(Lines(f.lst1) == c.lines);
            // One record per row proves the rows go in one at a time, each while the busy texts
            // are shown.
            QCOMPARE(int(seen.size()), 4);
            for (const Observed& o : seen) {
                QCOMPARE(o.grp1, QStringLiteral("正在更新，请稍候..."));
                QCOMPARE(o.buttonCaption, QStringLiteral("正在更新..."));
                QVERIFY(o.buttonsDisabled);
            }
            QCOMPARE(c.button->text(), QString::fromUtf8(c.caption));
            QCOMPARE(f.grp1->title(), QString::fromUtf8(c.caption) + QStringLiteral("更新完成"));
            QVERIFY(w.AllButtonsEnabled());
        }
        QCOMPARE(w.Messages(), 0);
    }

    void categoryCommand()
    {
        DownloadWindows w(site->Base());
        TForm3& f = w.form3;
        f.cbb2->setCurrentIndex(1);  // 武侠、玄幻: the second book
        std::vector<Observed> seen;
        // This connection stays for the whole function: seen and w live until it ends, and the
        // second btn7Click's rows are never checked.
        connect(f.lst1->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            seen.push_back({f.grp1->title(), w.Status(), f.btn7->text(), w.NoButtonEnabled()});
        });
        f.btn7Click();
        QVERIFY(Lines(f.lst1) == std::vector<Text>{Entry(site->Base(), "sanguo-gbk", 2)});
        QCOMPARE(int(seen.size()), 1);
        // The group title uses the full-width quotes “ ”, while the button caption at 454 uses
        // ASCII quotes.
        QCOMPARE(seen[0].grp1, QStringLiteral("正在更新“武侠、玄幻”,请稍候..."));
        QCOMPARE(seen[0].buttonCaption, QStringLiteral("更新\"武侠、玄幻\""));
        QVERIFY(seen[0].buttonsDisabled);
        QCOMPARE(f.btn7->text(), QStringLiteral("更新排行榜"));
        QCOMPARE(f.grp1->title(), QStringLiteral("“武侠、玄幻”更新完成"));
        // 古典 has no book here: an empty list, and the command completes.
        f.cbb2->setCurrentIndex(10);
        f.btn7Click();
        QCOMPARE(f.lst1->count(), 0);
        QCOMPARE(f.grp1->title(), QStringLiteral("“古典”更新完成"));
        QVERIFY(w.AllButtonsEnabled());
        QCOMPARE(w.Messages(), 0);
    }

    void searchOfOnePageAndNoResult()
    {
        DownloadWindows w(site->Base());
        TForm3& f = w.form3;
        // The blanks around the word do not stop it from matching sanguo.
        f.edt1->setText(QStringLiteral("  sanguo "));
        f.btn2Click();
        QVERIFY(Lines(f.lst2) == std::vector<Text>{Entry(site->Base(), "sanguo-gbk", 2)});
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        QCOMPARE(f.btn2->text(), QStringLiteral("搜索"));
        // Nothing found: the site shows no pager, so the search fails and lst2 keeps its lines.
        f.edt1->setText(QStringLiteral("红楼梦不在这里"));
        // With no pager on the result page the search fails. lst2 keeps the single line from the
        // first search, and the buttons come back on.
        f.btn2Click();
        QVERIFY(w.LastWasErrorBox(QStringLiteral("发生错误，搜索的小说没有找到或您没有连接到网络！")));
        QCOMPARE(f.lst2->count(), 1);
        QCOMPARE(f.btn2->text(), QStringLiteral("搜索"));
        QVERIFY(w.AllButtonsEnabled());
    }

    void searchOfThreePagesShowsEachPage()
    {
        // The last argument makes the site put one result per page, so the three matching titles
        // span three pages.
        NovelSite onePerPage(Env("TXT_SOURCE_DIR"), Env("TXT_CORPUS"), 1);
        DownloadWindows w(onePerPage.Base());
        TForm3& f = w.form3;
        f.edt1->setText(QStringLiteral("o"));  // titles hongloumeng, sanguo, xiyouji
        std::vector<Observed> seen;
        connect(f.lst2->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            seen.push_back({QString(), w.Status(), f.btn2->text(), w.NoButtonEnabled()});
        });
        f.btn2Click();
        QCOMPARE(f.lst2->count(), 3);
        QCOMPARE(int(seen.size()), 3);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(seen[n - 1].status, QStringLiteral("搜索 o 共找到 3 页,当前第 %1 页.").arg(n));
            // As recorded, the button reads 正在搜索... only while the first page's line goes in. From
            // the second page on, it already reads 搜索 again.
            QCOMPARE(seen[n - 1].buttonCaption, n == 1 ? QStringLiteral("正在搜索...") : QStringLiteral("搜索"));
            QVERIFY(seen[n - 1].buttonsDisabled);
        }
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
        QVERIFY(w.AllButtonsEnabled());
        QCOMPARE(w.Messages(), 0);
    }

    void downloadSavesTheBookIntoDownAndAgainReplacesIt()
    {
        DownloadWindows w(site->Base());
        TForm3& f = w.form3;
        f.btn6Click();  // 总榜: the books in file order
        QCOMPARE(f.lst1->count(), 4);
        Choose(f.lst1, 1);  // sanguo-gbk
        // The mouse-up puts the chosen line into the list's hint, after 双击下载.
        f.lst1MouseUp();
        QCOMPARE(f.lst1->toolTip(), QStringLiteral("双击下载 ") + ToQ(Entry(site->Base(), "sanguo-gbk", 2)));
        // The saved name is the title, a space, then ".txt".
        const QString saved = w.DownFolder() + QStringLiteral("/sanguo-gbk .txt");
        // A 3,000,000-byte file that is longer than the book. If the download did not truncate it,
        // its tail would remain and the comparison at 521 would fail.
        WriteFile(saved, std::string(3'000'000, 'x'));  // longer than the book: must not survive
        f.lst1DblClick();
        // The folder holds only that one file: the book replaced it in place.
        QCOMPARE(w.Downloads(), QStringList{QStringLiteral("sanguo-gbk .txt")});
        QVERIFY(ReadFile(saved) == ReadFile(CorpusBook("sanguo-gbk.txt")));
        // The completion box is a plain box naming the full path under the program folder's down
        // folder.
        QVERIFY(w.LastWasPlainBox(w.folder.Path() + QStringLiteral("/down/sanguo-gbk .txt 下载完成.")));
        QCOMPARE(w.Status(), QStringLiteral("等待下载"));
    }
};

QTEST_MAIN(TestDownloadWindow)
#include "tst_download_window.moc"
