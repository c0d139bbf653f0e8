// A book that cannot be opened says why, in Chinese, naming the file; the book on show stays.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "app/tform1.h"
#include "platform/application_title.h"
#include "platform/qtext.h"
#include "reader/book_view.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class OpenFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void aFileThatCannotBeOpenedSaysWhyAndTheBookStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder named x.txt") << "folder" << QStringLiteral("这是一个文件夹，不是文本文件");
        QTest::newRow("gone since it was chosen") << "gone" << QStringLiteral("文件已不存在");
        QTest::newRow("a named pipe") << "pipe" << QStringLiteral("这不是一个普通文件");
        QTest::newRow("more than the reader holds") << "huge" << QStringLiteral("文件太大");
        QTest::newRow("no permission to read") << "unreadable" << QStringLiteral("没有读取这个文件的权限");
    }
    void aFileThatCannotBeOpenedSaysWhyAndTheBookStays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads every file (the message is checked by the unit tests as another user)");
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        form.show();
        std::string book;
        for (int i = 1; i <= 3; ++i) book += Gbk("第") + std::to_string(i) + Gbk("章 标题\r\n正文一行。\r\n");
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("shown.txt")), book));
        form.Open1Click();
        QCOMPARE(form.cbb1()->count(), 3);
        const Text nameBefore = form.BookName();
        const QString titleBefore = form.grp2()->title();
        const std::string textBefore(form.redt1()->Bytes());
        QVERIFY(form.tmr2()->isActive());

        const QString path = folder.File(QStringLiteral("x.txt"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == QLatin1String("huge")) {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(qint64{1} << 31));  // sparse: no disk space taken
        } else if (kind == QLatin1String("unreadable")) {
            WriteFile(path, Gbk("第1章\r\n"));
            ::chmod(QFile::encodeName(path).constData(), 0);
        }
        dialogs.script.files.push_back(path);
        form.Open1Click();

        const DialogRecord* box = dialogs.script.Last(DialogRecord::Kind::Message);
        QVERIFY2(box, "no message was shown");
        QCOMPARE(box->icon, MessageIcon::Error);
        QCOMPARE(box->title, ApplicationTitle());
        QVERIFY2(box->text.contains(QStringLiteral("“%1”").arg(path)), qPrintable(box->text));
        QVERIFY2(box->text.contains(why), qPrintable(box->text));
        QVERIFY2(box->text.startsWith(QStringLiteral("无法")), qPrintable(box->text));
        // The book on show stays.
        QCOMPARE(form.BookName(), nameBefore);
        QCOMPARE(form.grp2()->title(), titleBefore);
        QCOMPARE(form.cbb1()->count(), 3);
        QCOMPARE(std::string(form.redt1()->Bytes()), textBefore);
    }
};

QTEST_MAIN(OpenFailuresTest)
#include "tst_open_failures.moc"
