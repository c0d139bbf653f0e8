// The main window's reader commands: open a book, show a chapter, step with the hot keys,
// full-text mode and saving the text on show.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

#include "app/tform1.h"
#include "places/recent_books.h"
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
#include "shell/read_aloud.h"

namespace txt {

namespace {
const QString kTxtFilter = QStringLiteral("*.txt|*.txt");

}  // namespace

Text TForm1::ChapterEntry(int i) const
{
    return book_.ChapterEntry(i);
}

int TForm1::ChapterCount() const
{
    return book_.ChapterCount();
}

QString TForm1::BookPath() const
{
    return QFile::decodeName(QByteArray::fromStdString(book_.Path()));
}

Text TForm1::ViewText() const
{
    if (ViewHoldsBook()) return BookText();
    Text text = FromQ(redt1_->toPlainText());
    LfToCrLf(text);
    return text;
}

bool TForm1::ViewHoldsBook() const
{
    // Full-text mode shows BookText() itself (no copy); the view knows whether its text converts back.
    const std::string_view shown = redt1_->Bytes();
    return !redt1_->Transform() && redt1_->Borrows(BookText()) && redt1_->ConvertsBack() &&
           shown.data() == BookText().data() && shown.size() == BookText().size();
}

std::u16string TForm1::ViewTextUtf16() const
{
    const QString s = redt1_->ShownPlainText();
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
    if (redt1_->Transform()) {
        buffer = EncodeConvertedForSaving(ViewTextUtf16(), shownEncoding_);
        return buffer;
    }
    Text rewritten;
    const std::string_view shown = CrLfLineBreaks(redt1_->Bytes(), rewritten);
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
    shownEncoding_ = BookEncoding();
    redt1_->SetText(text);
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
    // The auto-save stops first, as the open command always began; a file that cannot be read is
    // then said so, with why, and the book on show stays.
    // An encoding chosen by hand for this book is used instead of the detected one.
    tmr2_->stop();
    BookFile loaded;
    try {
        loaded = ReadBookFileAs(QFile::encodeName(chosenFile).toStdString(),
                                ChosenEncoding(OptionStore::ForRun(), FileBaseName(FileNameToGbk(chosenFile))));
    } catch (const FileReadError& e) {
        Dialogs::Message(this, ToQ(e.what()), ApplicationTitle(), MessageIcon::Error);
        return;
    } catch (const std::bad_alloc&) {
        Dialogs::Message(this,
                         QString::fromUtf8(FileProblemText(FileProblem::TooLarge,
                                                           QFile::encodeName(chosenFile).toStdString(), "内存不足")
                                               .c_str()),
                         ApplicationTitle(), MessageIcon::Error);
        return;
    } catch (...) {
        return;  // anything else ends the open command silently, as it did
    }
    try {
        // Until the new book's first chapter is shown, a chapter shown by a hot key or the list
        // while messages run does not start the auto-save: no tick may write under the new
        // book's name before the restore has read its stored place.
        // A second opening that ends early inside a first one's scan gives the hold-back back
        // as it found it: the first book is still loading.
        struct LoadingEnds {
            OpenBook& book;
            bool earlier;
            ~LoadingEnds() { book.SetLoading(earlier); }
        } loadingEnds{book_, book_.Loading()};
        // What moves or sounds holds still while the book changes under it.
        Activities::Hold hold(activities_);
        book_.BeginLoading();
        const unsigned generation = ++openGeneration_;
        // A view that shows the old book's bytes keeps them.
        book_.ReplaceBook(std::move(loaded.text), FileBaseName(FileNameToGbk(chosenFile)),
                          QFile::encodeName(chosenFile).toStdString(), loaded.encoding, [this](Text& old) {
                              if (redt1_->Borrows(old)) redt1_->KeepBorrowed(std::move(old));
                          });
        QCoreApplication::processEvents();
        if (generation != openGeneration_) return;
        cbb1_->clear();
        grp2_->setTitle(QStringLiteral("正文内容"));

        // Messages run after each heading, and a second open command may run among them. It
        // replaces the book; the generation check then ends this scan before the scanner
        // touches the old text again, and this command ends with it.
        const OptionStore store = OptionStore::ForRun();
        const RuleChoice rule = RuleChoiceFor(store, BookName());
        const bool deduplicate = DeduplicateChapters(store, BookName());
        if (rule.IsDefault() && !deduplicate) {
            HeadingScanner scanner;
            scanner.Scan(BookText(), [&](std::string_view heading) {
                const bool first = cbb1_->count() == 0;
                HeadingEntry entry{Text(heading)};
                entry.at = static_cast<std::size_t>(heading.data() - BookText().data());
                book_.AppendChapter(std::move(entry), false);
                cbb1_->addItem(ToQ(heading), QByteArray(heading.data(), static_cast<qsizetype>(heading.size())));
                // The list selects the first entry added by itself; nothing is selected until the
                // scan is over (a hot key meanwhile steps from "no selection").
                if (first) cbb1_->setCurrentIndex(-1);
                QCoreApplication::processEvents();
                return generation == openGeneration_;
            });
            if (generation == openGeneration_) book_.SetRule(std::string(kDefaultRuleId));
        } else {
            // The book's own rule: the list is made first, then filled entry by entry as above.
            const ChapterList chapters = ScanForOpening(BookText(), rule, deduplicate);
            for (const HeadingEntry& entry : chapters.entries) {
                book_.AppendChapter(entry, chapters.byPlace);
                AddChapterEntry(cbb1_, entry, chapters.byPlace);
                if (cbb1_->count() == 1) cbb1_->setCurrentIndex(-1);
                QCoreApplication::processEvents();
                if (generation != openGeneration_) break;
            }
            if (generation == openGeneration_) book_.SetRule(chapters.rule);
        }
        if (generation != openGeneration_) return;
        UpdateEmptyListHint(cbb1_, !BookText().empty());

        cbb1_->setCurrentIndex(cbb1_->count() > 0 ? 0 : -1);
        book_.SetLoading(false);
        // Nothing is written over the stored place until the restore has been answered.
        book_.SetRestorePending(true);
        const int count = cbb1_->count();
        if (count == 0) {
            cbb1_->setEnabled(false);
            A3Click();
        } else if (count == 1) {
            cbb1_->setEnabled(true);
            A3Click();
        } else {
            cbb1_->setEnabled(true);
            ShowChapter(0);
        }
        setWindowTitle(ToQ(BookName() + G("----澜舟墨影TXT小说阅读器 V2.1  Sail With Me!")));
        stat1_->SetPanelText(2, ToQ(G("阅读：") + BookName()));
        scripts_->BookOpened();
        {
            struct RestoreEnds {
                OpenBook& book;
                ~RestoreEnds() { book.SetRestorePending(false); }
            } restoreEnds{book_};
            btn1_->click();
        }
        UpdatePlace();
        book_.Opened();
    } catch (...) {
        book_.SetRestorePending(false);
        // The open command ends silently; what it did so far stays.
    }
}

void TForm1::ShowChapter(int k, bool scrollToTop)
{
    // A list made by a chapter rule is cut by its entries' places; 默认's by its headings.
    std::optional<ChapterCut> placed = CutChapterByPlace(cbb1_, BookText(), k);
    ChapterCut cut = placed ? std::move(*placed)
                            : CutChapter(
                                  BookText(), [this](int i) { return ChapterEntry(i); }, cbb1_->count(), k,
                                  EntryPlaces(book_.Chapters()));
    book_.CurrentHeading = cut.currentHeading;
    book_.NextHeading = cut.nextHeading;
    book_.ShowChapterText(k, std::move(cut.chapterText));
    redt1_->ShowBorrowed(book_.ChapterText);  // the window's own text, shown without a copy
    shownEncoding_ = BookEncoding();
    if (scrollToTop) redt1_->verticalScrollBar()->setValue(0);
    grp2_->setTitle(ToQ(G("当前章节：") + cut.captionHeading));
    scripts_->ChapterShown();
    if (!tmr2_->isActive() && !book_.Loading()) tmr2_->start();
    UpdatePlace();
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
        const int a = cbb1_->currentIndex();
        if (modifiers == kModControl && key == kVkRight) {
            if (a < cbb1_->count() - 1) {
                const int n = a + 1;
                cbb1_->setCurrentIndex(n);
                ShowChapter(n, true);
            }
        } else if (modifiers == kModControl && key == kVkLeft) {
            if (a > 0) {
                const int n = a - 1;
                cbb1_->setCurrentIndex(n);
                ShowChapter(n, true);
            }
        }
    } catch (...) {
        Dialogs::Message(this, QStringLiteral("发生未知错误，请与我联系！"), ApplicationTitle(), MessageIcon::None);
    }
}

