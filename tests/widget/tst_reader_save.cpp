// Saving the text on show when the write fails half-way: the file being replaced stays whole.
#include <QAction>
#include <QDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include "app/application.h"
#include "app/tform1.h"
#include "reader/book.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
// Lowers the largest file this process may write, so that the save's write fails with EFBIG
// after the text has been converted (a limit works as root too, where permissions would not).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};
}  // namespace

class ReaderSaveTest : public QObject {
    Q_OBJECT

private slots:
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
