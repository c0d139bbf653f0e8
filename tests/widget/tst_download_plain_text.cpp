// The download window with texts from the site: a title holding markup is drawn as it reads, not
// as rich text (the list's hint, the message boxes); the keypad's Enter runs the search; a right
// click opens the menu without moving the chosen line.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/qtext.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

const char* kMarkedUpEntry = "<b>x</b>三国演义<br>上 下载地址：http://127.0.0.1:1/down/sanguo.txt";

// The visible tool tip window, if any.
QLabel* ShownToolTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
    return nullptr;
}

// True when the label draws `text` as it reads, on one line: tags and "<br>" shown, not read as
// markup (which would drop them, making it narrower, or break the line).
bool DrawnAsPlainText(QLabel* label, const QString& text)
{
    const QFontMetrics metrics = label->fontMetrics();
    const QSize drawn = label->sizeHint();
    return drawn.width() >= metrics.horizontalAdvance(text) && drawn.height() < 2 * metrics.lineSpacing();
}

}  // namespace

class DownloadPlainText : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm3> form3_;

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramFolder>();
        form1_ = std::make_unique<TForm1>();
        form3_ = std::make_unique<TForm3>(form1_.get());
        form3_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form3_.get()));
    }
    void cleanup()
    {
        QToolTip::hideText();
        form3_.reset();
        form1_.reset();
        folder_.reset();
    }

    void hintShowsTheSitesLineAsItReads()
    {
        DownloadList* list = form3_->lst1;
        list->AddEntry(Gbk(kMarkedUpEntry));
        const QRect row = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        const QString hint = QStringLiteral("双击下载 ") + QString::fromUtf8(kMarkedUpEntry);
        QCOMPARE(list->toolTip(), hint);

        QHelpEvent help(QEvent::ToolTip, row.center(), list->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(list->viewport(), &help);
        QLabel* tip = nullptr;
        QTRY_VERIFY((tip = ShownToolTip()) != nullptr);
        QVERIFY2(DrawnAsPlainText(tip, hint), "the hint was drawn as rich text");
    }

    void messageBoxesShowTheirTextAsItReads()
    {
        // The completion box names the file, whose name comes from the site.
        const QString text = QStringLiteral("/tmp/down/<b>x</b>三国<br>上.txt 下载完成.");
        bool plain = false;
        OnNextModal([&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            plain = label && DrawnAsPlainText(label, text);
            modal->close();
        });
        Dialogs::Message(form3_.get(), text, ApplicationTitle(), MessageIcon::None);
        QVERIFY2(plain, "the message box drew its text as rich text");
    }

    void keypadEnterRunsTheSearch()
    {
        ScriptedDialogs dialogs;
        form3_->edt1->setText(QStringLiteral("   "));  // only blanks: the search says so, no request
        form3_->edt1->setFocus();
        QTest::keyClick(form3_->edt1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 1);
        QCOMPARE(dialogs.script.Last(DialogRecord::Kind::Message)->text, QStringLiteral("请输入搜索内容"));
        QTest::keyClick(form3_->edt1, Qt::Key_Return);
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 2);
    }

    void rightClickLeavesTheChosenLineAlone()
    {
        DownloadList* list = form3_->lst2;
        list->AddEntry(Gbk("第一本书的标题 下载地址：http://127.0.0.1:1/down/one.txt"));
        list->AddEntry(Gbk("第二本书的标题 下载地址：http://127.0.0.1:1/down/two.txt"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->currentRow(), 0);
        QMenu* menu = form3_->findChild<QMenu*>(QStringLiteral("pm1"));
        QVERIFY(menu);
        const QPoint second = list->visualItemRect(list->item(1)).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, second);
        QContextMenuEvent context(QContextMenuEvent::Mouse, second, list->viewport()->mapToGlobal(second));
        QApplication::sendEvent(list->viewport(), &context);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, second);
        QTRY_VERIFY(menu->isVisible());  // the menu opens ...
        menu->hide();
        QCOMPARE(list->currentRow(), 0);  // ... and the chosen line stays
        QVERIFY(list->item(0)->isSelected());
        QVERIFY(!list->item(1)->isSelected());
        // The hint still follows the chosen line.
        QCOMPARE(list->toolTip(), QStringLiteral("双击下载 ") +
                                      QStringLiteral("第一本书的标题 下载地址：http://127.0.0.1:1/down/one.txt"));
    }
};

TXT_SHELL_TEST_MAIN(DownloadPlainText)
#include "tst_download_plain_text.moc"