void TForm1::A3Click()
{
    if (BookText().empty()) return;
    book_.ShowWholeBook();
    redt1_->ShowBorrowed(book_.BookText());
    shownEncoding_ = BookEncoding();
    grp2_->setTitle(QStringLiteral("全文阅读模式!"));
    tmr2_->stop();
    UpdatePlace();
}

void TForm1::FullTextToggled()
{
    // 全文阅读 goes back to the chapters when the whole book is on show: to the chapter that
    // holds the reading place, the place kept.
    if (!book_.ShowsWholeBook() || book_.ChapterCount() < 2) {
        A3Click();
        return;
    }
    const std::size_t place = book_.Place();
    const std::optional<int> k = book_.ChapterAt(place);
    if (!k) {
        Say(QStringLiteral("阅读位置不在任何章节中，仍为全文阅读模式"));
        return;
    }
    GoToChapter(*k, true);
    const std::optional<std::size_t> start = book_.ShownStart();
    if (start && place >= *start) {
        BookView::Cursor cursor;
        cursor.setPosition(redt1_->PositionOfByte(place - *start));
        redt1_->setTextCursor(cursor);
        redt1_->verticalScrollBar()->setValue(cursor.position());
        redt1_->ensureCursorVisible();
    }
    UpdatePlace();
}

