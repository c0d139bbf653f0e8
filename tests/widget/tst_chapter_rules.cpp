// The chapter rules in the main window: the menu 查看 → 目录规则, the choice kept per book, the
// reading place across a change of rule, one's own pattern, and the settings page 目录.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/chapter_rules_menu.h"
#include "places/find_bar.h"
#include "places/place_commands.h"
#include "settings/options.h"
#include "settings/profile_file.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

const std::string kParagraph = "　　他沿着山路走了很久，天色渐渐暗了下来，远处传来几声鸟叫，风吹过树林沙沙作响。\n";

// Headings alone on their lines: 默认 finds none (its match runs past 50 bytes).
std::string AloneBook()
{
    std::string text = "书名\n\n";
    for (const char* h : {"第一章", "第二章", "第三章"}) {
        text += std::string(h) + "\n";
        for (int i = 0; i < 3; ++i) text += kParagraph;
    }
    return Gbk(text.c_str());
}

// Titles with a blank inside: 默认 cuts them at the blank; 第N章 keeps them whole.
std::string BlankTitleBook()
{
    std::string text = "书名\n\n";
    int n = 0;
    for (const char* h : {"第一章 风起 云涌", "第二章 山雨 欲来", "第三章 尘埃 落定"}) {
        text += std::string(h) + "\n";
        for (int i = 0; i < 30; ++i) text += "第" + std::to_string(++n) + "段。" + kParagraph;
    }
    return Gbk(text.c_str());
}

QStringList Entries(const QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

}  // namespace

class ChapterRulesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    QString Book(const char* name, const std::string& bytes)
    {
        return WriteFile(folder->File(QString::fromUtf8(name)), bytes);
    }
    void Open(const QString& path)
    {
        dialogs->script.files.push_back(path);
        form->Open1Click();
    }
    QAction* RuleItem(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    Text Stored(const char* section, const char* key) const { return OptionStore::ForRun().Raw(G(section), key); }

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

    void theMenuListsEveryRule()
    {
        QMenu* menu = form->chapterRules()->Menu();
        QCOMPARE(menu->title(), QStringLiteral("目录规则(&M)"));
        QStringList captions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) captions << a->text();
        QCOMPARE(captions, (QStringList{"默认", "自动", "第N章", "Chapter N", "1、标题", "一、标题", "【第一章】",
                                        "按字数分段", "自定义(&C)…"}));
        // It stands in 查看 behind 全文阅读 (other features' items may come between them).
        const QList<QAction*> view = form->findChild<QMenu*>(QStringLiteral("V1"))->actions();
        QVERIFY(view.indexOf(menu->menuAction()) > view.indexOf(form->Item("A3")));
    }

    void anEmptyListSaysWhereTheRulesAre()
    {
        Open(Book("独行.txt", AloneBook()));
        QCOMPARE(form->cbb1()->count(), 0);
        QVERIFY(!form->cbb1()->isEnabled());
        QVERIFY(form->cbb1()->placeholderText().contains(QStringLiteral("目录规则")));
        // Drawn: the empty list shows the hint, not nothing.
        const QImage withHint = form->cbb1()->grab().toImage();
        form->cbb1()->setPlaceholderText({});
        QVERIFY(form->cbb1()->grab().toImage() != withHint);
    }

    void choosingAutoListsTheChaptersAndIsKeptForTheBook()
    {
        const QString path = Book("独行.txt", AloneBook());
        Open(path);
        RuleItem("RuleAuto")->trigger();
        QCOMPARE(Entries(form->cbb1()), (QStringList{"第一章", "第二章", "第三章"}));
        QVERIFY(form->cbb1()->isEnabled());
        QVERIFY(form->cbb1()->placeholderText().isEmpty());
        QCOMPARE(Stored("独行", "chapterrule"), Text("auto"));
        // Shown whole for want of chapters, the book now shows the chapter at the caret, as an
        // opening would.
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章"));
        QVERIFY(form->tmr2()->isActive());
        // Chapter 1 is cut at the heading lines: its heading line, then its text.
        form->cbb1Select(1);
        QVERIFY(form->redt1()->toPlainText().startsWith(QStringLiteral("第二章\n")));
        QVERIFY(!form->redt1()->toPlainText().contains(QStringLiteral("第三章")));

        // The next opening of the book uses its rule; another book keeps 默认.
        Open(Book("别的.txt", AloneBook()));
        QCOMPARE(form->cbb1()->count(), 0);
        Open(path);
        QCOMPARE(form->cbb1()->count(), 3);
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章"));
    }

    void aRuleNameNoVersionKnowsIsTheDefault()
    {
        const QString path = Book("独行.txt", AloneBook());
        OptionStore::ForRun().Set(InSection(kBookRuleOption, G("独行")), "from-the-future");
        Open(path);
        QCOMPARE(form->cbb1()->count(), 0);
        // The setting gives the rule of books without their own choice.
        OptionStore::ForRun().Set(kDefaultRuleOption, 1);  // 自动
        Open(Book("另一本.txt", AloneBook()));
        QCOMPARE(form->cbb1()->count(), 3);
    }

    void theReadingPlaceSurvivesAChangeOfRule()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Open(Book("风起.txt", BlankTitleBook()));
        QCOMPARE(Entries(form->cbb1()).size(), 3);
        QCOMPARE(form->cbb1()->itemText(1), QStringLiteral("第二章 山雨 "));  // 默认 cuts at the blank
        form->cbb1()->setCurrentIndex(1);
        form->cbb1Select(1);
        // The caret deep in chapter 1, at a paragraph of its own.
        const QString shown = form->redt1()->toPlainText();
        const int at = static_cast<int>(shown.indexOf(QStringLiteral("第45段。")));
        QVERIFY(at > 0);
        BookView::Cursor cursor;
        cursor.setPosition(at);
        form->redt1()->setTextCursor(cursor);

        RuleItem("Rule_chapter")->trigger();
        QCOMPARE(form->cbb1()->itemText(1), QStringLiteral("第二章 山雨 欲来"));
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        const int now = form->redt1()->textCursor().position();
        QCOMPARE(form->redt1()->Text(now, now + 5), QStringLiteral("第45段。"));
        QVERIFY(form->redt1()->CursorRect(now).isValid());  // on screen
        QCOMPARE(Stored("风起", "markid"), Text("1"));
        QCOMPARE(Stored("风起", "startid"), IntegerToText(now));

        // And back to 默认, which cuts behind the heading: the same text at the caret.
        RuleItem("RuleDefault")->trigger();
        QCOMPARE(form->cbb1()->currentIndex(), 1);
        const int back = form->redt1()->textCursor().position();
        QCOMPARE(form->redt1()->Text(back, back + 5), QStringLiteral("第45段。"));
    }

    void findGoToAndBookmarksStayInChapterModeUnderARuleCutByPlaces()
    {
        form->resize(700, 500);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Open(Book("风起.txt", BlankTitleBook()));
        PlaceCommands* places = form->places();
        const std::size_t target = form->BookText().find(G("第75段。"));
        QVERIFY(target != std::string::npos);
        // Under 默认 first: its map of the chapters is made (and the list keeps its length below).
        places->GoToOffset(form->BookText().find(G("第45段。")));
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第二章 山雨 "));
        QCOMPARE(form->cbb1()->currentIndex(), 1);

        RuleItem("Rule_chapter")->trigger();
        QCOMPARE(Entries(form->cbb1()).size(), 3);
        QCOMPARE(form->cbb1()->itemText(2), QStringLiteral("第三章 尘埃 落定"));
        const QString chapterThree = QStringLiteral("当前章节：第三章 尘埃 落定");
        const auto inChapterThreeAt = [&](const QString& text) {
            QCOMPARE(form->grp2()->title(), chapterThree);
            QCOMPARE(form->cbb1()->currentIndex(), 2);
            QVERIFY(form->redt1()->toPlainText().startsWith(QStringLiteral("第三章 尘埃 落定\n")));
            const int at = form->redt1()->textCursor().selectionStart();
            QCOMPARE(form->redt1()->Text(at, at + static_cast<int>(text.size())), text);
        };

        // A find hit in chapter 3, from the chapter shown at the start.
        form->cbb1()->setCurrentIndex(0);
        form->cbb1Select(0);
        places->FindClick();
        QSignalSpy finished(places->findBar, &FindBar::Finished);
        places->findBar->Edit()->setText(QStringLiteral("第75段"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(places->findBar->Hits().size(), std::size_t(1));
        QTest::keyClick(places->findBar->Edit(), Qt::Key_Return);
        inChapterThreeAt(QStringLiteral("第75段"));
        QCOMPARE(form->redt1()->SelectedText(), QStringLiteral("第75段"));
        QVERIFY(places->ChapterTitleAt(target).startsWith(QStringLiteral("第三章 尘埃 落定")));

        // A bookmark there, then back to it from chapter 1.
        places->AddBookmarkClick();
        QCOMPARE(places->Bookmarks().size(), std::size_t(1));
        form->cbb1()->setCurrentIndex(0);
        form->cbb1Select(0);
        places->GoToBookmark(places->Bookmarks()[0]);
        inChapterThreeAt(QStringLiteral("第75段。"));

        // Go to a place at a heading line's start: that chapter, from its first character (chapters
        // 2 and 3 are as long as each other, and the view may keep its text's address).
        form->cbb1()->setCurrentIndex(0);
        form->cbb1Select(0);
        places->GoToOffset(form->BookText().find(G("第二章 山雨 欲来")));
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第二章 山雨 欲来"));
        QCOMPARE(form->redt1()->textCursor().position(), 0);
    }

    void aChapterRestoredFromTheBookmarkIsCutByPlace()
    {
        const QString path = Book("独行.txt", AloneBook());
        Open(path);
        RuleItem("RuleAuto")->trigger();
        form->cbb1()->setCurrentIndex(2);
        form->cbb1Select(2);
        form->tmr2Timer();
        dialogs->script.messages.push_back(MessageAnswer::Yes);
        Open(path);
        QCOMPARE(form->cbb1()->currentIndex(), 2);
        QVERIFY(form->redt1()->toPlainText().startsWith(QStringLiteral("第三章\n")));
        QVERIFY(!form->redt1()->toPlainText().contains(QStringLiteral("第二章")));
    }

    void ownPatternInTheDialog()
    {
        Open(Book("独行.txt", AloneBook()));
        CustomRuleDialog dialog(form.get(), form->BookText(), {});
        const std::vector<std::pair<QString, QString>> cases = {
            {QStringLiteral("第(.章"), QStringLiteral("missing closing parenthesis")},
            {QStringLiteral(".*"), QStringLiteral("空文本")},
            {QStringLiteral("."), QStringLiteral("普通的句子")},
        };
        for (const auto& [pattern, says] : cases) {
            dialog.SetPattern(pattern);
            dialog.CheckNow();
            QVERIFY2(dialog.Status().contains(says), qPrintable(dialog.Status()));
            QVERIFY(!dialog.CanKeep());
        }
        dialog.SetPattern(QStringLiteral("^第.章$"));
        dialog.CheckNow();
        QVERIFY(dialog.CanKeep());
        QVERIFY(dialog.Status().startsWith(QStringLiteral("找到 3 个章节标题")));
        QVERIFY(dialog.Status().contains(QStringLiteral("\n  第三章")));

        // Through the menu: the dialog, typed in, kept.
        QTimer::singleShot(0, this, [] {
            auto* shown = qobject_cast<CustomRuleDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            shown->SetPattern(QStringLiteral("^第.章$"));
            shown->CheckNow();
            shown->accept();
        });
        RuleItem("RuleCustom")->trigger();
        QCOMPARE(form->cbb1()->count(), 3);
        QCOMPARE(Stored("独行", "chapterrule"), Text("custom"));
        QCOMPARE(Stored("独行", "chapterpattern"), G("^第.章$"));
    }

    void aPatternThatBacktracksEndsWithAMessageAndTheListStays()
    {
        std::string book = BlankTitleBook() + std::string(400, 'a') + "!\r\n";
        Open(Book("回溯.txt", book));
        const QStringList before = Entries(form->cbb1());
        QVERIFY(!form->chapterRules()->Choose({std::string(kCustomRuleId), "^(a|aa)+$"}));
        QCOMPARE(Entries(form->cbb1()), before);
        const DialogRecord* said = dialogs->script.Last(DialogRecord::Kind::Message);
        QVERIFY(said);
        QVERIFY2(said->text.contains(QStringLiteral("匹配上限")), qPrintable(said->text));
        QVERIFY(Stored("回溯", "chapterrule").empty());
    }

    void theSettingsPage()
    {
        Open(Book("独行.txt", AloneBook()));
        SettingsDialog dialog(form->SettingsPages());
        SettingsPage* page = dialog.PageTitled(QStringLiteral("目录"));
        QVERIFY(page);
        page->findChild<QComboBox*>(QStringLiteral("defaultRule"))->setCurrentIndex(1);  // 自动
        QVERIFY(dialog.Apply());
        QCOMPARE(Stored("chapterrules", "rule"), Text("auto"));
        QCOMPARE(form->cbb1()->count(), 3);  // the open book, which has no choice of its own, follows
    }
};

QTEST_MAIN(ChapterRulesTest)
#include "tst_chapter_rules.moc"
