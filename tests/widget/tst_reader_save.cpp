// Saving the text on show when the write fails half-way: the file being replaced stays whole.
#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include "app/application.h"
#include "app/tform1.h"
#include "platform/codepage.h"
#include "platform/qtext.h"
#include "reader/book.h"
#include "standard_control.h"
#include "tests/unit/file_size_limit.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class ReaderSaveTest : public QObject {
    Q_OBJECT

private slots:
    // The view is read-only: saving the whole book writes the book's own bytes back, in its own
    // encoding, bytes that are no character included, every line break as CR LF.
    void fullTextSaveWritesTheBooksBytes_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QByteArray>("saved");
        const auto same = [](const char* name, const std::string& b) {
            QTest::newRow(name) << QByteArray::fromStdString(b) << QByteArray::fromStdString(b);
        };
        same("plain", Gbk("书名\r\n正文，一行。\r\n最后一行没有换行"));
        same("tab, euro, user area, A2E3", "a\tb\x80\xAA\xA1\xFE\xFE\xA2\xE3\r\n");
        same("not GBK", "\xFF\x81\x30\xB5\xDA\xB5\r\n");
        same("UTF-8 no-break spaces and U+2028", "\xC2\xA0\xC2\xA0\xE6\xAD\xA3\xE2\x80\xA8\xE6\x96\x87\r\n");
        same("UTF-8 mark, a cut character, 0xFF", "\xEF\xBB\xBF\xE6\xAD\xA3\xE6\x96\r\n\xE6\x96\x87\xFF\r\n");
        same("UTF-16LE, a lone surrogate", std::string("\xFF\xFE\x63\x6B\x00\xD8\x0D\x00\x0A\x00", 10));
        QTest::newRow("LF breaks") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        // A lead byte before CR LF: the loading rule makes it lead, CR, CR, LF; one line break.
        QTest::newRow("lead byte before CR LF") << QByteArray("x\xB0\r\ny\r\n") << QByteArray("x\xB0\r\ny\r\n");
    }
    void fullTextSaveWritesTheBooksBytes()
    {
        QFETCH(QByteArray, book);
        QFETCH(QByteArray, saved);
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("book.txt")), book.toStdString()));
        form.Open1Click();
        QCOMPARE(form.grp2()->title(), QStringLiteral("全文阅读模式!"));
        const QString target = folder.File(QStringLiteral("saved.txt"));
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QCOMPARE(QByteArray::fromStdString(ReadFile(target)), saved);
    }

    // A line ending in a stray lead byte is one line break in the view, as in the standard
    // control given the text the way the reader gave it before (decoded, CR dropped before LF).
    void aStrayLeadByteBeforeALineBreakIsOneBreak()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        form.show();
        const std::string book = Gbk("第一行") + "\xB0\r\n" + Gbk("第二行") + "\xB0\r\n" + Gbk("第三行\r\n");
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("book.txt")), book));
        form.Open1Click();
        std::u16string old = GbkToUtf16(form.BookText());
        std::u16string dropped;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (!(old[i] == u'\r' && i + 1 < old.size() && old[i + 1] == u'\n')) dropped += old[i];
        StandardControl control(QString::fromStdU16String(dropped), *form.redt1());
        QCOMPARE(form.redt1()->toPlainText().size(), control.CharacterCount() - 1);
        QCOMPARE(form.redt1()->toPlainText(), control.edit.toPlainText());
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
        QVERIFY(form.BookText().empty());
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
        QCOMPARE(form.grp2()->title(), QStringLiteral("全文阅读模式!"));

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
        // In Chinese, naming the file, with the system's reason.
        QVERIFY2(box->text.startsWith(QStringLiteral("无法写入“%1”：写入时出错（").arg(target)), qPrintable(box->text));
        QVERIFY2(box->text.endsWith(QStringLiteral("）。")), qPrintable(box->text));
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
