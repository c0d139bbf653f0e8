// The main window's reader commands: open a book, show a chapter, step with the hot keys,
// full-text mode and saving the text on show.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/chapter.h"
#include "reader/chapter_rules_menu.h"
#include "reader/file_replace.h"
#include "reader/line_breaks.h"
#include "reader/script_choice.h"
#include "reader/script_convert.h"
#include "reader/shown_text_save.h"
#include "settings/recent_books.h"

namespace txt {

namespace {
const QString kTxtFilter = QStringLiteral("*.txt|*.txt");

}  // namespace

Text TForm1::ChapterEntry(int i) const
{
    if (i < 0 || i >= cbb1->count()) return {};
    return cbb1->itemData(i).toByteArray().toStdString();
}

int TForm1::ChapterCount() const
{
    return cbb1->count();
}

Text TForm1::ViewText() const
{
    if (ViewHoldsBook()) return BookText;
    Text text = FromQ(redt1->toPlainText());
    LfToCrLf(text);
    return text;
}

bool TForm1::ViewHoldsBook() const
{
    // Full-text mode shows BookText itself (no copy); the view knows whether its text converts back.
    const std::string_view shown = redt1->Bytes();
    return !redt1->Transform() && redt1->Borrows(BookText) && redt1->ConvertsBack() &&
           shown.data() == BookText.data() && shown.size() == BookText.size();
}

std::u16string TForm1::ViewTextUtf16() const
{
    const QString s = redt1->ShownPlainText();
    std::u16string text(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
    LfToCrLf(text);
    return text;
}

std::string_view TForm1::ViewBytes(Text& buffer) const
{
    // The view is read-only: what it shows is the book's own text, bytes of the book (converted
    // to the text model on reading when the book is not GBK). They are written back in the
    // book's encoding, undecodable bytes as they were, every line break as CR LF.
    // Text in another script goes to GB18030 where the book's encoding lacks a character of it.
    if (redt1->Transform()) {
        buffer = EncodeConvertedForSaving(ViewTextUtf16(), shownEncoding_);
        return buffer;
    }
    Text rewritten;
    const std::string_view shown = CrLfLineBreaks(redt1->Bytes(), rewritten);
    const bool ownBytes =
        shownEncoding_.kind == TextEncoding::Kind::Gbk || shownEncoding_.kind == TextEncoding::Kind::Gb18030;
    if (!ownBytes) {
        buffer = FromBookBytes(shown, shownEncoding_);
        return buffer;
    }
    if (shown.data() != rewritten.data()) return shown;
    buffer = std::move(rewritten);
    return buffer;
}

void TForm1::SetViewText(const Text& text)
{
    shownEncoding_ = BookEncoding;
    redt1->SetText(text);
}

void TForm1::Open1Click()
{
    std::optional<QString> chosen;
    try {
        chosen = Dialogs::OpenFile(this, kTxtFilter);
    } catch (...) {
        return;  // the open command ends silently
    }
    if (chosen) OpenChosenBook(*chosen);
}

void TForm1::OpenChosenBook(const QString& chosenFile)
{
    try {
        tmr2->stop();
        // Until the new book's first chapter is shown, a chapter shown by a hot key or the list
        // while messages run does not start the auto-save: no tick may write under the new
        // book's name before the restore has read its stored place.
        // A second opening that ends early inside a first one's scan gives the hold-back back
        // as it found it: the first book is still loading.
        struct LoadingEnds {
            bool& flag;
            bool earlier;
            ~LoadingEnds() { flag = earlier; }
        } loadingEnds{bookLoading_, bookLoading_};
        bookLoading_ = true;
        // An encoding chosen by hand for this book is used instead of the detected one.
        BookFile loaded =
            ReadBookFileAs(QFile::encodeName(chosenFile).toStdString(),
                           ChosenEncoding(OptionStore::ForRun(), FileBaseName(FileNameToGbk(chosenFile))));
        emit BookChanging();
        const unsigned generation = ++openGeneration_;
        BookName = FileBaseName(FileNameToGbk(chosenFile));
        QCoreApplication::processEvents();
        if (generation != openGeneration_) return;
        // A view that shows the old book's bytes keeps them.
        if (redt1->Borrows(BookText)) redt1->KeepBorrowed(std::move(BookText));
        BookText = std::move(loaded.text);
        BookEncoding = loaded.encoding;
        BookPath = chosenFile;
        cbb1->clear();
        grp2->setTitle(QStringLiteral("正文内容"));

        // Messages run after each heading, and a second open command may run among them. It
        // replaces BookText; the generation check then ends this scan before the scanner
        // touches the old text again, and this command ends with it.
        const OptionStore store = OptionStore::ForRun();
        const RuleChoice rule = RuleChoiceFor(store, BookName);
        const bool deduplicate = DeduplicateChapters(store);
        if (rule.IsDefault() && !deduplicate) {
            HeadingScanner scanner;
            scanner.Scan(BookText, [&](std::string_view heading) {
                const bool first = cbb1->count() == 0;
                cbb1->addItem(ToQ(heading), QByteArray(heading.data(), static_cast<qsizetype>(heading.size())));
                // The list selects the first entry added by itself; nothing is selected until the
                // scan is over (a hot key meanwhile steps from "no selection").
                if (first) cbb1->setCurrentIndex(-1);
                QCoreApplication::processEvents();
                return generation == openGeneration_;
            });
        } else {
            // The book's own rule: the list is made first, then filled entry by entry as above.
            const ChapterList chapters = ScanForOpening(BookText, rule, deduplicate);
            for (const HeadingEntry& entry : chapters.entries) {
                AddChapterEntry(cbb1, entry, chapters.byPlace);
                if (cbb1->count() == 1) cbb1->setCurrentIndex(-1);
                QCoreApplication::processEvents();
                if (generation != openGeneration_) break;
            }
        }
        if (generation != openGeneration_) return;
        UpdateEmptyListHint(cbb1, !BookText.empty());

        cbb1->setCurrentIndex(cbb1->count() > 0 ? 0 : -1);
        bookLoading_ = false;
        const int count = cbb1->count();
        if (count == 0) {
            cbb1->setEnabled(false);
            A3Click();
        } else if (count == 1) {
            cbb1->setEnabled(true);
            A3Click();
        } else {
            cbb1->setEnabled(true);
            ShowChapter(0);
        }
        setWindowTitle(ToQ(BookName + G("----澜舟墨影TXT小说阅读器 V2.1  Sail With Me!")));
        stat1->SetPanelText(2, ToQ(G("阅读：") + BookName));
        scripts->BookOpened();
        btn1->click();
        emit BookOpened();
    } catch (...) {
        // The open command ends silently; what it did so far stays.
    }
}

void TForm1::ShowChapter(int k, bool scrollToTop)
{
    // A list made by a chapter rule is cut by its entries' places; 默认's by its headings.
    std::optional<ChapterCut> placed = CutChapterByPlace(cbb1, BookText, k);
    const ChapterCut cut = placed ? std::move(*placed)
                                  : CutChapter(
                                        BookText, [this](int i) { return ChapterEntry(i); }, cbb1->count(), k);
    CurrentHeading = cut.currentHeading;
    NextHeading = cut.nextHeading;
    ChapterText = cut.chapterText;
    redt1->ShowBorrowed(ChapterText);  // the window's own text, shown without a copy
    shownEncoding_ = BookEncoding;
    if (scrollToTop) redt1->verticalScrollBar()->setValue(0);
    grp2->setTitle(ToQ(G("当前章节：") + cut.captionHeading));
    scripts->ChapterShown();
    if (!tmr2->isActive() && !bookLoading_) tmr2->start();
}

void TForm1::cbb1Select(int index)
{
    try {
        ShowChapter(index, false);
    } catch (...) {
        Dialogs::Message(this, QStringLiteral("发生未知错误，请稍候再试！"), QStringLiteral("错误"),
                         MessageIcon::Error);
    }
}

void TForm1::HandleHotKey(unsigned /*wParam*/, unsigned lParam)
{
    try {
        const unsigned modifiers = lParam & 0xFFFFu;
        const unsigned key = lParam >> 16;
        const int a = cbb1->currentIndex();
        if (modifiers == kModControl && key == kVkRight) {
            if (a < cbb1->count() - 1) {
                const int n = a + 1;
                cbb1->setCurrentIndex(n);
                ShowChapter(n, true);
            }
        } else if (modifiers == kModControl && key == kVkLeft) {
            if (a > 0) {
                const int n = a - 1;
                cbb1->setCurrentIndex(n);
                ShowChapter(n, true);
            }
        }
    } catch (...) {
        Dialogs::Message(this, QStringLiteral("发生未知错误，请与我联系！"), ApplicationTitle(), MessageIcon::None);
    }
}

void TForm1::A3Click()
{
    if (BookText.empty()) return;
    redt1->ShowBorrowed(BookText);
    shownEncoding_ = BookEncoding;
    grp2->setTitle(QStringLiteral("全文阅读模式!"));
    tmr2->stop();
}

void TForm1::Save1Click()
{
    if (redt1->IsEmpty()) {
        Dialogs::Message(this, QStringLiteral("当前没有正文内容！"), QStringLiteral("错误"), MessageIcon::Information);
        return;
    }
    const std::optional<QString> chosen = Dialogs::SaveFile(this, kTxtFilter, QStringLiteral("txt"));
    if (!chosen) return;
    // The file is replaced in one step, once all of it is written, so a failure at any point
    // leaves an existing file as it was.
    const std::string path = QFile::encodeName(*chosen).toStdString();
    try {
        if (redt1->Transform()) {
            // In another script: a whole book takes a while to convert, so it is converted off
            // the window's thread (a cancel leaves the file as it was).
            SaveShownText(this, redt1->Bytes(), redt1->SharedTransform(), shownEncoding_, path);
            return;
        }
        // The book's own text, every line break CR LF, in its own encoding: a book that is not
        // GBK is converted back a block at a time as it is written, never held whole a second time.
        Text rewritten;
        const std::string_view bytes = CrLfLineBreaks(redt1->Bytes(), rewritten);
        ReplaceFile(path, [&](const BlockWriter& write) { WriteFromBookBytes(bytes, shownEncoding_, write); });
    } catch (const FileReplaceError& e) {
        const QString format = e.stage() == FileReplaceError::Stage::Create
                                   ? QStringLiteral("Cannot create file \"%1\". %2")
                                   : QStringLiteral("Cannot write file \"%1\". %2");
        throw Error(FromQ(format.arg(*chosen, QString::fromLocal8Bit(e.what()))));
    }
}

}  // namespace txt
