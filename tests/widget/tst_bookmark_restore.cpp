// The reading-position bookmark in the real main window: auto-save, restore, stored-value cases.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "app/tform1.h"
#include "reader/line_breaks.h"
#include "platform/qtext.h"
#include "reader/chapter.h"
#include "settings/profile_file.h"
#include "standard_control.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

// A book with long paragraphs, so that the view wraps its lines.
std::string MakeBook()
{
    std::string paragraph;
    for (int i = 0; i < 40; ++i) paragraph += Gbk("山高水长云起风生");  // 320 characters, no blank
    std::string book = Gbk("书名：测试之书\r\n");
    const char* headings[] = {"第一章 开端", "第二章 风起", "第三章 云涌", "第四章 落幕"};
    for (const char* h : headings) book += Gbk(h) + "\r\n" + paragraph + "\r\n" + paragraph + "\r\n";
    return book + Gbk("全书完，谢谢阅读。");
}

// A book of about 100 MB: a heading every 10 KB or so, paragraphs long enough to wrap.
std::string MakeHundredMegabyteBook()
{
    const std::string text = Gbk("天下大势分久必合合久必分周末七国争并入于秦及秦灭之后楚汉分争又并入于汉");
    std::string book = Gbk("百兆之书\r\n");
    book.reserve(101u << 20);
    int chapter = 0;
    while (book.size() < (100u << 20)) {
        book += Gbk("第") + std::to_string(++chapter) + Gbk("章 标题") + "\r\n";
        for (int p = 0; p < 20; ++p) {
            book += "\xA1\xA1\xA1\xA1";
            for (int k = 0; k < 1 + (chapter + p) % 9; ++k) book += text;
            book += "\r\n";
        }
    }
    return book + Gbk("全书完。");
}

