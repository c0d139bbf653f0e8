// Saving the text on show when the write fails half-way: the file being replaced stays whole.
#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include "app/application.h"
#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/book.h"
#include "tests/unit/file_size_limit.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class ReaderSaveTest : public QObject {
    Q_OBJECT

private slots:
    // Saving the whole book in full-text mode writes what the view holds, converted back, also
    // when it may take the book's own bytes: the two agree byte for byte on every kind of text.
    void fullTextSaveWritesTheViewsText_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::newRow("plain") << QByteArray::fromStdString(Gbk("书名\n正文，一行。\n最后一行没有换行"));
        QTest::newRow("tab, euro, user area") << QByteArray("a\tb\x80\xAA\xA1\xFE\xFE\r\n");
        QTest::newRow("VT and FF") << QByteArray("a\vb\fc\r\n");
        QTest::newRow("lead before CR") << QByteArray("\x81\r\nx\xB5\r\n");
        QTest::newRow("not GBK") << QByteArray("\xFF\x81\x30\xB5\xDA\n");
        QTest::newRow("LF CR and blank lines") << QByteArray("\n\r\r\n\n");
    }
    void fullTextSaveWritesTheViewsText()
    {
        QFETCH(QByteArray, book);
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("book.txt")), book.toStdString()));
        form.Open1Click();
        QCOMPARE(form.grp2->title(), QStringLiteral("全文阅读模式!"));
        QString view = form.redt1->toPlainText();
        view.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const std::string expected = FromQ(view);

        const QString target = folder.File(QStringLiteral("saved.txt"));
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QCOMPARE(QByteArray::fromStdString(ReadFile(target)), QByteArray::fromStdString(expected));
    }

    // An empty book opened after a full text leaves that text in the view: saving writes it.
    void saveAfterAnEmptyBookWritesTheTextStillOnShow()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        const std::string first = Gbk("第一本书的全文。\r\n");
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("first.txt")), first));
        form.Open1Click();
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("empty.txt")), std::string()));
        form.Open1Click();
        QVERIFY(form.BookText.empty());
        const QString target = folder.File(QStringLiteral("saved.txt"));
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QCOMPARE(ReadFile(target), first);
    }

    void aFailedWriteLeavesTheOldFileAsItWas()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        std::string book = Gbk("书名\n");
        for (int i = 0; i < 2000; ++i) book += Gbk("没有标题的一行正文。\n");
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("book.txt")), book));
        form.Open1Click();
        QCOMPARE(form.grp2->title(), QStringLiteral("全文阅读模式!"));

        const QString target = folder.File(QStringLiteral("old.txt"));
        const std::string old = Gbk("旧的文件，保存失败后仍然完整。\r\n");
        WriteFile(target, old);
        dialogs.script.files.push_back(target);
        {
            FileSizeLimit limit(4096);
            form.Item("Save1")->trigger();
        }
        QCOMPARE(ReadFile(target), old);
        const DialogRecord* box = dialogs.script.Last(DialogRecord::Kind::Message);
        QVERIFY(box);
        QCOMPARE(box->title, ApplicationTitle());
        QCOMPARE(box->icon, MessageIcon::Error);
        QVERIFY(box->text.startsWith(QStringLiteral("Cannot write file \"%1\".").arg(target)));
        // No temporary file left behind.
        QCOMPARE(QDir(folder.Path()).entryList({QStringLiteral("*old.txt*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("old.txt")});

        // Without the limit the same save replaces the file with the whole book.
        dialogs.script.files.push_back(target);
        form.Item("Save1")->trigger();
        QCOMPARE(ReadFile(target), ApplyLoadingRule(book));
    }
};

QTEST_MAIN(ReaderSaveTest)
#include "tst_reader_save.moc"
