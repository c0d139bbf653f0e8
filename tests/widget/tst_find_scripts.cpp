// Finding a word typed in either script (简繁通搜) in the real main window: while the book is
// shown in another script, what is on screen is found and listed as shown; the bar's box finds
// either script in a book shown as it is and is remembered; without OpenCC's data the word is
// found as typed.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "places/find_bar.h"
#include "places/place_commands.h"
#include "reader/script_settings.h"
#include "settings/profile_file.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

// A book in traditional characters, read by someone who types simplified ones.
const char* const kBook =
    "長髮之書\r\n"
    "第一章 頭髮\r\n她的頭髮很長，後來剪短了。\r\n"
    "第二章 乾淨\r\n衣服乾淨，頭髮也乾淨。\r\n";

}  // namespace

class FindScriptsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    FindBar* Bar() const { return form->places()->findBar; }
    void Open() { form->OpenChosenBook(WriteFile(folder->File(QStringLiteral("長髮.txt")), Gbk(kBook))); }
    void Find(const QString& word)
    {
        form->places()->FindClick();
        QSignalSpy finished(Bar(), &FindBar::Finished);
        Bar()->Edit()->setText(word);
        QVERIFY(finished.wait(5000));
    }
    // The book's own text of each hit.
    QStringList HitTexts() const
    {
        QStringList texts;
        for (const SearchHit& hit : Bar()->Hits())
            texts << ToQ(std::string_view(form->BookText()).substr(hit.offset, hit.length));
        return texts;
    }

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

    // Shown in simplified characters: 头发 as on screen finds the book's 頭髮, lists it as shown,
    // and goes there with the shown word selected. The box says why it cannot be unchecked.
    void findsWhatIsShownWhileConverted()
    {
        Open();
        form->Item("ScriptT2s")->trigger();
        Find(QStringLiteral("头发"));
        QCOMPARE(HitTexts(), (QStringList{QStringLiteral("頭髮"), QStringLiteral("頭髮"), QStringLiteral("頭髮")}));
        QVERIFY(Bar()->AnyScriptBox()->isChecked());
        QVERIFY(!Bar()->AnyScriptBox()->isEnabled());
        QCOMPARE(Bar()->List()->count(), 3);
        QCOMPARE(Bar()->List()->item(1)->text(), QStringLiteral("第一章 头发  她的头发很长，后来剪短了。"));
        // What the list draws is the converted text: the same pixels as a list holding it.
        QListWidget reference;
        reference.setFont(Bar()->List()->font());
        reference.resize(Bar()->List()->size());
        for (int i = 0; i < Bar()->List()->count(); ++i) reference.addItem(Bar()->List()->item(i)->text());
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        QCOMPARE(Bar()->List()->viewport()->grab().toImage(), reference.viewport()->grab().toImage());

        QTest::keyClick(Bar()->Edit(), Qt::Key_Return);
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：第一章 头发\r"));
        QCOMPARE(form->redt1()->SelectedText(), QStringLiteral("头发"));
        // The phrase 干净 (乾淨 in the book) as well; back in the book's own script, as typed only.
        Find(QStringLiteral("干净"));
        QCOMPARE(HitTexts(), (QStringList{QStringLiteral("乾淨"), QStringLiteral("乾淨"), QStringLiteral("乾淨")}));
        form->Item("ScriptOriginal")->trigger();
        QVERIFY(Bar()->AnyScriptBox()->isEnabled());
        QVERIFY(!Bar()->AnyScriptBox()->isChecked());
        Find(QStringLiteral("头发"));
        QVERIFY(Bar()->Hits().empty());
        QCOMPARE(Bar()->Status(), QStringLiteral("没有找到"));
    }

    // Shown as it is: the box finds either script at once and is remembered for the next run.
    void theBoxFindsEitherScriptAndIsRemembered()
    {
        Open();
        Find(QStringLiteral("头发"));
        QVERIFY(Bar()->Hits().empty());
        QSignalSpy finished(Bar(), &FindBar::Finished);
        Bar()->AnyScriptBox()->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(HitTexts().size(), 3);
        QCOMPARE(Bar()->List()->item(1)->text(), QStringLiteral("第一章 頭髮  她的頭髮很長，後來剪短了。"));
        QCOMPARE(ReadProfileString(QFile::encodeName(folder->File(QStringLiteral("Config.ini"))).toStdString(),
                                   kScriptSettingsSection, "find_any_script"),
                 "1");
        form = std::make_unique<TForm1>();
        QVERIFY(Bar()->AnyScriptBox()->isChecked());
    }

    // Without OpenCC's data the box is disabled with the reason, and the word is found as typed.
    void missingDataFindsTheWordAsTyped()
    {
        Open();
        QTemporaryDir empty;
        Bar()->SetScriptDataFolder(empty.path().toStdString());
        Bar()->AnyScriptBox()->setChecked(true);
        Find(QStringLiteral("頭髮"));
        QCOMPARE(HitTexts().size(), 3);
        QTRY_VERIFY(!Bar()->AnyScriptBox()->isEnabled());
        QVERIFY(Bar()->AnyScriptBox()->toolTip().contains(empty.path()));
        Find(QStringLiteral("头发"));
        QVERIFY(Bar()->Hits().empty());
    }
};

QTEST_MAIN(FindScriptsTest)
#include "tst_find_scripts.moc"