// The text a view shows for GBK bytes, decoded independently of the view.
QString Decoded(const Text& bytes)
{
    std::u16string s = GbkToUtf16(bytes);
    DropCrBeforeLf(s);
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// Where the End key goes from p in the paragraph of `text` that holds p, as the standard
// control showing that paragraph alone has it (lines wrap within a paragraph).
int EndKeyInParagraph(const QString& text, int p, const BookView& view)
{
    const int start = static_cast<int>(text.lastIndexOf(QLatin1Char('\n'), p - 1)) + 1;
    qsizetype end = text.indexOf(QLatin1Char('\n'), p);
    if (end < 0) end = text.size();
    StandardControl standard(text.mid(start, end - start), view);
    return start + standard.EndKeyFrom(p - start);
}

const QString kQuestion = QStringLiteral("发现自动存储记录，是否继续上次阅读进度?");
const QString kFailure = QStringLiteral("发生未知错误，请稍候再试！");

// The cut of chapter k as the chapter view makes it.
Text ChapterOf(const TForm1& form, int k)
{
    return CutChapter(
               form.BookText(), [&](int i) { return form.ChapterEntry(i); }, form.ChapterCount(), k)
        .chapterText;
}

// What the view shows for a text: one paragraph break where the text has CR LF.
QString Shown(const Text& text)
{
    return ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// End of the displayed line that holds position p of the view, as the standard text control
// with the same text, font and width has it.
int EndOfDisplayedLine(BookView* view, int p, int* lineCount = nullptr)
{
    StandardControl standard(*view);
    if (lineCount) *lineCount = standard.LinesOfParagraphAt(p);
    return standard.EndKeyFrom(p);
}

}  // namespace

class BookmarkRestore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QString book_;

    std::string Config() const { return ReadFile(folder_->File(QStringLiteral("Config.ini"))); }
    Text Stored(const char* key) const { return ProfileLookup(Config(), form_->BookName(), key); }
    void Open(std::optional<MessageAnswer> answer = std::nullopt)
    {
        dialogs_->script.files.push_back(book_);
        if (answer) dialogs_->script.messages.push_back(*answer);
        form_->Open1Click();
    }
    void StoreRaw(const std::string& lines)
    {
        WriteFile(folder_->File(QStringLiteral("Config.ini")), "[" + Gbk("书") + "]\r\n" + lines);
    }
    int Questions() const
    {
        int n = 0;
        for (const auto& r : dialogs_->script.asked) n += r.kind == DialogRecord::Kind::Message && r.text == kQuestion;
        return n;
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramFolder>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        book_ = WriteFile(folder_->File(QStringLiteral("书.txt")), MakeBook());
    }
    void cleanup()
    {
        form_.reset();
        dialogs_.reset();
        folder_.reset();
    }

    void firstOpeningAsksNothing()
    {
        Open();
        QCOMPARE(form_->ChapterCount(), 4);
        QCOMPARE(Questions(), 0);
        QVERIFY(form_->tmr2()->isActive());
        QVERIFY(!QFile::exists(folder_->File(QStringLiteral("Config.ini"))));
        form_->tmr2Timer();
        QCOMPARE(Stored("markid"), Text("0"));
        QCOMPARE(Stored("startid"), Text("0"));
    }

    void yesRestoresChapterListCaptionAndCaret()
    {
        Open();
        form_->cbb1()->setCurrentIndex(2);
        form_->cbb1Select(2);
        BookView::Cursor caret = form_->redt1()->textCursor();
        caret.setPosition(40);
        form_->redt1()->setTextCursor(caret);
        form_->tmr2Timer();
        QCOMPARE(Stored("markid"), Text("2"));
        QCOMPARE(Stored("startid"), Text("40"));

        // Reopened, the first chapter is on show; the question comes, and Yes goes back.
        Open(MessageAnswer::Yes);
        QCOMPARE(Questions(), 1);
        const DialogRecord* asked = dialogs_->script.Last(DialogRecord::Kind::Message);
        QCOMPARE(asked->title, QStringLiteral("确认"));
        QCOMPARE(asked->icon, MessageIcon::Question);
        QCOMPARE(asked->buttons, MessageButtons::YesNo);

        QCOMPARE(form_->cbb1()->currentIndex(), 2);
        QCOMPARE(form_->grp2()->title(), ToQ(G("当前章节：") + form_->ChapterEntry(2)));
        QCOMPARE(form_->redt1()->toPlainText(), Shown(ChapterOf(*form_, 2)));
        QCOMPARE(form_->RestoredText(), ChapterOf(*form_, 2));
        QCOMPARE(form_->CurrentHeading(), form_->ChapterEntry(2));
        QCOMPARE(form_->NextHeading(), form_->ChapterEntry(3));

        // The caret stands, with no selection, at the end of the displayed line in which the
        // five-character selection from 40 ends: inside the wrapped paragraph, not at its end.
        const BookView::Cursor restored = form_->redt1()->textCursor();
        QVERIFY(!restored.hasSelection());
        int lines = 0;
        const int expected = EndOfDisplayedLine(form_->redt1(), 45, &lines);
        QVERIFY2(lines > 1, "the paragraph must wrap");
        QCOMPARE(restored.position(), expected);
        QVERIFY(restored.position() > 45);
        QVERIFY(restored.position() < StandardControl(*form_->redt1()).ParagraphEndAt(45));
        QCOMPARE(form_->focusWidget(), form_->redt1());
        QVERIFY(form_->tmr2()->isActive());

        // The next tick stores the chapter restored and the caret reached.
        form_->tmr2Timer();
        QCOMPARE(Stored("markid"), Text("2"));
        QCOMPARE(Stored("startid"), IntegerToText(restored.position()));
    }

    // A Linux file name may hold a line break or a "]": the book keeps one section all the same,
    // the ticks do not make the file grow, and the position comes back.
    void fileNamesWithLineBreaksKeepOneSection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("LF") << QStringLiteral("书\n第二部.txt");
        QTest::newRow("CR") << QStringLiteral("书\r第二部.txt");
        QTest::newRow("bracket") << QStringLiteral("书]\r\n[font].txt");
    }
    void fileNamesWithLineBreaksKeepOneSection()
    {
        QFETCH(QString, name);
        book_ = WriteFile(folder_->File(name), MakeBook());
        Open();
        form_->cbb1()->setCurrentIndex(2);
        form_->cbb1Select(2);
        form_->tmr2Timer();
        const qint64 size = QFileInfo(folder_->File(QStringLiteral("Config.ini"))).size();
        for (int tick = 0; tick < 5; ++tick) form_->tmr2Timer();
        QCOMPARE(QFileInfo(folder_->File(QStringLiteral("Config.ini"))).size(), size);
        const std::string config = Config();
        QCOMPARE(std::count(config.begin(), config.end(), '\n'), std::ptrdiff_t(3));  // [section], markid, startid

        Open(MessageAnswer::Yes);
        QCOMPARE(Questions(), 1);
        QCOMPARE(form_->cbb1()->currentIndex(), 2);
    }

    void noKeepsTheFirstChapterUntilTheNextTick()
    {
        StoreRaw("markid=2\r\nstartid=40\r\n");
        Open(MessageAnswer::No);
        QCOMPARE(Questions(), 1);
        QCOMPARE(form_->cbb1()->currentIndex(), 0);
        QCOMPARE(form_->redt1()->toPlainText(), Shown(ChapterOf(*form_, 0)));
        QCOMPARE(Stored("markid"), Text("2"));  // the bookmark is not cleared
        QVERIFY(form_->tmr2()->isActive());
        // Within a second the auto-save replaces it by the first chapter's values.
        QTRY_COMPARE_WITH_TIMEOUT(Stored("markid"), Text("0"), 5000);
        QCOMPARE(Stored("startid"), Text("0"));
    }

    void storedValueCases_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("caption");  // "" when the open command's caption stays
        QTest::addColumn<bool>("failed");
        QTest::newRow("only markid") << "markid=1\r\n" << false << 0 << "" << false;
        QTest::newRow("only startid") << "startid=1\r\n" << false << 0 << "" << false;
        QTest::newRow("empty markid") << "markid=\r\nstartid=1\r\n" << false << 0 << "" << false;
        QTest::newRow("markid -1") << "markid=-1\r\nstartid=0\r\n" << true << -1 << "当前章节：" << false;
        QTest::newRow("markid beyond the list") << "markid=9\r\nstartid=0\r\n" << true << -1 << "当前章节：" << false;
        QTest::newRow("markid not a number") << "markid=abc\r\nstartid=0\r\n" << true << 0 << "" << true;
        QTest::newRow("startid not a number") << "markid=1\r\nstartid=abc\r\n" << true << 1 << "1" << true;
        QTest::newRow("startid beyond the text") << "markid=3\r\nstartid=999999\r\n" << true << 3 << "3" << false;
        QTest::newRow("first chapter, very beginning") << "markid=0\r\nstartid=0\r\n" << true << 0 << "0" << false;
    }

    void storedValueCases()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        QFETCH(int, selected);
        QFETCH(QString, caption);
        QFETCH(bool, failed);
        StoreRaw(stored.toStdString());
        Open(MessageAnswer::Yes);
        QCOMPARE(Questions(), asked ? 1 : 0);
        QCOMPARE(dialogs_->script.Count(DialogRecord::Kind::Message), (asked ? 1 : 0) + (failed ? 1 : 0));
        if (failed) {
            const DialogRecord* error = dialogs_->script.Last(DialogRecord::Kind::Message);
            QCOMPARE(error->text, kFailure);
            QCOMPARE(error->title, QStringLiteral("错误"));
            QCOMPARE(error->icon, MessageIcon::Error);
        }
        QCOMPARE(form_->cbb1()->currentIndex(), selected);

        const TForm1& f = *form_;
        if (caption.isEmpty()) {
            // Nothing changed since the open command showed the first chapter.
            QCOMPARE(f.grp2()->title(), ToQ(G("当前章节：") + f.ChapterEntry(0)));
            QCOMPARE(f.redt1()->toPlainText(), Shown(ChapterOf(f, 0)));
            return;
        }
        const bool numbered = caption.size() == 1;
        const int b = numbered ? caption.toInt() : selected;
        QCOMPARE(f.grp2()->title(), numbered ? ToQ(G("当前章节：") + f.ChapterEntry(b)) : caption);
        const BookView::Cursor caret = f.redt1()->textCursor();
        if (QTest::currentDataTag() == QByteArray("markid -1")) {
            // The text before the first heading.
            QCOMPARE(f.redt1()->toPlainText(), Shown(Gbk("书名：测试之书\r\n")));
        } else if (QTest::currentDataTag() == QByteArray("markid beyond the list")) {
            QCOMPARE(f.redt1()->toPlainText(), Shown(f.BookText()));  // up to the last 30 characters, and those
        } else {
            QCOMPARE(f.redt1()->toPlainText(), Shown(ChapterOf(f, b)));
        }
        if (QTest::currentDataTag() == QByteArray("startid not a number")) {
            QVERIFY(!caret.hasSelection());
            QCOMPARE(caret.position(), 0);  // no selection, no End key
        } else if (QTest::currentDataTag() == QByteArray("startid beyond the text")) {
            QCOMPARE(caret.position(), StandardControl(*f.redt1()).CharacterCount() - 1);
        } else if (QTest::currentDataTag() == QByteArray("first chapter, very beginning")) {
            QCOMPARE(caret.position(), EndOfDisplayedLine(f.redt1(), 5));
        }
    }

    // Far into a 100 MB book: the caret of a chapter near the end and of the whole book is stored
    // in the units the view counts and comes back to the same place.
    void positionsFarIntoAHundredMegabyteBook()
    {
        const Text bytes = MakeHundredMegabyteBook();
        book_ = WriteFile(folder_->File(QStringLiteral("书.txt")), bytes);
        Open();
        const int count = form_->ChapterCount();
        QVERIFY(count > 9000);

        // Chapter mode: a chapter near the end.
        const int k = count - 50;
        form_->cbb1()->setCurrentIndex(k);
        form_->cbb1Select(k);
        BookView::Cursor caret;
        caret.setPosition(3000);
        form_->redt1()->setTextCursor(caret);
        form_->tmr2Timer();
        QCOMPARE(Stored("markid"), Text(std::to_string(k)));
        QCOMPARE(Stored("startid"), Text("3000"));
        Open(MessageAnswer::Yes);
        QCOMPARE(form_->cbb1()->currentIndex(), k);
        const QString chapter = Decoded(ChapterOf(*form_, k));
        QCOMPARE(form_->redt1()->toPlainText(), chapter);
        QCOMPARE(form_->redt1()->textCursor().position(), EndKeyInParagraph(chapter, 3005, *form_->redt1()));

        // Full-text mode: a position 45 million characters in, stored as it stands.
        form_->A3Click();
        const QString whole = Decoded(form_->BookText());
        QCOMPARE(form_->redt1()->CharacterCount(), whole.size() + 1);
        const int far = 45'000'000;
        caret.setPosition(far);
        form_->redt1()->setTextCursor(caret);
        QCOMPARE(form_->redt1()->Text(far, far + 40), whole.mid(far, 40));
        QVERIFY(!form_->redt1()->cursorRect().isEmpty());  // scrolled to the caret
        form_->tmr2Timer();
        QCOMPARE(Stored("startid"), Text(std::to_string(far)));

        // A chapter index beyond the list restores the whole book, and the caret with it.
        WriteFile(folder_->File(QStringLiteral("Config.ini")),
                  "[" + Gbk("书") + "]\r\nmarkid=" + std::to_string(count + 5) + "\r\nstartid=" + std::to_string(far) + "\r\n");
        Open(MessageAnswer::Yes);
        QCOMPARE(form_->redt1()->CharacterCount(), whole.size() + 1);
        const int restored = form_->redt1()->textCursor().position();
        QCOMPARE(restored, EndKeyInParagraph(whole, far + 5, *form_->redt1()));
        QCOMPARE(form_->redt1()->Text(far, far + 40), whole.mid(far, 40));
        QVERIFY(!form_->redt1()->cursorRect().isEmpty());
    }

    void fullTextBookStillAsks()
    {
        // No headings: the question comes, and Yes shows the book's first five characters.
        book_ = WriteFile(folder_->File(QStringLiteral("书.txt")), Gbk("一本没有章节的书，只有正文。\r\n"));
        StoreRaw("markid=0\r\nstartid=0\r\n");
        Open(MessageAnswer::Yes);
        QCOMPARE(Questions(), 1);
        QCOMPARE(form_->ViewText(), Gbk("一本没有章"));
        QVERIFY(!form_->tmr2()->isActive());  // the restore neither starts nor stops the timer
    }

    void noTickWritesTheOldBookUnderTheNewName()
    {
        // A chapter of another book on show with the timer running fast: while the new book
        // loads, no tick may store the old book's place under the new book's name.
        const QString other = WriteFile(folder_->File(QStringLiteral("别的书.txt")), MakeBook());
        dialogs_->script.files.push_back(other);
        form_->Open1Click();
        form_->cbb1()->setCurrentIndex(3);
        form_->cbb1Select(3);
        form_->tmr2()->setInterval(0);
        form_->tmr2()->start();
        QTRY_COMPARE(ProfileLookup(Config(), Gbk("别的书"), "markid"), Text("3"));

        const std::string config = QFile::encodeName(folder_->File(QStringLiteral("Config.ini"))).toStdString();
        WriteProfileString(config, Gbk("书"), "markid", "1");
        WriteProfileString(config, Gbk("书"), "startid", "7");
        dialogs_->script.files.push_back(book_);
        dialogs_->script.messages.push_back(MessageAnswer::Yes);
        form_->Open1Click();  // lets pending events run while it loads and scans
        QCOMPARE(Questions(), 1);
        QCOMPARE(form_->cbb1()->currentIndex(), 1);  // what was stored for this book, read intact
        QCOMPARE(ProfileLookup(Config(), Gbk("别的书"), "markid"), Text("3"));
    }

    void failingWritesAreSilent()
    {
        Open();
        // The temporary file's name taken by a folder: every write fails.
        QVERIFY(QDir(folder_->Path()).mkdir(QStringLiteral("Config.ini.tmp")));
        form_->tmr2Timer();
        QCOMPARE(dialogs_->script.asked.size(), std::size_t{1});  // only the open dialog
        QVERIFY(!QFile::exists(folder_->File(QStringLiteral("Config.ini"))));
    }
};

QTEST_MAIN(BookmarkRestore)
#include "tst_bookmark_restore.moc"
