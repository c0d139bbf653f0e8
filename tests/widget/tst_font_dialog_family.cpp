// The font dialog and substituted typefaces: "宋体" exists here only as a substitution for the
// CJK family that draws it, so the dialog must open on that family, and an OK that leaves the
// typeface alone must keep "宋体" for the view and in Config.ini.
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "app/application.h"
#include "app/tform1.h"
#include "platform/font_color_dialog.h"
#include "settings/profile_file.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

QFont Song(int pixels)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

void PressOk(QWidget* dialog)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::Ok)->click();
}

}  // namespace

class FontDialogFamily : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder_;

private slots:
    void initTestCase()
    {
        InstallFontSubstitutes();  // as the program does at start
        if (QFontDatabase::families().contains(QStringLiteral("宋体")))
            QSKIP("宋体 is a real font here; nothing is substituted");
        if (QFontInfo(Song(12)).family() == QFontInfo(QFont(QStringLiteral("Sans Serif"))).family())
            QSKIP("no CJK font to substitute for 宋体 (fonts-noto-cjk or fonts-arphic-uming)");
    }
    void init() { folder_ = std::make_unique<ProgramFolder>(); }
    void cleanup() { folder_.reset(); }

    void opensOnTheFamilyThatDraws()
    {
        const QString drawing = QFontInfo(Song(12)).family();
        FontColorDialog dialog(nullptr, Song(12), Qt::black);
        auto* chooser = dialog.findChild<QFontDialog*>(QStringLiteral("fontChooser"));
        QVERIFY(chooser);
        QCOMPARE(chooser->currentFont().family(), drawing);
        // Left alone, the typeface comes back under the name it was asked by.
        QCOMPARE(dialog.SelectedFont().family(), QStringLiteral("宋体"));

        // A typeface really chosen comes back as chosen.
        const QString other = QStringLiteral("DejaVu Sans");
        if (QFontDatabase::families().contains(other)) {
            chooser->setCurrentFont(QFont(other, 14));
            QCOMPARE(dialog.SelectedFont().family(), other);
        }
    }

    void escapeInTheChooserClosesTheWholeDialog()
    {
        FontColorDialog dialog(nullptr, Song(12), Qt::black);
        auto* chooser = dialog.findChild<QFontDialog*>(QStringLiteral("fontChooser"));
        QVERIFY(chooser);
        int result = -1;
        OnNextModal([&](QWidget*) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : chooser, Qt::Key_Escape);
        });
        QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(2); });  // an empty dialog left open
        result = dialog.exec();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    void okWithTheTypefaceLeftAloneKeepsTheSubstitutedName()
    {
        TForm1 f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QString drawingBefore = QFontInfo(f.redt1()->font()).family();
        OnNextModal([](QWidget* dialog) { PressOk(dialog); });
        f.F1Click();
        QCOMPARE(f.redt1()->font().family(), QStringLiteral("宋体"));
        QCOMPARE(QFontInfo(f.redt1()->font()).family(), drawingBefore);
        QCOMPARE(ProfileLookup(ReadFile(folder_->File(QStringLiteral("Config.ini"))), "font", "font-name"),
                 Gbk("宋体"));
        QCOMPARE(ProfileLookup(ReadFile(folder_->File(QStringLiteral("Config.ini"))), "font", "font-size"), Text("9"));
    }
};

TXT_SHELL_TEST_MAIN(FontDialogFamily)
#include "tst_font_dialog_family.moc"
