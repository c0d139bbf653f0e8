// The reading-position bookmark: the auto-save tick and the restore after an opening.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/script_choice.h"
#include "reader/chapter_rules_menu.h"
#include "places/whole_book_place_keeper.h"
#include "reader/bookmark.h"
#include "shell/read_aloud.h"

namespace txt {

namespace {
constexpr int kSelectionChars = 5;
}  // namespace

void TForm1::tmr2Timer()
{
    // Nothing is written over the stored place until the restore has been answered.
    if (book_.RestorePending()) return;
    try {
        WriteConfig(BookName(), kMarkKey, IntegerToText(cbb1_->currentIndex()));
        // While the book is read aloud the place is the sentence being spoken.
        const int place = readAloud_ && readAloud_->Active() ? readAloud_->SentenceStart()
                                                            : redt1_->textCursor().selectionStart();
        WriteConfig(BookName(), kStartKey, IntegerToText(place));
        // The place is chapter mode's again: one kept in full-text mode no longer counts.
        wholeBookPlace_->ChapterPlaceStored();
    } catch (...) {
        // The tick stays silent; the next one tries again.
    }
}

void TForm1::btn1Click()
{
    const Text section = BookName();
    // A place kept in full-text mode is the one the book was left at.
    if (wholeBookPlace_->Restore()) return;
    const Text mark = ReadConfig(section, kMarkKey);
    const Text start = ReadConfig(section, kStartKey);
    if (mark.empty() || start.empty()) return;
    if (Dialogs::Message(this, QStringLiteral("发现自动存储记录，是否继续上次阅读进度?"), QStringLiteral("确认"),
                         MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    try {
        const int b = ParseInteger(mark);
        std::optional<RestoredChapter> placed = RestoreChapterByPlace(cbb1_, BookText(), b);
        RestoredChapter restored = placed ? std::move(*placed)
                                          : RestoreChapter(
                                                BookText(), [this](int i) { return ChapterEntry(i); }, b,
                                                EntryPlaces(book_.Chapters()));
        book_.CurrentHeading = restored.currentHeading;
        book_.NextHeading = restored.nextHeading;
        redt1_->clear();
        // The program's own selection does not run the list's selection command.
        cbb1_->setCurrentIndex(b >= 0 && b < cbb1_->count() ? b : -1);
        grp2_->setTitle(ToQ(G("当前章节：") + CurrentHeading()));
        scripts_->ChapterShown();
        book_.ShowRestoredText(b, std::move(restored.restoredText));
        redt1_->ShowBorrowed(book_.RestoredText);
        shownEncoding_ = BookEncoding();

        // The caret unit is the view's own character positions, as the auto-save stores them.
        const int stored = ParseInteger(start);
        BookView::Cursor cursor;
        const int last = redt1_->CharacterCount() - 1;  // behind the last character
        const int from = std::clamp(stored, 0, last);
        cursor.setPosition(from);
        cursor.setPosition(std::min(from + kSelectionChars, last), QTextCursor::KeepAnchor);
        redt1_->setTextCursor(cursor);
        redt1_->setFocus(Qt::OtherFocusReason);

        // A real End key, straight to the view: the caret goes to the end of the displayed
        // (wrapped) line in which the selection ends, and the view scrolls to it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(redt1_, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(redt1_, &release);
    } catch (...) {
        Dialogs::Message(this, QStringLiteral("发生未知错误，请稍候再试！"), QStringLiteral("错误"),
                         MessageIcon::Error);
    }
}

}  // namespace txt
