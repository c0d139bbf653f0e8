// The settings dialog: pages load, preview, keep and take back their values.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "app/tform1.h"
#include "settings/options.h"
#include "settings/settings_dialog.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
constexpr BoolOption kOption{"test-page", "on", false};

// A page of one check box whose value previews into `applied`.
class CheckPage : public SettingsPage {
public:
    CheckPage(QWidget* parent, QString title, bool* applied, bool refuse = false)
        : SettingsPage(parent), title_(std::move(title)), applied_(applied), refuse_(refuse)
    {
        box = new QCheckBox(title_, this);
        (new QVBoxLayout(this))->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &SettingsPage::Changed);
    }
    QString Title() const override { return title_; }
    void Load() override { box->setChecked(OptionStore::ForRun().Get(kOption)); }
    void Save() override
    {
        OptionStore::ForRun().Set(kOption, box->isChecked());
        *applied_ = box->isChecked();
    }
    void Preview() override { *applied_ = box->isChecked(); }
    void Revert() override { *applied_ = OptionStore::ForRun().Get(kOption); }
    QString Problem() const override { return refuse_ && box->isChecked() ? QStringLiteral("不行") : QString(); }
    QCheckBox* box = nullptr;

private:
    QString title_;
    bool* applied_;
    bool refuse_;
};
}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void previewsKeepsAndTakesBack();
    void aPageWithAProblemKeepsTheDialogOpen();
    void theMainWindowOpensItFromTheViewMenu();
};

void TestSettingsDialog::previewsKeepsAndTakesBack()
{
    ProgramFolder folder;
    bool applied = false;
    {
        SettingsDialog dialog({[&](QWidget* p) { return new CheckPage(p, QStringLiteral("甲"), &applied); }});
        auto* page = static_cast<CheckPage*>(dialog.Page(0));
        page->box->setChecked(true);
        QVERIFY(applied);  // previewed at once
        dialog.reject();
        QVERIFY(!applied);  // taken back
        QVERIFY(!OptionStore::ForRun().HoldsValid(kOption));
    }
    {
        SettingsDialog dialog({[&](QWidget* p) { return new CheckPage(p, QStringLiteral("甲"), &applied); }});
        static_cast<CheckPage*>(dialog.Page(0))->box->setChecked(true);
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(applied);
        QVERIFY(OptionStore::ForRun().Get(kOption));
    }
    // A new dialog loads what was kept.
    SettingsDialog dialog({[&](QWidget* p) { return new CheckPage(p, QStringLiteral("甲"), &applied); }});
    QVERIFY(static_cast<CheckPage*>(dialog.Page(0))->box->isChecked());
}

void TestSettingsDialog::aPageWithAProblemKeepsTheDialogOpen()
{
    ProgramFolder folder;
    ScriptedDialogs dialogs;
    bool first = false, second = false;
    SettingsDialog dialog({[&](QWidget* p) { return new CheckPage(p, QStringLiteral("甲"), &first); },
                           [&](QWidget* p) { return new CheckPage(p, QStringLiteral("乙"), &second, true); }});
    QCOMPARE(dialog.PageCount(), 2);
    static_cast<CheckPage*>(dialog.Page(1))->box->setChecked(true);
    dialog.show();
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.findChild<QListWidget*>(QStringLiteral("pages"))->currentRow(), 1);
    QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 1);
    QCOMPARE(dialogs.script.Last(DialogRecord::Kind::Message)->text, QStringLiteral("不行"));
    QVERIFY(!OptionStore::ForRun().HoldsValid(kOption));  // nothing kept
}

void TestSettingsDialog::theMainWindowOpensItFromTheViewMenu()
{
    ProgramFolder folder;
    TForm1 form;
    bool applied = false;
    form.AddSettingsPage([&](QWidget* p) { return new CheckPage(p, QStringLiteral("甲"), &applied); });
    QAction* item = form.Item("Settings1");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("设置(&P)..."));
    // The reader's own pages come first; this one is added last.
    const int pages = int(form.SettingsPages().size());
    QTimer::singleShot(0, [pages] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* page = static_cast<CheckPage*>(dialog->PageTitled(QStringLiteral("甲")));
        QVERIFY(page);
        QCOMPARE(dialog->PageCount(), pages);
        QCOMPARE(dialog->Page(pages - 1), page);
        page->box->setChecked(true);
        dialog->accept();
    });
    item->trigger();
    QVERIFY(applied);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
