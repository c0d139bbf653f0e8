// Finding one's place in the real main window: the find bar in chapter and full-text mode, go
// to, named bookmarks across encodings, the recent books, a dropped book, another encoding.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <QCheckBox>
#include "app/tform1.h"
#include "platform/qtext.h"
#include "places/find_bar.h"
#include "places/place_commands.h"
#include "places/bookmark_list.h"
#include "places/recent_books.h"
#include "places/reopen_page.h"
#include "settings/settings_dialog.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

// Four chapters; chapter 2 holds 偷冥 (whose bytes hold 第 across the two characters) and the
// word 萧炎 twice, chapter 3 once. The last chapter is longer than the book's last 30 characters.
const char* const kBook =
    "斗破之书\r\n"
    "第一章 陨落的天才\r\n少年站在石碑前，沉默不语。\r\n"
    "第二章 斗气大陆\r\n偷冥二字无关。萧炎抬起头来。\r\n远处，萧炎的父亲走来。\r\n"
    "第三章 客人\r\n萧炎与ＸＹＺ三人。\r\n"
    "第四章 云岚宗\r\n这一章写得长一些，长过书末的三十个字，才是书末之前的一章，大家都知道的。\r\n";

// Turns UTF-8 text into a QString with each CRLF made a single LF, matching how the editor counts
// characters. For example, Lf("\r\n偷冥") has size 3, while QString::fromUtf8 of the same text has
// size 4.
QString Lf(const char* utf8)
{
    return QString::fromUtf8(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// init gives each test function a new folder, scripted dialogs and main window. cleanup drops them
// in reverse order of creation.
class FindPlaceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // Writes the bytes under the given name in the program folder and returns the path that
    // WriteFile reports.
    QString WriteBook(const QString& name, const std::string& bytes) { return WriteFile(folder->File(name), bytes); }
    void Open(const QString& path)
    {
        form->OpenChosenBook(path);  // an unanswered restore question is answered No
    }
    FindBar* Bar() const { return form->places()->findBar; }
    // The spy is made after FindClick but before the text is set, so the Finished signal of the
    // search that the new text starts is the one counted. A search that takes over 5 seconds fails
    // the QVERIFY.
    void Find(const char* utf8)
    {
        form->places()->FindClick();
        QSignalSpy finished(Bar(), &FindBar::Finished);
        Bar()->Edit()->setText(QString::fromUtf8(utf8));
        QVERIFY(finished.wait(5000));
    }
    QString Selected() const { return form->redt1()->SelectedText(); }
    // The selection is drawn on screen: its caret's line lies within the view.
    bool SelectionOnScreen() const
    {
        // An empty cursor rectangle means the caret has no place in the view, which counts as off
        // screen.
        const QRect caret = form->redt1()->cursorRect();
        return !caret.isEmpty() && form->redt1()->viewport()->rect().contains(caret.center());
    }
    // Reads the options as this run stores them. Later checks use it to see what the window wrote.
    OptionStore Store() const { return OptionStore::ForRun(); }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        form = std::make_unique<TForm1>();
        // A fixed size, shown on screen, so the viewport has the real geometry that
        // SelectionOnScreen checks.
        form->resize(700, 500);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void findListsEveryHitWithItsChapterAndGoesThereInChapterMode()
    {
        Open(WriteBook(QStringLiteral("书.txt"), Gbk(kBook)));
        QCOMPARE(form->ChapterCount(), 4);
        Find("第");
        // Only the headings' 第: never the bytes across 偷冥.
        QCOMPARE(Bar()->Hits().size(), std::size_t(4));
        Find("萧炎");
        // Three hits: two in chapter 2 and one in chapter 3. Each listed line starts with its
        // chapter heading and holds the hit's own line.
        QCOMPARE(Bar()->Hits().size(), std::size_t(3));
        QCOMPARE(Bar()->List()->count(), 3);
        QVERIFY(Bar()->List()->item(0)->text().startsWith(QStringLiteral("第二章 斗气大陆")));
        QVERIFY(Bar()->List()->item(0)->text().contains(QStringLiteral("萧炎抬起头来")));
        QVERIFY(Bar()->List()->item(2)->text().startsWith(QStringLiteral("第三章 客人")));
        QCOMPARE(Bar()->Status(), QStringLiteral("共 3 处"));

        // Enter: the first hit, its chapter on show with the hit selected.
        QTest::keyClick(Bar()->Edit(), Qt::Key_Return);
        // The shown title keeps the heading's trailing CR, because the book has CRLF line ends.
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第二章 斗气大陆\r"));
        QCOMPARE(Selected(), QStringLiteral("萧炎"));
        QVERIFY(SelectionOnScreen());
        // Two steps move from the first hit to the third, the one in chapter 3.
        form->places()->FindNextClick();
        form->places()->FindNextClick();
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第三章 客人\r"));
        QCOMPARE(Selected(), QStringLiteral("萧炎"));
        QCOMPARE(form->redt1()->textCursor().selectionStart(), 1);  // behind the heading's LF
        // Shift+F3 goes back; past the first it wraps to the last.
        form->places()->FindPreviousClick();
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第二章 斗气大陆\r"));
        // Going back lands on the second hit, in chapter 2. Its start is the length, with LFs
        // counted once, of the chapter text before it: 1 + 7 + 7 + 1 + 3 = 19.
        QCOMPARE(form->redt1()->textCursor().selectionStart(), Lf("\r\n偷冥二字无关。萧炎抬起头来。\r\n远处，").size());

        // Fullwidth and halfwidth, any case.
        Find("xyz");
        // "xyz" matches the full-width capitals ＸＹＺ, so both width and case are folded.
        QCOMPARE(Bar()->Hits().size(), std::size_t(1));
        // Esc closes the bar.
        QTest::keyClick(Bar()->Edit(), Qt::Key_Escape);
        QVERIFY(Bar()->isHidden());
        // An empty query does nothing.
        form->places()->FindClick();
        // Clearing the text leaves no hits and starts no search.
        Bar()->Edit()->clear();
        QVERIFY(Bar()->Hits().empty());
        QVERIFY(!Bar()->Running());
    }

    void findInFullTextModeScrollsTheWholeBook()
    {
        std::string book = Gbk("无章节的书\r\n");
        // 3000 lines of filler, then the one hit, then 100 short lines. About 99% of the book, in
        // bytes or in characters, lies before the hit.
        for (int i = 0; i < 3000; ++i) book += Gbk("一行又一行的文字，没有什么特别。\r\n");
        book += Gbk("终于找到了宝藏。\r\n");
        for (int i = 0; i < 100; ++i) book += Gbk("尾声。\r\n");
        Open(WriteBook(QStringLiteral("长.txt"), book));
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        Find("宝藏");
        QCOMPARE(Bar()->Hits().size(), std::size_t(1));
        QTest::keyClick(Bar()->Edit(), Qt::Key_Return);
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(Selected(), QStringLiteral("宝藏"));
        QVERIFY(SelectionOnScreen());
        // Because the hit sits that deep in the book, the progress shown after going there begins
        // with 9.
        QVERIFY(form->places()->progress->text().startsWith(QStringLiteral("9")));
    }

    void aNewQueryCancelsTheOldAndTheListIsCapped()
    {
        std::string book;
        // 30000 lines that each hold one 行. A line break separates each pair, so "行行" never
        // matches, yet scanning for it takes time.
        for (int i = 0; i < 30000; ++i) book += Gbk("行\r\n");
        Open(WriteBook(QStringLiteral("行.txt"), book));
        form->places()->FindClick();
        Bar()->Edit()->setText(QStringLiteral("行行"));  // nothing, but running
        QSignalSpy finished(Bar(), &FindBar::Finished);
        Bar()->Edit()->setText(QStringLiteral("行"));
        QVERIFY(finished.wait(5000));
        // Only the second search reports. The first one, cancelled by the new text, sends no
        // Finished.
        QCOMPARE(finished.count(), 1);  // the cancelled search reports nothing
        // The 30000 hits are cut to the first 20000, and the status says the list is capped.
        QCOMPARE(Bar()->Hits().size(), std::size_t(20000));
        QVERIFY(Bar()->Capped());
        QCOMPARE(Bar()->Status(), QStringLiteral("只列出前 20000 处"));
    }

    void goToAPercentageOrAChapter()
    {
        std::string book = Gbk("书\r\n");
        for (int c = 1; c <= 10; ++c) {
            // Ten chapters of 201 lines each, then a closing line, so each chapter is close to a
            // tenth of the book.
            book += Gbk("第") + std::to_string(c) + Gbk("章 标题\r\n");
            for (int i = 0; i < 200; ++i) book += Gbk("这是正文的一行字。\r\n");
        }
        book += Gbk("全书完，感谢各位读者一路相伴，我们下一本书再见吧，朋友们。\r\n");
        Open(WriteBook(QStringLiteral("十章.txt"), book));
        PlaceCommands* places = form->places();
        places->GoToClick();
        QVERIFY(places->goToBar->isVisible());
        QTest::keyClicks(places->goToEdit, QStringLiteral("7"));
        QTest::keyClick(places->goToEdit, Qt::Key_Return);
        QVERIFY(places->goToBar->isHidden());
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第7章 标题\r"));
        // The chapter box is zero-based: chapter 7 is index 6.
        QCOMPARE(form->cbb1()->currentIndex(), 6);

        QVERIFY(places->GoToText(QStringLiteral("55%")));
        // Chapters 1 to 5 cover about the first half, so 55% falls in chapter 6, which is index 5.
        QCOMPARE(form->cbb1()->currentIndex(), 5);  // 55% of the book lies in chapter 6
        // chopped(1) drops the trailing "%". The place reached lies at or just before 55%, never
        // past it.
        const double shown = places->progress->text().chopped(1).toDouble();
        QVERIFY2(shown > 54.5 && shown <= 55.0, qPrintable(places->progress->text()));

        QVERIFY(places->GoToText(QStringLiteral("100%")));
        QCOMPARE(form->cbb1()->currentIndex(), 9);
        // Chapter 11 of 10, text that is not a number, and a share above 100% are each refused.
        // The go-to bar's status then holds a message.
        QVERIFY(!places->GoToText(QStringLiteral("11")));
        QVERIFY(!places->GoToText(QStringLiteral("abc")));
        QVERIFY(!places->GoToText(QStringLiteral("120%")));
        QVERIFY(!places->goToStatus->text().isEmpty());
    }

    void bookmarksSurviveTheBookInAnotherEncoding()
    {
        const QString path = WriteBook(QStringLiteral("书.txt"), Gbk(kBook));
        Open(path);
        Find("萧炎与");
        QTest::keyClick(Bar()->Edit(), Qt::Key_Return);
        form->places()->AddBookmarkClick();
        std::vector<NamedBookmark> marks = form->places()->Bookmarks();
        QCOMPARE(marks.size(), std::size_t(1));
        // The name is the whole line of the selected hit, not just the matched words.
        QCOMPARE(ToQ(marks[0].name), QStringLiteral("萧炎与ＸＹＺ三人。"));

        // The same book as UTF-8 with LF line ends, and a preface added before it.
        WriteFile(path,
                  std::string("\xEF\xBB\xBF") + "前言。\n" +
                      QString::fromUtf8(kBook).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString());
        Open(path);
        QCOMPARE(form->BookEncoding().kind, TextEncoding::Kind::Utf8);
        form->places()->BookmarksClick();
        BookmarkListDialog* list = form->places()->bookmarkList;
        QVERIFY(list);
        QCOMPARE(list->List()->topLevelItemCount(), 1);
        QCOMPARE(list->List()->topLevelItem(0)->text(1), QStringLiteral("第三章 客人"));
        list->GoToSelected();
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第三章 客人\r"));
        // Even so, the bookmark finds the same line in chapter 3, right after the heading's LF.
        QCOMPARE(form->redt1()->textCursor().position(), 1);  // behind the heading's LF

        // Renaming trims the blanks around the new name.
        list->Rename(0, QStringLiteral("  新的名字 "));
        QCOMPARE(ToQ(form->places()->Bookmarks()[0].name), QStringLiteral("新的名字"));
        list->DeleteSelected();
        QVERIFY(form->places()->Bookmarks().empty());
    }

    void aBookmarkBeyondTheEndGoesToTheEndAndSaysSo()
    {
        const QString path = WriteBook(QStringLiteral("书.txt"), Gbk(kBook));
        Open(path);
        form->A3Click();
        // A place inside chapter 4, given as the GBK byte offset of 大家都知道.
        form->places()->GoToOffset(Gbk(kBook).find(Gbk("大家都知道")));
        form->places()->AddBookmarkClick();
        // The book is cut before 第三章, so the saved place now lies past the new end.
        WriteFile(path, Gbk(kBook).substr(0, Gbk(kBook).find(Gbk("第三章"))));
        Open(path);
        form->A3Click();
        const int asked = dialogs->script.Count(DialogRecord::Kind::Message);
        form->places()->GoToBookmark(form->places()->Bookmarks().at(0));
        QCOMPARE(dialogs->script.Count(DialogRecord::Kind::Message), asked + 1);
        QVERIFY(dialogs->script.Last(DialogRecord::Kind::Message)->text.contains(QStringLiteral("末尾")));
        // The caret goes to the last position in the text, and one more message that contains 末尾
        // says so.
        QCOMPARE(form->redt1()->textCursor().position(), form->redt1()->CharacterCount() - 1);
    }

    void recentBooksNewestFirstAndAGoneFileIsSaidAndRemoved()
    {
        const QString a = WriteBook(QStringLiteral("甲.txt"), Gbk(kBook));
        const QString b = WriteBook(QStringLiteral("乙.txt"), Gbk(kBook));
        Open(a);
        QVERIFY(!QFile::exists(folder->File(QStringLiteral("Config.ini"))));  // an opening alone writes nothing
        Open(b);
        Open(a);
        // Opening a again moved it in front of b instead of adding it twice, so the list holds two
        // books, newest first.
        form->places()->RememberProgress();
        std::vector<RecentBook> books = LoadRecentBooks(Store());
        QCOMPARE(books.size(), std::size_t(2));
        QCOMPARE(GbkToFileName(books[0].path), a);
        QCOMPARE(GbkToFileName(books[1].path), b);
        emit form->places()->recentMenu->aboutToShow();
        QList<QAction*> items = form->places()->recentMenu->actions();
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0]->text().contains(QStringLiteral("甲")));

        // Choosing one opens it as the open command does, restore question included.
        form->WriteConfig(FromQ(QStringLiteral("乙")), "markid", "1");
        form->WriteConfig(FromQ(QStringLiteral("乙")), "startid", "0");
        items[1]->trigger();
        QCOMPARE(form->BookPath(), b);
        QCOMPARE(dialogs->script.Last(DialogRecord::Kind::Message)->title, QStringLiteral("确认"));

        QFile::remove(a);
        // Opening b through the menu put it first, so a is now items[1]. With its file gone, its
        // menu text says 不存在.
        emit form->places()->recentMenu->aboutToShow();
        items = form->places()->recentMenu->actions();
        QVERIFY(items[1]->text().contains(QStringLiteral("不存在")));
        // A queued Yes answers the question that names a's path. a is removed from the list, and
        // the open book stays b with its text unchanged.
        dialogs->script.messages.push_back(MessageAnswer::Yes);
        const Text before = form->BookText();
        items[1]->trigger();
        QVERIFY(dialogs->script.Last(DialogRecord::Kind::Message)->text.contains(a));
        QCOMPARE(form->BookPath(), b);  // nothing else changed
        QCOMPARE(form->BookText(), before);
        QCOMPARE(LoadRecentBooks(Store()).size(), std::size_t(1));
    }

    void theLastBookReopensAtStartOnlyWhenChosen()
    {
        const QString book = WriteBook(QStringLiteral("上次.txt"), Gbk(kBook));
        Open(book);
        // A new TForm1 acts as a new run. Reopening is off until the settings page turns it on.
        form = std::make_unique<TForm1>();
        form->places()->ReopenLastBookIfChosen();
        QVERIFY(form->BookPath().isEmpty());  // off unless chosen

        // Chosen on the settings dialog's page.
        {
            // The dialog is scoped so it is destroyed after Apply, before the next window is made.
            SettingsDialog dialog(form->SettingsPages(), form.get());
            auto* page = qobject_cast<ReopenPage*>(dialog.PageTitled(QStringLiteral("最近阅读")));
            QVERIFY(page);
            QVERIFY(!page->Check()->isChecked());
            page->Check()->setChecked(true);
            QVERIFY(dialog.Apply());
        }
        QVERIFY(Store().Get(kReopenLastBook));

        form = std::make_unique<TForm1>();
        form->places()->ReopenLastBookIfChosen();
        QCOMPARE(form->BookPath(), book);
        // A book that has gone since: nothing opens.
        QFile::remove(book);
        form = std::make_unique<TForm1>();
        form->places()->ReopenLastBookIfChosen();
        QVERIFY(form->BookPath().isEmpty());
    }

    void aDroppedTxtOpensAsTheOpenCommandDoes()
    {
        const QString book = WriteBook(QStringLiteral("拖放.txt"), Gbk(kBook));
        const QString other = WriteBook(QStringLiteral("图.png"), "x");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        // A non-.txt file is refused, while the .txt file is accepted both on entry and on drop.
        QVERIFY(!form->places()->AcceptsDrop(&data));
        data.setUrls({QUrl::fromLocalFile(book)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
        QVERIFY(drop.isAccepted());
        // QTRY_COMPARE keeps checking, so the book may open after the drop event returns.
        QTRY_COMPARE(form->BookPath(), book);
        // The title starts with the file name without its extension.
        QCOMPARE(form->windowTitle(), QStringLiteral("拖放----澜舟墨影TXT小说阅读器 V2.1  Sail With Me!"));
        QCOMPARE(form->ChapterCount(), 4);
    }

    void reopenInAnotherEncodingIsRememberedAndSaved()
    {
        // GBK bytes that also read as Big5: chosen by hand, then kept for the next opening.
        const std::string gbk = Gbk(kBook);
        const QString path = WriteBook(QStringLiteral("编码.txt"), gbk);
        Open(path);
        QCOMPARE(form->BookEncoding().kind, TextEncoding::Kind::Gbk);
        // Reading the GBK bytes as UTF-16LE gives different text, and the choice is stored under
        // the book's name without ".txt".
        form->places()->ReopenIn(TextEncoding::Kind::Utf16Le);
        QCOMPARE(form->BookEncoding().kind, TextEncoding::Kind::Utf16Le);
        QVERIFY(form->BookText() != gbk);
        QCOMPARE(ChosenEncoding(Store(), FromQ(QStringLiteral("编码"))), TextEncoding::Kind::Utf16Le);

        // Going back to GBK gives exactly the original bytes.
        form->places()->ReopenIn(TextEncoding::Kind::Gbk);
        QCOMPARE(form->BookText(), gbk);
        form->places()->ReopenIn(TextEncoding::Kind::Utf8);
        // A new run opens it as UTF-8 again, and Save writes it in UTF-8: the bytes that are no
        // UTF-8 come back as they were, so the file is unchanged.
        form = std::make_unique<TForm1>();
        Open(path);
        QCOMPARE(form->BookEncoding().kind, TextEncoding::Kind::Utf8);
        form->A3Click();
        const QString saved = folder->File(QStringLiteral("saved.txt"));
        // A queued file answer for the save dialog. The bytes that are not valid UTF-8 come back
        // as they were, so the saved file equals the GBK original.
        dialogs->script.files.push_back(saved);
        form->Save1Click();
        QVERIFY(ReadFile(saved) == gbk);
    }
};

QTEST_MAIN(FindPlaceTest)
#include "tst_find_place.moc"
