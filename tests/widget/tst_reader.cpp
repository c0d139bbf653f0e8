// The main window's reader commands on real books: open, choose, step, full text, save.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
const char* kBook =
    "书名：测试之书\n作者：某人\n\n"
    "第一章 风起\n风起的正文。\n"
    "第二章 云涌\n云涌的正文。\n"
    "第三章 雷动\n雷动的正文，一直写到这本书的最后，足足超过三十个字符的结尾。\n";

QString ViewQ(const TForm1& form)
{
    return form.redt1()->toPlainText();
}
}  // namespace

class ReaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    QString BookFile(const char* name, const std::string& bytes)
    {
        return WriteFile(folder->File(QString::fromUtf8(name)), bytes);
    }

    void Open(const QString& path)
    {
        dialogs->script.files.push_back(path);
        form->Open1Click();
    }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        form = std::make_unique<TForm1>();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void startsAsTheFormSays()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("澜舟墨影TXT小说阅读器 V2.1  Sail With Me!"));
        QCOMPARE(form->grp1()->title(), QStringLiteral("章节列表"));
        QCOMPARE(form->grp2()->title(), QStringLiteral("正文内容"));
        QCOMPARE(form->stat1()->PanelText(0), QStringLiteral("Sail With Me,Just Like A Wave!"));
        QCOMPARE(form->stat1()->PanelText(2), QStringLiteral("阅读：无"));
        QVERIFY(form->cbb1()->isEnabled());
        QVERIFY(!form->cbb1()->isEditable());
        QVERIFY(form->redt1()->isReadOnly());
        QVERIFY(form->redt1()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QVERIFY(form->redt1()->WrapsAtWidgetWidth());
        QVERIFY(!form->btn1()->isVisible() && !form->mmo1()->isVisible());
        QVERIFY(form->tmr1()->isActive() && form->tmr4()->isActive());
        QVERIFY(!form->tmr2()->isActive() && !form->tmr3()->isActive());
        QCOMPARE(form->tmr4()->interval(), 20000);
        QCOMPARE(form->VersionTitle(), G("澜舟墨影TXT小说阅读器 V2.1"));
        QVERIFY(QDir(folder->File(QStringLiteral("down"))).exists());

        struct Item {
            const char* name;
            const char* caption;
            QKeySequence shortcut;
        } items[] = {
            {"Open1", "打开(&O)", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Save1", "保存当前(&S)", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"mniM2", "星桥网络域名注册风暴(&M)", {}},
            {"Exit1", "退出(&X)", {}},
            {"F1", "字体(&F)", {}},
            {"B1", "背景(&B)", {}},
            {"A3", "全文阅读(&A)", {}},
            {"D2", "下载(&L)", {}},
            {"U1", "检查更新(&U)", {}},
            {"O1", "打开(&O)", {}},
            {"N3", "当前播放：无&", {}},
            {"S2", "停止(&S)", {}},
            {"A1", "关于(&A)", {}},
            {"O2", "官方博客(&O)", {}},
            {"C1", "联系我们(&C)", {}},
            {"M1", "星桥网络域名注册风暴(&M)", {}},
            {"S1", "显示(&S)", {}},
            {"D3", "下载(&D)", {}},
            {"A2", "关于(&A)", {}},
            {"X1", "退出(&X)", {}},
        };
        for (const auto& item : items) {
            QAction* action = form->Item(item.name);
            QVERIFY2(action, item.name);
            QCOMPARE(action->text(), QString::fromUtf8(item.caption));
            QCOMPARE(action->shortcut(), item.shortcut);
        }
        QStringList entries;
        for (QAction* a : form->menuBar()->actions()) entries << a->text();
        QCOMPARE(entries, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("查看(&V)"),
                                       QStringLiteral("下载(&D)"), QStringLiteral("歌曲(&G)"),
                                       QStringLiteral("帮助(&H)"), QStringLiteral("星桥网络域名注册风暴(&M)")}));
    }

    void resizeKeepsTheFrames()
    {
        form->show();
        form->resize(900, 700);
        QTest::qWait(10);
        const int client = form->centralWidget()->width();
        QCOMPARE(form->grp1()->width(), client + 8 - 20);
        QCOMPARE(form->cbb1()->width(), form->grp1()->width() - 12);
        const auto gaps = [&] {
            const QRect g = form->grp2()->geometry();
            const QSize c = form->centralWidget()->size();
            return QList<int>{g.left(), g.top(), c.width() - g.right(), c.height() - g.bottom()};
        };
        const QList<int> before = gaps();
        form->resize(760, 560);
        QTest::qWait(10);
        QCOMPARE(gaps(), before);
        QCOMPARE(form->grp1()->width(), form->centralWidget()->width() + 8 - 20);
    }

    void openShowsTheFirstChapter()
    {
        const QString path = BookFile("测试之书.txt", Gbk(kBook));
        Open(path);
        QCOMPARE(dialogs->script.Last(DialogRecord::Kind::OpenFile)->text, QStringLiteral("*.txt|*.txt"));
        QCOMPARE(form->cbb1()->count(), 3);
        QVERIFY(form->cbb1()->isEnabled());
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        QCOMPARE(form->ChapterEntry(1), Gbk("第二章 云涌\r"));
        QCOMPARE(form->ChapterEntry(3), Text());
        QCOMPARE(form->BookName(), Gbk("测试之书"));
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章 风起\r"));
        QCOMPARE(ViewQ(*form), QStringLiteral("书名：测试之书\n作者：某人\n\n第一章 风起\n风起的正文。\n"));
        QCOMPARE(form->windowTitle(), QStringLiteral("测试之书----澜舟墨影TXT小说阅读器 V2.1  Sail With Me!"));
        QCOMPARE(form->stat1()->PanelText(2), QStringLiteral("阅读：测试之书"));
        QVERIFY(form->tmr2()->isActive());
    }

    void openRealBook()
    {
        Open(CorpusBook("sanguo-gbk.txt"));
        const Text book = LoadBookFile(QFile::encodeName(CorpusBook("sanguo-gbk.txt")).toStdString());
        const std::vector<Text> entries = ScanHeadings(book);
        QCOMPARE(form->BookText(), book);
        QCOMPARE(form->cbb1()->count(), static_cast<int>(entries.size()));
        QCOMPARE(form->ChapterEntry(form->cbb1()->count() - 1), entries.back());
        QCOMPARE(form->BookName(), Text("sanguo-gbk"));
        // Choosing the last chapter as the user does.
        form->cbb1Select(form->cbb1()->count() - 1);
        QCOMPARE(form->ChapterText(),
                 ExtractBetween(book, entries.back(), RightChars(book, 30)) + RightChars(book, 30));
        QCOMPARE(ViewQ(*form), ToQ(form->ChapterText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    void cancelAndUnreadableFileChangeNothing()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        form->cbb1Select(1);
        const Text view = form->ViewText();
        dialogs->script.files.push_back(std::nullopt);
        form->Open1Click();
        QVERIFY(form->tmr2()->isActive());
        Open(folder->File(QStringLiteral("missing.txt")));
        QCOMPARE(form->ViewText(), view);
        QCOMPARE(form->cbb1()->count(), 3);
        QCOMPARE(form->BookName(), Text("a"));
        QVERIFY(!form->tmr2()->isActive());  // stopped before the reading failed
        // The failure is said, naming the file.
        const DialogRecord* box = dialogs->script.Last(DialogRecord::Kind::Message);
        QVERIFY(box);
        QVERIFY2(box->text.contains(folder->File(QStringLiteral("missing.txt"))), qPrintable(box->text));
    }

    void fewerThanTwoHeadingsShowTheWholeText()
    {
        Open(BookFile("none.txt", Gbk("没有标题的书。\n第二行。\n")));
        QCOMPARE(form->cbb1()->count(), 0);
        QVERIFY(!form->cbb1()->isEnabled());
        QCOMPARE(form->cbb1()->currentIndex(), -1);
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(ViewQ(*form), QStringLiteral("没有标题的书。\n第二行。\n"));
        QVERIFY(!form->tmr2()->isActive());
        QCOMPARE(form->stat1()->PanelText(2), QStringLiteral("阅读：none"));

        Open(BookFile("one.txt", Gbk("前言\n第一章 唯一\n正文\n")));
        QCOMPARE(form->cbb1()->count(), 1);
        QVERIFY(form->cbb1()->isEnabled());
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(ViewQ(*form), QStringLiteral("前言\n第一章 唯一\n正文\n"));
        // Choosing the only entry shows the book's first five characters.
        form->cbb1Select(0);
        QCOMPARE(ViewQ(*form), QStringLiteral("前言\n第"));  // 前, 言, CR, LF, 第
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章 唯一\r"));
    }

    void emptyFileKeepsThePreviousView()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        const QString view = ViewQ(*form);
        Open(BookFile(".txt", std::string()));
        QCOMPARE(form->BookText(), Text());
        QCOMPARE(form->BookName(), Text());
        QCOMPARE(form->cbb1()->count(), 0);
        QVERIFY(!form->cbb1()->isEnabled());
        QCOMPARE(form->grp2()->title(), QStringLiteral("正文内容"));
        QCOMPARE(ViewQ(*form), view);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("----")));
    }

    void programSelectionDoesNotRunTheSelectCommand()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        form->cbb1()->setCurrentIndex(2);
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章 风起\r"));
        // The user's choice does run it.
        emit form->cbb1()->activated(2);
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第三章 雷动\r"));
    }

    void hotKeysAtTheEdges()
    {
        const unsigned right = HotKeyParam(kModControl, kVkRight);
        const unsigned left = HotKeyParam(kModControl, kVkLeft);
        // No book: nothing.
        form->HandleHotKey(0, right);
        QCOMPARE(form->redt1()->toPlainText(), QString());
        QVERIFY(!form->tmr2()->isActive());

        Open(BookFile("a.txt", Gbk(kBook)));
        form->HandleHotKey(0, left);  // on the first entry
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        form->HandleHotKey(0, right);
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        QCOMPARE(ViewQ(*form), QStringLiteral("\n云涌的正文。\n"));
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第二章 云涌\r"));
        form->HandleHotKey(0, right);
        form->HandleHotKey(0, right);  // on the last entry
        QCOMPARE(form->cbb1()->currentIndex(), 2);
        form->HandleHotKey(0, left);
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        // Other modifiers or keys: nothing.
        form->HandleHotKey(0, HotKeyParam(kModControl | 0x0004, kVkRight));
        form->HandleHotKey(0, HotKeyParam(kModControl, 38));
        QCOMPARE(form->cbb1()->currentIndex(), 1);

        // From full-text mode the keys step from the entry still selected, back into chapter mode.
        form->A3Click();
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QVERIFY(!form->tmr2()->isActive());
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        form->HandleHotKey(0, right);
        QCOMPARE(form->cbb1()->currentIndex(), 2);
        QVERIFY(form->tmr2()->isActive());

        // With no selection, Ctrl+Right shows entry 0 and Ctrl+Left does nothing.
        form->cbb1()->setCurrentIndex(-1);
        form->HandleHotKey(0, left);
        QCOMPARE(form->cbb1()->currentIndex(), -1);
        form->HandleHotKey(0, right);
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章 风起\r"));
    }

    void hotKeyScrollsToTheTop()
    {
        std::string book = "前言\n第一章 甲\n";
        for (int i = 0; i < 400; ++i) book += "很长的一行正文。\n";
        book += "第二章 乙\n";
        for (int i = 0; i < 400; ++i) book += "很长的一行正文。\n";
        book += "第三章 丙\n结尾。\n";
        Open(BookFile("long.txt", Gbk(book.c_str())));
        form->show();
        form->redt1()->verticalScrollBar()->setValue(form->redt1()->verticalScrollBar()->maximum());
        form->HandleHotKey(0, HotKeyParam(kModControl, kVkRight));
        QCOMPARE(form->redt1()->verticalScrollBar()->value(), 0);
        QCOMPARE(form->redt1()->textCursor().position(), 0);
    }

    void aHotKeyDuringTheScanStepsFromNoSelectionAndDoesNotStartTheAutoSave()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        QVERIFY(form->tmr2()->isActive());
        // A hot key arrives while the next book's headings are being listed.
        int selectedDuringScan = -2;
        int selectedAfterHotKey = -2;
        bool autoSaveRunning = true;
        QMetaObject::Connection added = connect(form->cbb1()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (form->cbb1()->count() != 2) return;
            QTimer::singleShot(0, this, [&] {
                // Nothing is selected before the scan's end selects entry 0: the closed list
                // shows no heading yet, and Ctrl+Right steps from "no selection" to entry 0.
                selectedDuringScan = form->cbb1()->currentIndex();
                form->HandleHotKey(0, HotKeyParam(kModControl, kVkRight));
                selectedAfterHotKey = form->cbb1()->currentIndex();
                autoSaveRunning = form->tmr2()->isActive();
            });
        });
        Open(BookFile("b.txt", Gbk(kBook)));
        disconnect(added);
        QCOMPARE(selectedDuringScan, -1);
        QCOMPARE(selectedAfterHotKey, 0);
        QVERIFY(!autoSaveRunning);
        // The opening itself then shows the first chapter and starts the auto-save.
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        QVERIFY(form->tmr2()->isActive());
    }

    void aFailedSecondOpenDuringTheScanKeepsTheAutoSaveHeldBack()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        bool autoSaveRunning = true;
        QMetaObject::Connection added = connect(form->cbb1()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (form->cbb1()->count() != 2) return;
            QTimer::singleShot(0, this, [&] {
                // A second opening whose file cannot be read ends silently inside the first...
                dialogs->script.files.push_back(folder->File(QStringLiteral("no-such-book.txt")));
                form->Open1Click();
                // ... and the first is still loading: a chapter shown now starts no auto-save.
                form->HandleHotKey(0, HotKeyParam(kModControl, kVkRight));
                autoSaveRunning = form->tmr2()->isActive();
            });
        });
        Open(BookFile("b.txt", Gbk(kBook)));
        disconnect(added);
        QVERIFY(!autoSaveRunning);
        QCOMPARE(form->cbb1()->currentIndex(), 0);
        QVERIFY(form->tmr2()->isActive());
    }

    void fullTextModeBeforeAnyBookDoesNothing()
    {
        form->A3Click();
        QCOMPARE(form->grp2()->title(), QStringLiteral("正文内容"));
    }

    void saveWritesTheTextOnShow()
    {
        // Nothing on show: the information box, no dialog.
        form->Save1Click();
        const DialogRecord* box = dialogs->script.Last(DialogRecord::Kind::Message);
        QVERIFY(box);
        QCOMPARE(box->text, QStringLiteral("当前没有正文内容！"));
        QCOMPARE(box->title, QStringLiteral("错误"));
        QCOMPARE(box->icon, MessageIcon::Information);
        QCOMPARE(dialogs->script.Count(DialogRecord::Kind::SaveFile), 0);

        Open(BookFile("a.txt", Gbk(kBook)));
        form->cbb1Select(1);
        // Chapter mode, a name typed without extension, an existing file replaced.
        const QString target = folder->File(QStringLiteral("saved"));
        WriteFile(target + QStringLiteral(".txt"), std::string(1000, 'x'));
        form->redt1()->selectAll();
        dialogs->script.files.push_back(target);
        form->Save1Click();
        QCOMPARE(dialogs->script.Last(DialogRecord::Kind::SaveFile)->title, QStringLiteral("txt"));
        QCOMPARE(ReadFile(target + QStringLiteral(".txt")), Gbk("\r\n云涌的正文。\r\n"));

        // Full-text mode writes the whole book.
        form->A3Click();
        dialogs->script.files.push_back(target + QStringLiteral(".txt"));
        form->Save1Click();
        QCOMPARE(ReadFile(target + QStringLiteral(".txt")), ApplyLoadingRule(Gbk(kBook)));

        // Cancel writes nothing.
        form->cbb1Select(2);
        dialogs->script.files.push_back(std::nullopt);
        form->Save1Click();
        QCOMPARE(ReadFile(target + QStringLiteral(".txt")), ApplyLoadingRule(Gbk(kBook)));
    }

    void saveFailureGoesToTheErrorReport()
    {
        Open(BookFile("a.txt", Gbk(kBook)));
        dialogs->script.files.push_back(folder->File(QStringLiteral("no/such/folder/x.txt")));
        form->Item("Save1")->trigger();
        const DialogRecord* box = dialogs->script.Last(DialogRecord::Kind::Message);
        QVERIFY(box);
        QCOMPARE(box->title, ApplicationTitle());
        QCOMPARE(box->icon, MessageIcon::Error);
        // Said in Chinese with the system's reason, its own full stop and no second one.
        QVERIFY2(box->text.startsWith(
                     QStringLiteral("无法保存“%1”：").arg(folder->File(QStringLiteral("no/such/folder/x.txt")))),
                 qPrintable(box->text));
        QVERIFY2(box->text.endsWith(QStringLiteral("）。")), qPrintable(box->text));
    }

    void invalidGbkNeverCutsOffTheView()
    {
        Open(BookFile("bad.txt", "\x81\n" + Gbk("后面的文字\n")));
        QCOMPARE(ViewQ(*form), QStringLiteral("\uFFFD\n后面的文字\n"));
        Open(BookFile("euro.txt", "\x80\n"));
        QCOMPARE(ViewQ(*form), QStringLiteral("€\n"));
    }
};

QTEST_MAIN(ReaderTest)
#include "tst_reader.moc"
