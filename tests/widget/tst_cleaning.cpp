// 净化 in the reader: a book with ad lines read clean, a rule that changes length in the middle of
// a paragraph with the caret, a find hit and a bookmark's byte checked against the book's bytes,
// the rules with 繁简, saving the book's own text and the cleaned one, "净化此文本", and the page
// importing Legado's JSON with a bad rule.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "app/tform1.h"
#include "cleaning/cleaning_page.h"
#include "cleaning/text_cleaning.h"
#include "platform/codepage.h"
#include "platform/qtext.h"
#include "platform/status_panels.h"
#include "reader/book_view.h"
#include "settings/option_table.h"
#include "settings/settings_dialog.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

const char* const kBook =
    "第一章 风起\n"
    "　　萧炎抬起头来，看着天空。\n"
    "　　求月票！求推荐票！\n"
    "　　他笑了【最新章节 www.biquge.la】，萧炎却没有笑。\n"
    "☆☆☆☆☆☆\n"
    "本章完\n";

// Rules as the page would keep them: every built-in one on, and one's own that makes 萧炎 longer.
void StoreRules()
{
    std::vector<ReplaceRule> rules = LoadStoredRules(OptionStore::ForRun()).rules;
    for (ReplaceRule& r : rules) r.enabled = true;
    ReplaceRule longer;
    longer.name = "大侠";
    longer.pattern = "萧(炎)";
    longer.replacement = "萧大侠$1";
    longer.isRegex = true;
    rules.push_back(longer);
    SaveStoredRules(OptionStore::ForRun(), rules);
}

std::size_t ByteOf(const std::string& gbk, const char* utf8, int nth = 0)
{
    const std::string needle = Gbk(utf8);
    std::size_t at = gbk.find(needle);
    while (nth-- > 0) at = gbk.find(needle, at + 1);
    return at;
}

}  // namespace