void TForm1::GoToChapter(int k, bool scrollToTop)
{
    if (k < 0 || k >= cbb1_->count()) return;
    cbb1_->setCurrentIndex(k);
    ShowChapter(k, scrollToTop);
}

void TForm1::StepChapter(int direction)
{
    HandleHotKey(0, ((direction > 0 ? kVkRight : kVkLeft) << 16) | kModControl);
}

void TForm1::ShowBookName(const QString& shownName)
{
    setWindowTitle(shownName + ToQ(G("----澜舟墨影TXT小说阅读器 V2.1  Sail With Me!")));
    stat1_->SetPanelText(2, ToQ(G("阅读：")) + shownName);
}

void TForm1::Say(const QString& message)
{
    // In the status bar's first panel, where the tips come and go.
    stat1_->SetPanelText(0, message);
}

void TForm1::UpdatePlace()
{
    if (!book_.IsOpen()) return;
    // While the book is read aloud the place is the sentence being spoken.
    const int position =
        readAloud_ && readAloud_->Active() ? readAloud_->SentenceStart() : redt1_->textCursor().selectionStart();
    if (const std::optional<std::size_t> place = book_.PlaceOfShownByte(redt1_->ByteOfPosition(position)))
        book_.SetPlace(*place);
}

void TForm1::Save1Click()
{
    if (redt1_->IsEmpty()) {
        Dialogs::Message(this, QStringLiteral("当前没有正文内容！"), QStringLiteral("错误"), MessageIcon::Information);
        return;
    }
    const std::optional<QString> chosen = Dialogs::SaveFile(this, kTxtFilter, QStringLiteral("txt"));
    if (!chosen) return;
    // The file is replaced in one step, once all of it is written, so a failure at any point
    // leaves an existing file as it was.
    const std::string path = QFile::encodeName(*chosen).toStdString();
    try {
        // The book's own text, not cleaned (另存为净化后文本 writes that).
        if (const auto transform = redt1_->TransformWithoutCleaning()) {
            // In another script: a whole book takes a while to convert, so it is converted off
            // the window's thread (a cancel leaves the file as it was).
            SaveShownText(this, redt1_->Bytes(), transform, shownEncoding_, path);
            return;
        }
        // The book's own text, every line break CR LF, in its own encoding: a book that is not
        // GBK is converted back a block at a time as it is written, never held whole a second time.
        Text rewritten;
        const std::string_view bytes = CrLfLineBreaks(redt1_->Bytes(), rewritten);
        ReplaceFile(path, [&](const BlockWriter& write) { WriteFromBookBytes(bytes, shownEncoding_, write); });
    } catch (const FileReplaceError& e) {
        const FileProblem problem =
            e.stage() == FileReplaceError::Stage::Create ? FileProblem::Uncreatable : FileProblem::Unwritable;
        throw Error(Utf8ToGbk(FileProblemText(problem, path, QString::fromLocal8Bit(e.what()).toStdString())));
    }
}

}  // namespace txt
