// The chapters' helpers in the main window: the bar that offers 自动 when it lists a book better,
// the chapter panel (目录面板), and finding one's way (Ctrl+G's forms, Esc in the find bar, the
// encoding submenu of 文件).
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "app/tform1.h"
#include "chapters/chapter_panel.h"
#include "chapters/rule_advice_bar.h"
#include "places/find_bar.h"
#include "places/place_commands.h"
#include "platform/qtext.h"
#include "reader/book_view.h"
#include "settings/option_table.h"
#include "settings/options.h"
#include "settings/settings_dialog.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

const std::string kParagraph = "　　他沿着山路走了很久，天色渐渐暗了下来，远处传来几声鸟叫，风吹过树林沙沙作响。\n";
const char* const kCn[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};

// Two volumes of six chapters each, numbered on through the book.
std::string VolumeBook()
{
    std::string text = "书名\n\n";
    int n = 0;
    for (int v = 1; v <= 2; ++v) {
        text += std::string("第") + kCn[v] + "卷　卷名" + kCn[v] + "\n";
        for (int i = 0; i < 6; ++i) {
            ++n;
            text += std::string("第") + kCn[n] + "章　标题" + kCn[n] + "\n" + kParagraph + kParagraph;
        }
    }
    return Gbk(text.c_str());
}

// Whether a widget is drawn: mapped, with room, and its pixels in the window's picture are not
// the plain background of the text.
bool Drawn(QWidget* widget, QWidget* window)
{
    if (!widget->isVisible() || widget->width() < 10 || widget->height() < 10) return false;
    const QImage picture = window->grab().toImage();
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QSet<QRgb> colours;
    for (int y = r.top(); y < r.bottom(); y += 2)
        for (int x = r.left(); x < r.right(); x += 2) colours.insert(picture.pixel(x, y));
    return colours.size() > 3;
}

}  // namespace

class ChaptersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    RuleAdviceBar* Bar() const { return form->findChild<RuleAdviceBar*>(); }
    ChapterPanel* Panel() const { return form->findChild<ChapterPanel*>(); }
    // Opens a book and waits for the bar's check.
    bool OpenChecked(const QString& path)
    {
        QSignalSpy checked(Bar(), &RuleAdviceBar::Checked);
        dialogs->script.files.push_back(path);
        form->Open1Click();
        if (checked.isEmpty() && !checked.wait(60000)) return false;
        return checked.first().first().toBool();
    }
    QString Copy(const char* corpus)
    {
        const QString path = folder->File(QString::fromLatin1(corpus));
        QFile::copy(CorpusBook(corpus), path);
        return path;
    }
    QString Caption() const { return form->grp2()->title().trimmed(); }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    // 西游记 begins with its table of contents: 默认 lists 301 entries; the bar offers 自动's
    // hundred chapters, and 使用 gives them to this book alone.
    void theBarOffersAutoForABookWithATableOfContents()
    {
        const QString path = Copy("xiyouji-gbk.txt");
        QVERIFY(OpenChecked(path));
        QCOMPARE(form->cbb1()->count(), 301);  // nothing changes until the user chooses
        QCOMPARE(Bar()->Text(), QStringLiteral("自动规则可分出 100 章（当前 301 章，含目录）"));
        QVERIFY(Drawn(Bar(), form.get()));
        // Above the text.
        QVERIFY(Bar()->mapTo(form.get(), QPoint(0, 0)).y() < form->redt1()->mapTo(form.get(), QPoint(0, 0)).y());
        // The first chapter's own text is on show at once (not the table's stretch).
        Bar()->UseButton()->click();
        QVERIFY(Bar()->isHidden());
        QCOMPARE(form->cbb1()->count(), 100);
        const OptionStore store = OptionStore::ForRun();
        QCOMPARE(store.Raw(G("xiyouji-gbk"), "chapterrule"), Text("auto"));
        QVERIFY(store.Get(InSection(kBookDedupOption, G("xiyouji-gbk"))));
        QVERIFY(!store.Get(kDeduplicateOption));  // the setting for other books stays
        // Opened again, the book keeps its choice and the bar says nothing.
        QVERIFY(!OpenChecked(path));
        QCOMPARE(form->cbb1()->count(), 100);
    }

    void theBarNeverOffersAnythingForABookWhoseHeadingsAreWhole()
    {
        QVERIFY(!OpenChecked(Copy("hongloumeng-gbk.txt")));
        QVERIFY(Bar()->isHidden());
        QVERIFY(!OpenChecked(Copy("sanguo-gbk.txt")));
        QVERIFY(Bar()->isHidden());
    }

    void alwaysAutoAndNeverAgain()
    {
        const QString path = Copy("xiyouji-gbk.txt");
        QVERIFY(OpenChecked(path));
        Bar()->AlwaysButton()->click();
        const OptionStore store = OptionStore::ForRun();
        QCOMPARE(store.Get(kDefaultRuleOption), std::size_t(1));  // 自动
        QVERIFY(store.Get(kDeduplicateOption));
        QCOMPARE(form->cbb1()->count(), 100);
        QVERIFY(store.Raw(G("xiyouji-gbk"), "chapterrule").empty());  // no choice of its own

        store.Set(kDefaultRuleOption, 0);
        store.Set(kDeduplicateOption, false);
        QVERIFY(OpenChecked(path));
        Bar()->NeverButton()->click();
        QVERIFY(!store.Get(kRuleAdviceOption));
        QVERIFY(!OpenChecked(path));
        QVERIFY(Bar()->isHidden());
        QCOMPARE(form->cbb1()->count(), 301);
    }

    void thePanelListsFiltersAndShowsChapters()
    {
        QVERIFY(!OpenChecked(WriteFile(folder->File(QStringLiteral("分卷.txt")), VolumeBook())));
        QVERIFY(Panel()->isHidden());
        // Its key, as a person presses it.
        QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(Panel()->isVisible());
        QVERIFY(Drawn(Panel(), form.get()));
        QVERIFY(OptionStore::ForRun().Get(kChapterPanelShown));
        QTreeWidget* tree = Panel()->Tree();
        // Volumes are the groups: two of them, six chapters each.
        QTRY_COMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("第一卷　卷名一"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 6);
        // The chapter on show is the current item.
        QTRY_COMPARE(ChapterPanel::IndexOf(tree->currentItem()), 0);
        // By number (in either script) or by part of the title.
        Panel()->Filter()->setText(QStringLiteral("１２"));  // as an input method commits it
        QCOMPARE(Panel()->VisibleChapters(), 2);             // 第二卷 for its child, and 第十二章
        QTest::keyClick(Panel()->Filter(), Qt::Key_Return);
        QCOMPARE(Caption(), QStringLiteral("当前章节：第十二章　标题十二"));
        QCOMPARE(ChapterPanel::IndexOf(tree->currentItem()), 13);
        QVERIFY(tree->currentItem()->font(0).bold());
        Panel()->Filter()->clear();
        QCOMPARE(Panel()->VisibleChapters(), 14);
        Panel()->Filter()->setText(QStringLiteral("标题三"));
        QCOMPARE(Panel()->VisibleChapters(), 2);
        // A click shows a chapter.
        Panel()->Filter()->clear();
        QTreeWidgetItem* third = Panel()->ItemOf(3);
        tree->scrollToItem(third);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(third).center());
        QCOMPARE(Caption(), QStringLiteral("当前章节：第三章　标题三"));
        // Hidden again, and remembered.
        QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(Panel()->isHidden());
        QVERIFY(!OptionStore::ForRun().Get(kChapterPanelShown));
    }

    void goToTakesHeadingNumbersFullWidthDigitsAndPercentages()
    {
        QVERIFY(!OpenChecked(Copy("sanguo-gbk.txt")));
        PlaceCommands* places = form->places();
        const auto go = [&](const QString& text) {
            places->GoToClick();
            places->goToEdit->setText(text);  // as an input method commits it
            QTest::keyClick(places->goToEdit, Qt::Key_Return);
        };
        go(QStringLiteral("第120回"));
        QVERIFY2(Caption().startsWith(QStringLiteral("当前章节：第一百二十回")), qPrintable(Caption()));
        go(QStringLiteral("第十回"));
        QVERIFY2(Caption().startsWith(QStringLiteral("当前章节：第十回")), qPrintable(Caption()));
        go(QStringLiteral("３０"));  // the list's 30th entry
        QCOMPARE(Caption(), QStringLiteral("当前章节：") + form->cbb1()->itemText(29).trimmed());
        go(QStringLiteral("第500回"));
        QVERIFY(places->goToBar->isVisible());
        QCOMPARE(places->goToStatus->text(), QStringLiteral("目录里没有第500回"));
        go(QStringLiteral("１００％"));
        QVERIFY(places->goToBar->isHidden());
    }

    void escClosesTheFindBarWhereverTheFocusIs()
    {
        QVERIFY(!OpenChecked(Copy("sanguo-gbk.txt")));
        form->places()->FindClick();
        FindBar* find = form->places()->findBar;
        find->Edit()->setText(QStringLiteral("孔明"));
        QTRY_VERIFY(!find->Hits().empty());
        QTest::keyClick(find->Edit(), Qt::Key_Return);  // the hit: the focus goes into the text
        QTRY_VERIFY(form->redt1()->hasFocus());
        QTest::keyClick(form->redt1(), Qt::Key_Escape);
        QVERIFY(find->isHidden());
    }

    void otherEncodingsAreOfferedWheneverABookIsOpen()
    {
        QMenu* file = form->findChild<QMenu*>(QStringLiteral("File1"));
        QVERIFY(file);
        QAction* reopen = nullptr;
        for (QAction* a : file->actions())
            if (a->objectName() == QLatin1String("Reopen1")) reopen = a;
        QVERIFY(reopen);
        QVERIFY(!reopen->isEnabled());  // no book yet
        // A book from the command line's path (the open command without its dialog).
        form->OpenChosenBook(Copy("sanguo-gbk.txt"));
        // Through the real menu: 文件 opens from the menu bar, its submenu item is enabled.
        form->menuBar()->setActiveAction(file->menuAction());
        QTRY_VERIFY(file->isVisible());
        QVERIFY(reopen->isEnabled());
        file->setActiveAction(reopen);
        QTest::keyClick(file, Qt::Key_Right);
        QTRY_VERIFY(reopen->menu()->isVisible());
        reopen->menu()->close();
        file->close();
    }
    // A Legado txtTocRule.json imported on the page 自定义目录规则: the bad rule is named with its
    // reason, the good one appears in 目录规则 and, chosen, lists the book by its pattern; the
    // book keeps the pattern where older builds read it, and the rule's name beside it.
    void aSavedRuleImportedOnThePageIsChosenForABook()
    {
        const QString book = WriteFile(folder->File(QStringLiteral("vol.txt")), VolumeBook());
        form->OpenChosenBook(book);
        QCOMPARE(form->cbb1()->count(), 14);
        const QString json =
            WriteFile(folder->File(QStringLiteral("txtTocRule.json")),
                      "[{\"id\":1,\"enable\":true,\"name\":\"只看卷\",\"rule\":\"^第[\\\\u4e00-\\\\u9fa5]{1,3}卷\","
                      "\"example\":\"第一卷\",\"serialNumber\":1},"
                      "{\"id\":2,\"enable\":true,\"name\":\"坏的\",\"rule\":\"^第(\\\\d+章\",\"serialNumber\":2}]");
        {
            SettingsDialog settings(form->SettingsPages(), form.get());
            SettingsPage* page = settings.PageTitled(QStringLiteral("自定义目录规则"));
            QVERIFY(page);
            dialogs->script.files.push_back(json);
            page->findChild<QPushButton*>(QStringLiteral("importRules"))->click();
            const QString status = page->findChild<QLabel*>(QStringLiteral("status"))->text();
            QVERIFY2(
                status.contains(QStringLiteral("导入 1 条规则")) && status.contains(QStringLiteral("坏的：规则有误")),
                qPrintable(status));
            settings.accept();
        }
        QMenu* rules = form->findChild<QMenu*>(QStringLiteral("ChapterRules1"));
        QVERIFY(rules);
        rules->popup(form->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(rules->isVisible());
        QAction* saved = rules->findChild<QAction*>(QStringLiteral("SavedRule_只看卷"));
        if (!saved)
            for (QAction* a : rules->actions())
                if (a->objectName() == QStringLiteral("SavedRule_只看卷")) saved = a;
        QVERIFY(saved);
        QVERIFY(saved->isEnabled());
        saved->trigger();
        rules->close();
        QCOMPARE(form->cbb1()->count(), 2);
        QCOMPARE(form->cbb1()->itemText(1), QStringLiteral("第二卷　卷名二"));
        const OptionStore store = OptionStore::ForRun();
        QCOMPARE(store.Raw("vol", "chapterrule"), Text("custom"));
        QCOMPARE(store.Raw("vol", "chapterpattern"), Gbk("^第[\\x{4e00}-\\x{9fa5}]{1,3}卷"));
        QCOMPARE(store.Raw("vol", "chapterrulename"), Gbk("只看卷"));
        // The menu shows the saved rule as the book's, and 自定义… not.
        rules->popup(form->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(rules->isVisible());
        for (QAction* a : rules->actions()) {
            if (a->objectName() == QStringLiteral("SavedRule_只看卷")) QVERIFY(a->isChecked());
            if (a->objectName() == QStringLiteral("RuleCustom")) QVERIFY(!a->isChecked());
        }
        rules->close();
        // Opened again, the book lists by the saved pattern.
        form->OpenChosenBook(book);
        QCOMPARE(form->cbb1()->count(), 2);
    }
};

QTEST_MAIN(ChaptersTest)
#include "tst_chapters.moc"
