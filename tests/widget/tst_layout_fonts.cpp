// Fixed design places with the fonts that really draw the texts here: under a CJK font for 宋体
// and under the fallback font, the About window's labels never run under its button, and the
// status bar's panels keep their edges at 200 and 350 unless a text needs more room.
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/application.h"
#include "app/tform1.h"
#include "shell/outside_links.h"
#include "shell/tform2.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

void UseSubstitutes(bool cjk)
{
    for (const char* family : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::removeSubstitutions(QString::fromUtf8(family));
    if (cjk) InstallFontSubstitutes();
}

// Where a panel's right edge lies, counted from the bar's left end.
int RightEdge(const TForm1& form, int panel)
{
    const auto* label = form.stat1()->findChild<QLabel*>(QStringLiteral("panel%1").arg(panel));
    return label->mapTo(form.stat1(), QPoint(label->width(), 0)).x();
}

}  // namespace

class LayoutFonts : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder_;

private slots:
    void init() { folder_ = std::make_unique<ProgramFolder>(); }
    void cleanup()
    {
        folder_.reset();
        UseSubstitutes(true);
    }

    void aboutWindowLabelsStayClearOfTheButton_data()
    {
        QTest::addColumn<bool>("cjk");
        QTest::addColumn<QByteArray>("mail");
        QTest::newRow("CJK font, long address") << true << QByteArray("lanzhou.moying.reader@example.com");
        QTest::newRow("fallback font, long address") << false << QByteArray("lanzhou.moying.reader@example.com");
        QTest::newRow("fallback font, short address") << false << QByteArray("a@b.cn");
    }
    void aboutWindowLabelsStayClearOfTheButton()
    {
        QFETCH(bool, cjk);
        QFETCH(QByteArray, mail);
        UseSubstitutes(cjk);
        Addresses().contactMail = mail.toStdString();
        TForm2 about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QRect button = about.btn1->geometry();
        for (QLabel* label : {about.lbl1, about.lbl2, about.lbl3}) {
            // Drawn whole (not cut) ...
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            // ... inside the window, and clear of the button.
            QVERIFY2(about.rect().contains(label->geometry()), qPrintable(label->text()));
            QVERIFY2(!label->geometry().intersects(button), qPrintable(label->text()));
        }
        QVERIFY(about.rect().contains(button));
        QCOMPARE(about.lbl2->pos(), QPoint(8, 24));  // the labels keep their places
        QCOMPARE(about.width() - button.right(), 258 - (184 + 65 - 1));
        if (mail == "a@b.cn") QCOMPARE(button, QRect(184, 16, 65, 25));  // room enough: the design as it is
    }

    void statusPanelEdgesAt200And350_data()
    {
        QTest::addColumn<bool>("cjk");
        QTest::newRow("CJK font") << true;
        QTest::newRow("fallback font") << false;
    }
    void statusPanelEdgesAt200And350()
    {
        QFETCH(bool, cjk);
        UseSubstitutes(cjk);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(RightEdge(form, 0), 200);
        QCOMPARE(RightEdge(form, 1), 350);
        QCOMPARE(RightEdge(form, 2), form.stat1()->width());

        // A text the panel cannot hold widens it rather than being cut.
        const QString longTime = QStringLiteral("2026年12月17日 星期四 下午05:04:49");
        form.stat1()->SetPanelText(1, longTime);
        QApplication::processEvents();
        const auto* clock = form.stat1()->findChild<QLabel*>(QStringLiteral("panel1"));
        QVERIFY(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(longTime));
        QCOMPARE(RightEdge(form, 0), 200);
        form.stat1()->SetPanelText(1, QStringLiteral("2026/12/17 5:04:49"));
        QApplication::processEvents();
        QCOMPARE(RightEdge(form, 1), 350);
    }
};

TXT_SHELL_TEST_MAIN(LayoutFonts)
#include "tst_layout_fonts.moc"
