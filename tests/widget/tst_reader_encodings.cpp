// Books in every encoding in the main window: the list, the caption and the view show their
// characters, those outside GBK too, and Save writes the book's own encoding.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

#include <iconv.h>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
// 𠮷 (CJK Extension B) and an emoji, in a heading and in the text; CR LF line breaks, so the
// whole text on show is the file's text.
const char* kNovel =
    "\U00020BB7之书\r\n"
    "第一章 \U00020BB7字\r\n甲文😀。\r\n"
    "第二章 乙\r\n乙文。\r\n"
    "第三章 丙\r\n丙文，最后一行有😀和\U00020BB7两个字，写到三十个字以上，这一章才比书末的三十个字长。\r\n";
// Traditional characters, all of them in Big5 and in GBK.
const char* kTraditional =
    "三國演義\r\n"
    "第一回　宴桃園豪傑三結義\r\n滾滾長江東逝水，浪花淘盡英雄。\r\n"
    "第二回　張翼德怒鞭督郵\r\n且說董卓字仲穎，隴西臨洮人也。\r\n"
    "第三回　議溫明董卓叱丁原\r\n且說曹操當日對何進曰：「宦官之禍，古今皆有；但世主不當假之權寵，使至於此。若欲治罪，當"
    "除元惡。」\r\n";