class CleaningTest : public QObject {
    Q_OBJECT
private slots:
    void bookWithAdsReadsCleanAtTheBooksPlaces()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        StoreRules();
        TForm1 form;
        const std::string book = Gbk(kBook);
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("斗破.txt")), book));
        form.Open1Click();
        BookView* view = form.redt1();
        const QString shown = view->ShownPlainText();
        QVERIFY2(!shown.contains(QStringLiteral("求月票")), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("☆")));
        QVERIFY(!shown.contains(QStringLiteral("本章完")));
        QVERIFY(!shown.contains(QStringLiteral("biquge")));
        QVERIFY2(shown.contains(QStringLiteral("他笑了，萧大侠炎却没有笑。")), qPrintable(shown));
        QVERIFY(form.stat1()->PanelText(0).startsWith(QStringLiteral("净化：本书有 9 条替换规则生效")));

        // The caret after the changed stretch: at the book's own byte, showing its character.
        const std::size_t que = ByteOf(std::string(view->Bytes()), "却");
        const int p = view->PositionOfByte(que);
        QCOMPARE(view->ByteOfPosition(p), que);
        QCOMPARE(view->ShownText(p, p + 1), QStringLiteral("却"));
        // A find hit (the book's bytes of the second 萧炎) selected: the shown text of it.
        const std::string bytes(view->Bytes());
        const std::size_t hit = ByteOf(bytes, "萧炎", 1);
        const int from = view->PositionOfByte(hit), to = view->PositionOfByte(hit + Gbk("萧炎").size());
        QCOMPARE(view->ShownText(from, to), QStringLiteral("萧大侠炎"));
        QCOMPARE(view->ByteOfPosition(from), hit);
        // A bookmark's byte inside the removed watermark stays that byte of the book.
        const std::size_t inside = ByteOf(bytes, "最新章节");
        QCOMPARE(view->ByteOfPosition(view->PositionOfByte(inside)), inside);

        // With 繁简 after the rules: both steps, the positions still the book's.
        form.Item("ScriptS2t")->trigger();
        const QString traditional = view->ShownPlainText();
        QVERIFY2(traditional.contains(QStringLiteral("他笑了，蕭大俠炎卻沒有笑。")), qPrintable(traditional));
        QVERIFY(!traditional.contains(QStringLiteral("求月票")));
        const int q = view->PositionOfByte(ByteOf(bytes, "却"));
        QCOMPARE(view->ShownText(q, q + 1), QStringLiteral("卻"));
        QCOMPARE(view->ShownText(from, to), QStringLiteral("蕭大俠炎"));
        form.Item("ScriptOriginal")->trigger();

        // 保存 writes the book's own text; 另存为净化后文本 what is shown.
        const QString own = folder.File(QStringLiteral("own.txt"));
        dialogs.script.files.push_back(own);
        form.Save1Click();
        QVERIFY(ReadFile(own).find(Gbk("求月票")) != std::string::npos);
        const QString clean = folder.File(QStringLiteral("clean.txt"));
        dialogs.script.files.push_back(clean);
        form.Item("SaveClean1")->trigger();
        const std::string saved = ReadFile(clean);
        QVERIFY(saved.find(Gbk("求月票")) == std::string::npos);
        QVERIFY(saved.find(Gbk("他笑了，萧大侠炎却没有笑。\r\n")) != std::string::npos);
    }

    // "净化此文本" on a selection: a plain rule for this book, and the text is gone from the view.
    void cleanThisTextFromTheContextMenu()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        const std::string book = Gbk("第一章 风起\n　　他推开门（顶点小说）走了进去。\n");
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("书.txt")), book));
        form.Open1Click();
        BookView* view = form.redt1();
        const int from = view->PositionOfByte(ByteOf(std::string(view->Bytes()), "（顶点小说）"));
        BookView::Cursor selection;
        selection.setPosition(from);
        selection.setPosition(from + 6, QTextCursor::KeepAnchor);
        view->setTextCursor(selection);
        QMenu menu;
        emit view->ContextMenuOpening(&menu);
        auto* forBook = menu.findChild<QAction*>(QStringLiteral("CleanSelectionBook"));
        QVERIFY(forBook);
        forBook->trigger();
        QVERIFY2(view->ShownPlainText().contains(QStringLiteral("他推开门走了进去。")),
                 qPrintable(view->ShownPlainText()));
        const StoredRules stored = LoadStoredRules(OptionStore::ForRun());
        QCOMPARE(stored.rules.back().pattern, std::string("（顶点小说）"));
        QCOMPARE(stored.rules.back().scope, std::string("书"));
        QVERIFY(!stored.rules.back().isRegex);
    }

    // The page: Legado's export with one bad rule imports the good ones and names the bad one;
    // a pattern typed that cannot be used keeps the dialog open with the reason; kept rules apply.
    void pageImportsLegadoRulesAndRefusesBadOnes()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        dialogs.script.files.push_back(
            WriteFile(folder.File(QStringLiteral("b.txt")), Gbk("第一章\n　　好文章。最新网址：xbiquge\n")));
        form.Open1Click();
        const QString json = WriteFile(
            folder.File(QStringLiteral("legado.json")),
            "[{\"id\":1,\"name\":\"网址\",\"pattern\":\"最新网址：\\\\w+\",\"replacement\":\"\",\"isRegex\":true,"
            "\"isEnabled\":true,\"order\":1},"
            "{\"id\":2,\"name\":\"坏的\",\"pattern\":\"(((\",\"isRegex\":true,\"order\":2}]");
        SettingsDialog settings(form.SettingsPages(), &form);
        auto* page = qobject_cast<CleaningPage*>(settings.PageTitled(QStringLiteral("净化")));
        QVERIFY(page);
        dialogs.script.files.push_back(json);
        page->findChild<QPushButton*>(QStringLiteral("importRules"))->click();
        auto* table = page->findChild<QTableWidget*>(QStringLiteral("cleaningRules"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("网址"));
        const QString problems = page->findChild<QLabel*>(QStringLiteral("cleaningProblems"))->text();
        QVERIFY2(problems.contains(QStringLiteral("坏的")) && problems.contains(QStringLiteral("表达式有误")),
                 qPrintable(problems));
        // A pattern that matches the empty text is not kept.
        page->findChild<QPushButton*>(QStringLiteral("newRule"))->click();
        table->item(1, 2)->setText(QStringLiteral("x*"));
        table->item(1, 4)->setCheckState(Qt::Checked);
        QVERIFY(page->Problem().contains(QStringLiteral("空文本")));
        table->removeRow(1);
        QVERIFY(page->Problem().isEmpty());
        settings.accept();
        QVERIFY2(form.redt1()->ShownPlainText().contains(QStringLiteral("好文章。\n")),
                 qPrintable(form.redt1()->ShownPlainText()));
        // Exported: Legado's fields.
        const QString exported = folder.File(QStringLiteral("out.json"));
        SettingsDialog again(form.SettingsPages(), &form);
        dialogs.script.files.push_back(exported);
        again.PageTitled(QStringLiteral("净化"))->findChild<QPushButton*>(QStringLiteral("exportRules"))->click();
        const std::string out = ReadFile(exported);
        QVERIFY(out.find("\"scopeContent\": true") != std::string::npos);
        QVERIFY(out.find("\"isRegex\": true") != std::string::npos);
    }
};

QTEST_MAIN(CleaningTest)
#include "tst_cleaning.moc"
