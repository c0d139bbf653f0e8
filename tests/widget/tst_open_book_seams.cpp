// The seams between the features, in the real main window: what the open book says is shown
// agrees with the view, a find hit never changes the mode without a word, 全文阅读 goes back to the
// chapter that holds the place, the boss key holds still what moves, and nothing is written over
// the stored place while the restore question is open.
#include <QComboBox>
#include <QScrollBar>
#include <QtTest>

#include "app/tform1.h"
#include "comfort/reading_comfort.h"
#include "places/place_commands.h"
#include "places/whole_book_place.h"
#include "reader/bookmark.h"
#include "settings/options.h"
#include "shell/boss_key.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

std::string LongBook()
{
    std::string book = Gbk("书名\r\n");
    for (int k = 1; k <= 4; ++k) {
        book += Gbk("第") + std::to_string(k) + Gbk("章 标题\r\n");
        for (int line = 0; line < 80; ++line) book += Gbk("这是一行正文，写得长一些，好让窗口滚动起来。\r\n");
    }
    return book;
}

}  // namespace

class OpenBookSeamsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    QString Book() { return WriteFile(folder->File(QStringLiteral("长书.txt")), LongBook()); }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        form = std::make_unique<TForm1>();
        form->resize(700, 500);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void theOpenBookSaysWhatTheViewShowsAndWhereItLies()
    {
        form->OpenChosenBook(Book());
        const OpenBook& book = form->Book();
        QCOMPARE(book.ChapterCount(), 4);
        for (int k : {2, 0, 3}) {
            form->cbb1()->setCurrentIndex(k);
            form->ShowChapter(k, true);
            QCOMPARE(book.ShownChapter(), k);
            const std::optional<std::size_t> start = book.ShownStart();
            QVERIFY(start);
            const std::string_view shown = form->redt1()->Bytes();
            QVERIFY(std::string_view(book.BookText()).substr(*start).starts_with(shown.substr(0, 200)));
        }
        // The caret's place is a place of the book.
        const std::size_t local = std::string(form->redt1()->Bytes()).find(Gbk("写得"));
        BookView::Cursor cursor;
        cursor.setPosition(form->redt1()->PositionOfByte(local));
        form->redt1()->setTextCursor(cursor);
        QCOMPARE(book.Place(), *book.ShownStart() + local);
        form->A3Click();
        QVERIFY(book.ShowsWholeBook());
        QCOMPARE(book.ShownStart(), std::optional<std::size_t>(0));
    }

    void aHitAcrossAChapterEndKeepsTheChapterOnShow()
    {
        form->OpenChosenBook(Book());
        const std::string text = form->BookText();
        const std::size_t second = text.find(Gbk("第2章"));
        // From the last line of chapter 1 into chapter 2's heading.
        const std::size_t from = text.rfind(Gbk("这是"), second);
        form->places()->GoToOffset(from, second + 10 - from);
        QVERIFY(form->Book().ShowsChapter());
        QCOMPARE(form->Book().ShownChapter(), 0);
        QVERIFY(form->grp2()->title().startsWith(QStringLiteral("当前章节：")));
        QVERIFY(!form->redt1()->SelectedText().isEmpty());
        QVERIFY(!form->redt1()->SelectedText().contains(QStringLiteral("第2章")));
    }

    void fullTextFromTheMenuGoesBackToTheChapterThatHoldsThePlace()
    {
        form->OpenChosenBook(Book());
        QAction* fullText = form->Item("A3");
        fullText->trigger();
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QVERIFY(fullText->isChecked());
        // The caret in chapter 3's text.
        const std::size_t place = form->BookText().find(Gbk("第3章")) + 40;
        BookView::Cursor cursor;
        cursor.setPosition(form->redt1()->PositionOfByte(place));
        form->redt1()->setTextCursor(cursor);
        fullText->trigger();
        QVERIFY(!fullText->isChecked());
        QCOMPARE(form->cbb1()->currentIndex(), 2);
        QVERIFY(form->grp2()->title().contains(QStringLiteral("第3章")));
        QVERIFY(form->tmr2()->isActive());
        QCOMPARE(form->Book().Place(), place);
    }

    void theBossKeyHoldsAutoScrollAndTheViewStill()
    {
        form->OpenChosenBook(Book());
        form->redt1()->verticalScrollBar()->setValue(50);
        const int top = form->redt1()->TopPosition();
        form->Comfort()->StartAutoScroll();
        QVERIFY(form->Comfort()->AutoScrolling());
        form->bossKey()->Toggle();
        QVERIFY(!form->Comfort()->AutoScrolling());
        QTest::qWait(400);
        QCOMPARE(form->redt1()->TopPosition(), top);
        form->bossKey()->Toggle();
        QVERIFY(form->Comfort()->AutoScrolling());
        QCOMPARE(form->redt1()->TopPosition(), top);
        form->Comfort()->StopAutoScroll();
        // Auto-scroll stopped by its own command stays stopped across the boss key.
        form->bossKey()->Toggle();
        form->bossKey()->Toggle();
        QVERIFY(!form->Comfort()->AutoScrolling());
    }

    void nothingIsWrittenOverTheStoredPlaceWhileTheQuestionIsOpen()
    {
        const QString path = Book();
        const Text name = Gbk("长书");
        WriteRunConfig(name, kMarkKey, "3");
        WriteRunConfig(name, kStartKey, "120");
        // The question stays open over several auto-save ticks, then is answered No.
        dialogs->script.whileAsked = [] { QTest::qWait(2500); };
        dialogs->script.messages.push_back(MessageAnswer::No);
        form->OpenChosenBook(path);
        QCOMPARE(ReadRunConfig(name, kMarkKey), Text("3"));
        QCOMPARE(ReadRunConfig(name, kStartKey), Text("120"));
        // Answered: the first chapter's place is stored from the next tick on.
        dialogs->script.whileAsked = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(ReadRunConfig(name, kMarkKey), Text("0"), 3000);
    }

    void fullTextKeepsItsPlaceAcrossAReopening()
    {
        const QString path = Book();
        form->OpenChosenBook(path);
        form->A3Click();
        const std::size_t place = form->BookText().find(Gbk("第3章"));
        form->redt1()->verticalScrollBar()->setValue(form->redt1()->PositionOfByte(place));
        form->SaveState();
        const Text stored = ReadRunConfig(Gbk("长书"), Text(kWholeBookPlaceKey));
        QVERIFY(!stored.empty());
        QVERIFY(ReadRunConfig(Gbk("长书"), kMarkKey).empty());  // chapter mode's keys are not full text's

        form = std::make_unique<TForm1>();
        form->resize(700, 500);
        form->show();
        dialogs->script.messages.push_back(MessageAnswer::Yes);
        form->OpenChosenBook(path);
        QVERIFY(form->Book().ShowsWholeBook());
        QCOMPARE(form->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(std::size_t(form->redt1()->ByteOfPosition(form->redt1()->TopPosition())), place);
    }
};

QTEST_MAIN(OpenBookSeamsTest)
#include "tst_open_book_seams.moc"