std::string Convert(const char* utf8, const char* to)
{
    const iconv_t cd = iconv_open(to, "UTF-8");
    std::string in(utf8);
    std::string out(in.size() * 4 + 16, '\0');
    char* source = in.data();
    std::size_t inLeft = in.size();
    char* w = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &source, &inLeft, &w, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// Thirty chapters of varied traditional paragraphs, each ending in `tail`; CR LF line breaks.
std::string Novel(const char* tail)
{
    const char* const paragraphs[] = {
        "滾滾長江東逝水，浪花淘盡英雄。是非成敗轉頭空。青山依舊在，幾度夕陽紅。白髮漁樵江渚上，慣看秋月春風。",
        "話說天下大勢，分久必合，合久必分。周末七國分爭，並入於秦。及秦滅之後，楚、漢分爭，又並入於漢。",
        "且說董卓字仲穎，隴西臨洮人也，官拜河東太守，自來驕傲。當日怠慢了玄德，張飛性發，便欲殺之。",
        "且說曹操當日對何進曰：「宦官之禍，古今皆有；但世主不當假之權寵，使至於此。若欲治罪，當除元惡。」",
    };
    std::string novel = "三國演義\r\n\r\n";
    for (int k = 1; k <= 30; ++k) {
        novel += "第" + std::to_string(k) + "回　宴桃園豪傑三結義\r\n";
        for (int line = 0; line < 6; ++line) novel += std::string("　　") + paragraphs[(k + line) % 4] + tail + "\r\n";
    }
    return novel;
}

QString View(const TForm1& form)
{
    return form.redt1()->toPlainText();
}
QString Lf(const char* utf8)
{
    return QString::fromUtf8(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
}  // namespace

class ReaderEncodingsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    void Open(const QString& path)
    {
        dialogs->script.files.push_back(path);
        form->Open1Click();
    }
    std::string Save()
    {
        const QString target = folder->File(QStringLiteral("saved.txt"));
        dialogs->script.files.push_back(target);
        form->Save1Click();
        return ReadFile(target);
    }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        form = std::make_unique<TForm1>();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void eachEncodingOpensShowsAndSaves_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, const std::string& bytes, const char* utf8) {
            QTest::newRow(name) << QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                << QString::fromUtf8(utf8);
        };
        row("UTF-8", kNovel, kNovel);
        row("UTF-8 with BOM", std::string("\xEF\xBB\xBF") + kNovel, kNovel);
        row("UTF-16LE", "\xFF\xFE" + Convert(kNovel, "UTF-16LE"), kNovel);
        row("UTF-16BE", "\xFE\xFF" + Convert(kNovel, "UTF-16BE"), kNovel);
        row("GB18030", Convert(kNovel, "GB18030"), kNovel);
        row("Big5", Convert(kTraditional, "BIG5"), kTraditional);
        row("GBK", Convert(kTraditional, "GBK"), kTraditional);
    }
    void eachEncodingOpensShowsAndSaves()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        Open(WriteFile(folder->File(QStringLiteral("书.txt")), file.toStdString()));

        // The list, the caption and the first chapter, characters outside GBK as they are.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(form->cbb1()->count(), 3);
        QCOMPARE(form->cbb1()->itemText(0), lines[1] + QLatin1Char('\r'));
        QCOMPARE(form->cbb1()->itemText(2), lines[5] + QLatin1Char('\r'));
        QCOMPARE(form->grp2()->title(), QStringLiteral("当前章节：") + lines[1] + QLatin1Char('\r'));
        QCOMPARE(View(*form), lines.mid(0, 3).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        form->cbb1Select(2);
        QCOMPARE(View(*form), QLatin1Char('\n') + lines[6] + QLatin1Char('\n'));

        // Saved in full-text mode: the file as it was, in its own encoding.
        form->A3Click();
        QCOMPARE(View(*form), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(QByteArray::fromStdString(Save()), file);
    }

    // Almost valid books: read in their own encoding with their chapters, shown with one U+FFFD
    // for each bad sequence, and saved back byte for byte.
    void damagedBooksOpenAndSaveBackWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("firstLine");
        const std::string utf8 = Novel("");
        const std::size_t second = utf8.find("\r\n") + 2;
        // A bad byte, a GBK advertising line, a last character cut off.
        const std::string damaged = utf8.substr(0, second) + "\xFF" + Convert("本书由某某小说网提供下载。\r\n", "GBK") +
                                    utf8.substr(second) + "\xE7\xB5";
        QTest::newRow("UTF-8") << QByteArray::fromStdString(damaged) << QStringLiteral("三國演義");
        // Hong Kong characters after a stray byte.
        const std::string hk = "\xFF" + Convert(Novel("佢哋嚟咗喺度，呢個嘅人話。").c_str(), "BIG5-HKSCS");
        QTest::newRow("Big5-HKSCS") << QByteArray::fromStdString(hk) << QStringLiteral("\uFFFD三國演義");
    }
    void damagedBooksOpenAndSaveBackWhole()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, firstLine);
        Open(WriteFile(folder->File(QStringLiteral("damaged.txt")), file.toStdString()));
        QCOMPARE(form->cbb1()->count(), 30);
        QCOMPARE(View(*form).section(QLatin1Char('\n'), 0, 0), firstLine);
        form->cbb1Select(28);
        QVERIFY(View(*form).contains(QStringLiteral("分久必合")));
        form->A3Click();
        QCOMPARE(QByteArray::fromStdString(Save()), file);
    }

    void aChapterOfAUtf8BookIsSavedAsUtf8WithItsMark()
    {
        Open(WriteFile(folder->File(QStringLiteral("a.txt")), std::string("\xEF\xBB\xBF") + kNovel));
        form->cbb1Select(1);
        QCOMPARE(View(*form), Lf("\n乙文。\n"));
        QCOMPARE(Save(), std::string("\xEF\xBB\xBF\r\n乙文。\r\n"));
        // The next book is GBK again, and so is what is saved from it.
        Open(WriteFile(folder->File(QStringLiteral("b.txt")), Gbk("第一章 甲\r\n甲文\r\n第二章 乙\r\n乙文\r\n")));
        QCOMPARE(Save(), Gbk("第一章 甲\r\n甲文\r\n"));
    }

    void gbkUserDefinedCharactersAreSavedAsRead()
    {
        // The three user-defined areas, between ordinary text: shown as private-use characters
        // and written back as the bytes that were read.
        const std::string bytes =
            Gbk("第一章 甲\r\n") + "\xAA\xA1\xF8\xA1\xA1\x40\xAF\xFE" + Gbk("乙\r\n第二章 丙\r\n丁\r\n");
        Open(WriteFile(folder->File(QStringLiteral("u.txt")), bytes));
        QCOMPARE(View(*form), QStringLiteral("第一章 甲\n\uE000\uE234\uE4C6\uE233乙\n"));
        form->A3Click();
        QCOMPARE(Save(), bytes);
    }
};

QTEST_MAIN(ReaderEncodingsTest)
#include "tst_reader_encodings.moc"
