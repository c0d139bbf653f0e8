// Reading in the other script: what the view draws, where the caret and the selection go across
// a phrase of another length, the 繁简 menu with its per-book memory and default, copying and
// saving what is shown (a long book off the window's thread), and missing data.
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/tform1.h"
#include "platform/codepage.h"
#include "platform/qtext.h"
#include "reader/book_view.h"
#include "reader/script_choice.h"
#include "reader/script_convert.h"
#include "reader/script_settings.h"
#include "reader/shown_text_save.h"
#include "settings/profile_file.h"
#include "settings/settings_dialog.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

QString Q16(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text)
{
    return Utf16ToGb18030(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// The view's paragraphs through OpenCC, as the 繁简 menu sets it.
class Converting : public DisplayTransform {
public:
    explicit Converting(Script script) : converter_(ScriptConverter::Load(script)) {}
    QString Display(const QString& text, PositionMap& map) const override
    {
        ConvertedText c = converter_->Convert(
            std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
        map = std::move(c.map);
        return Q16(c.text);
    }

private:
    std::shared_ptr<const ScriptConverter> converter_;
};

void Prepare(BookView& view)
{
    view.resize(360, 200);
    view.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 14));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

}  // namespace

class ScriptChoiceTest : public QObject {
    Q_OBJECT

private slots:
    // The view converted draws exactly what a view holding the converted text draws, also where
    // a phrase changes length (方便面 -> 泡麵), with the caret and the selection behind it.
    void drawsTheConvertedText()
    {
        const QString book = QStringLiteral("头发干净，后来吃方便面。\n皇后乾隆用软件写字。");
        BookView converted, plain;
        Prepare(converted);
        Prepare(plain);
        converted.SetText(Bytes(book));
        converted.SetDisplayTransform(std::make_shared<Converting>(Script::TaiwanPhrases));
        plain.SetText(Bytes(QStringLiteral("頭髮乾淨，後來吃泡麵。\n皇后乾隆用軟體寫字。")));
        // The selection: 泡麵。 on screen, 方便面。 in the book.
        BookView::Cursor c;
        c.setPosition(8);
        c.setPosition(12, QTextCursor::KeepAnchor);
        converted.setTextCursor(c);
        c.setPosition(8);
        c.setPosition(11, QTextCursor::KeepAnchor);
        plain.setTextCursor(c);
        QCOMPARE(converted.grab().toImage(), plain.grab().toImage());
        QCOMPARE(converted.SelectedText(), QStringLiteral("泡麵。"));
        QCOMPARE(converted.toPlainText(), book);  // the book's own text stays
        QCOMPARE(converted.ShownPlainText(), QStringLiteral("頭髮乾淨，後來吃泡麵。\n皇后乾隆用軟體寫字。"));
        converted.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("泡麵。"));
    }

    // Keys and clicks go by the book's positions: one step crosses a phrase shown shorter, a
    // click behind it lands behind it, and switching keeps the caret, the selection and the top.
    void positionsStayTheBooksAcrossASwitch()
    {
        BookView view;
        Prepare(view);
        QString book;
        for (int i = 0; i < 40; ++i) book += QStringLiteral("第%1行，他后来吃方便面，头发干净。\n").arg(i);
        view.SetText(Bytes(book));
        const int line = book.indexOf(QStringLiteral("第20行"));
        const int phrase = book.indexOf(QStringLiteral("方便面"), line);
        BookView::Cursor c;
        c.setPosition(phrase + 3);  // behind 方便面
        c.setPosition(phrase + 7, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
        view.verticalScrollBar()->setValue(line);
        const int top = view.TopParagraph();

        for (int round = 0; round < 2; ++round) {
            view.SetDisplayTransform(std::make_shared<Converting>(Script::TaiwanPhrases));
            QCOMPARE(view.textCursor().anchor(), phrase + 3);
            QCOMPARE(view.textCursor().position(), phrase + 7);
            QCOMPARE(view.TopParagraph(), top);
            QCOMPARE(view.SelectedText(), QStringLiteral("，頭髮乾"));
            view.SetDisplayTransform(nullptr);
            QCOMPARE(view.textCursor().position(), phrase + 7);
            QCOMPARE(view.TopParagraph(), top);
            QCOMPARE(view.SelectedText(), QStringLiteral("，头发干"));
        }

        view.SetDisplayTransform(std::make_shared<Converting>(Script::TaiwanPhrases));
        c.setPosition(phrase);
        view.setTextCursor(c);
        view.moveCursor(QTextCursor::NextCharacter);
        QCOMPARE(view.textCursor().position(), phrase + 3);
        view.moveCursor(QTextCursor::PreviousCharacter);
        QCOMPARE(view.textCursor().position(), phrase);
        // A click just behind 泡麵 is behind 方便面.
        const QRect behind = view.CursorRect(phrase + 3);
        QVERIFY(!behind.isEmpty());
        QCOMPARE(view.PositionAt(behind.center() + QPoint(1, 0)), phrase + 3);
        // The caret there is drawn behind 泡麵: two characters from the phrase's start.
        const QRect start = view.CursorRect(phrase);
        const int width = QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("泡麵"));
        QVERIFY(qAbs(behind.x() - start.x() - width) <= 1);
    }

    // A long text is shown in parts on every core for saving: the parts joined are what the view
    // shows in one go, across paragraphs cut into pieces and phrases of another length.
    void aLongTextShownInPartsIsTheSameText()
    {
        struct Doubling : DisplayTransform {
            QString Display(const QString& text, PositionMap& map) const override
            {
                QString out;
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] == QChar(u'门')) {
                        map.AddStretch(i, 1, static_cast<int>(out.size()), 2);
                        out += QStringLiteral("門門");
                    } else {
                        out += text[i];
                    }
                }
                return out;
            }
        };
        QString text;
        const QString longLine = QStringLiteral("一扇门开了。").repeated(20000);  // cut into pieces
        while (text.size() < 3 * 1024 * 1024) {
            text += QStringLiteral("他走进门来，门外无人。\n\n");
            if (text.size() % 7 == 0) text += longLine + u'\n';
        }
        const std::string bytes = Bytes(text);
        QVERIFY(bytes.size() > BookView::kShownTextPartBytes);
        BookView view;
        view.SetText(bytes);
        view.SetDisplayTransform(std::make_shared<Doubling>());
        const std::u16string parts = BookView::ShownPlainTextOf(bytes, Doubling());
        QCOMPARE(Q16(parts), view.ShownPlainText());
        QVERIFY(Q16(parts).startsWith(QStringLiteral("他走进門門来，門門外无人。\n\n")));
    }

    // A screen reader gets what is shown: the text interface's ranges are the book's positions
    // (the caret's), their text the converted one, also across a phrase of another length.
    void screenReaderGetsTheShownText()
    {
        BookView view;
        Prepare(view);
        const QString book = QStringLiteral("头发干净，后来吃方便面。\n皇后乾隆用软件写字。");
        view.SetText(Bytes(book));
        view.SetDisplayTransform(std::make_shared<Converting>(Script::TaiwanPhrases));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(a && a->textInterface());
        QAccessibleTextInterface* t = a->textInterface();
        QCOMPARE(t->characterCount(), static_cast<int>(book.size()));
        QCOMPARE(a->text(QAccessible::Value), view.ShownPlainText());
        QCOMPARE(t->text(0, 2), QStringLiteral("頭髮"));
        QCOMPARE(t->text(8, 12), QStringLiteral("泡麵。"));  // 方便面。 in the book
        int start = -1, end = -1;
        QCOMPARE(t->textAtOffset(15, QAccessible::LineBoundary, &start, &end), QStringLiteral("皇后乾隆用軟體寫字。"));
        QCOMPARE(start, 13);
        QCOMPARE(end, static_cast<int>(book.size()));
        t->setSelection(0, 8, 12);
        QCOMPARE(view.SelectedText(), QStringLiteral("泡麵。"));
        // The book's own characters again: the same offsets give them.
        view.SetDisplayTransform(nullptr);
        QCOMPARE(t->text(8, 12), QStringLiteral("方便面。"));
        QCOMPARE(a->text(QAccessible::Value), book);
    }

    // The menu: its five exclusive items convert the view, the chapter list, the caption and the
    // book's name; the choice is kept per book, a damaged value reads as 原文, and the default
    // applies to books without a choice.
    void menuConvertsAndRemembersPerBook()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        const QString path = WriteFile(folder.File(QStringLiteral("头发.txt")),
                                       Gbk("序\n第一章 头发\n头发干净。\n第二章 后来\n后来的事。\n"));
        dialogs.script.files.push_back(path);
        form.Open1Click();
        QCOMPARE(form.cbb1()->itemText(1), ToQ(Gbk("第二章 后来\r")));
        // Taiwan's script with its phrases, as txtbook offers it, too.
        QCOMPARE(form.scripts()->Menu()->actions().size(), 6);
        QCOMPARE(form.Item("ScriptS2twp")->text(), QStringLiteral("台灣正體（含詞彙）"));
        QVERIFY(form.Item("ScriptOriginal")->isChecked());

        form.Item("ScriptS2t")->trigger();
        QVERIFY(form.Item("ScriptS2t")->isChecked());
        QVERIFY(!form.Item("ScriptOriginal")->isChecked());
        QCOMPARE(form.cbb1()->itemText(1), QStringLiteral("第二章 後來\r"));
        QCOMPARE(form.ChapterEntry(1), Gbk("第二章 后来\r"));  // the book's heading itself stays
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("頭髮----")));
        QCOMPARE(form.stat1()->PanelText(2), QStringLiteral("阅读：頭髮"));
        QVERIFY(form.redt1()->ShownPlainText().contains(QStringLiteral("頭髮乾淨")));
        form.cbb1Select(1);
        QCOMPARE(form.grp2()->title(), QStringLiteral("当前章节：第二章 後來\r"));

        // Reopened: the choice comes back. Another book: the default (原文).
        dialogs.script.files.push_back(path);
        form.Open1Click();
        QVERIFY(form.Item("ScriptS2t")->isChecked());
        QCOMPARE(form.cbb1()->itemText(1), QStringLiteral("第二章 後來\r"));
        const QString other = WriteFile(folder.File(QStringLiteral("other.txt")), Gbk("第一章 头发\n甲\n第二章 乙\n"));
        dialogs.script.files.push_back(other);
        form.Open1Click();
        QVERIFY(form.Item("ScriptOriginal")->isChecked());
        QCOMPARE(form.cbb1()->itemText(0), ToQ(Gbk("第一章 头发\r")));

        // The default from the settings page; a damaged per-book value reads as 原文.
        SettingsDialog settings(form.SettingsPages(), &form);
        SettingsPage* page = settings.PageTitled(QStringLiteral("繁简"));
        QVERIFY(page);
        auto* box = page->findChild<QComboBox*>(QStringLiteral("defaultScript"));
        box->setCurrentIndex(box->findText(QStringLiteral("香港繁體")));
        settings.accept();
        dialogs.script.files.push_back(other);
        form.Open1Click();
        QVERIFY(form.Item("ScriptS2hk")->isChecked());
        QCOMPARE(form.cbb1()->itemText(0), QStringLiteral("第一章 頭髮\r"));
        WriteProfileString(QFile::encodeName(folder.File(QStringLiteral("Config.ini"))).toStdString(),
                           kScriptBooksSection, Gbk("头发"), "s2x");
        dialogs.script.files.push_back(path);
        form.Open1Click();
        QVERIFY(form.Item("ScriptOriginal")->isChecked());
    }

    // Save writes what is shown: the converted chapter, in the book's encoding (GBK here).
    void saveWritesTheConvertedText()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        dialogs.script.files.push_back(
            WriteFile(folder.File(QStringLiteral("book.txt")), Gbk("头发干净，后来。\n没有标题。\n")));
        form.Open1Click();
        form.Item("ScriptS2t")->trigger();
        const QString target = folder.File(QStringLiteral("saved.txt"));
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QCOMPARE(ReadFile(target), Gbk("頭髮乾淨，後來。\r\n沒有標題。\r\n"));
        form.Item("ScriptOriginal")->trigger();
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QCOMPARE(ReadFile(target), Gbk("头发干净，后来。\r\n没有标题。\r\n"));
    }

    // A long book in another script is converted for saving off the window's thread: the window
    // keeps answering under a progress dialog, the bytes are those the view's converted text
    // gives, and a cancel leaves the file as it was.
    void aLongBookIsSavedOffTheWindowsThread()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        std::string book;
        while (book.size() < 4 * kSaveInBackgroundBytes) book += Gbk("头发干净，后来吃方便面。\r\n");
        book += Gbk("\xEE\x80\x80私用区与𠀾。\r\n");  // a private-use character and one outside GBK
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("long.txt")), book));
        form.Open1Click();
        QCOMPARE(form.grp2()->title(), QStringLiteral("全文阅读模式!"));
        form.Item("ScriptS2t")->trigger();
        Text buffer;
        const std::string expected(form.ViewBytes(buffer));  // the view's own conversion, at once
        QVERIFY(
            QString::fromStdString(Gb18030ToUtf8(expected)).startsWith(QStringLiteral("頭髮乾淨，後來喫方便麪。\r\n")));

        // A timer of the window's thread keeps firing; the progress dialog shows meanwhile.
        int ticks = 0;
        bool dialogShown = false, cancel = false;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, &form, [&] {
            ++ticks;
            auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("saveProgress"));
            if (!progress || !progress->isVisible()) return;
            dialogShown = true;
            if (auto* button = progress->findChild<QPushButton*>(); cancel && button) button->click();  // 取消
        });
        tick.start();
        const QString target = folder.File(QStringLiteral("saved.txt"));
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QVERIFY(ticks > 1);
        QVERIFY(dialogShown);
        QVERIFY(ReadFile(target) == expected);

        WriteFile(target, "old");
        cancel = true;
        dialogShown = false;
        dialogs.script.files.push_back(target);
        form.Save1Click();
        QVERIFY(dialogShown);
        QCOMPARE(ReadFile(target), std::string("old"));
        QVERIFY(!form.findChild<QProgressDialog*>(QStringLiteral("saveProgress")));
    }

    // Without OpenCC's data the choice is disabled with the reason and the book reads as it is.
    void missingDataDisablesTheChoice()
    {
        ProgramFolder folder;
        ScriptedDialogs dialogs;
        TForm1 form;
        dialogs.script.files.push_back(WriteFile(folder.File(QStringLiteral("book.txt")), Gbk("头发干净。\n")));
        form.Open1Click();
        QTemporaryDir empty;
        ScriptChoice choice(
            form.Parts(),
            OptionStore::ForFile(QFile::encodeName(folder.File(QStringLiteral("Config.ini"))).toStdString()),
            empty.path().toStdString());
        QVERIFY(choice.Unavailable(Script::Traditional).contains(empty.path()));
        emit choice.Menu()->aboutToShow();
        QVERIFY(!choice.Action(Script::Traditional)->isEnabled());
        QVERIFY(choice.Action(Script::Original)->isEnabled());
        QVERIFY(choice.Action(Script::Traditional)->toolTip().contains(QStringLiteral("繁简转换的数据文件")));

        choice.Choose(Script::Simplified);
        const DialogRecord* box = dialogs.script.Last(DialogRecord::Kind::Message);
        QVERIFY(box);
        QVERIFY(box->text.contains(empty.path()));
        QCOMPARE(choice.Current(), Script::Original);
        QVERIFY(!form.redt1()->Transform());
        QCOMPARE(form.redt1()->ShownPlainText(), QStringLiteral("头发干净。\n"));
    }
};

QTEST_MAIN(ScriptChoiceTest)
#include "tst_script_choice.moc"
