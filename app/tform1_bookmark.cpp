// The reading-position bookmark: the auto-save tick and the restore after an opening.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/script_choice.h"
#include "reader/chapter_rules_menu.h"
#include "settings/bookmark.h"
#include "shell/read_aloud.h"

namespace txt {

namespace {
constexpr int kSelectionChars = 5;
}  // namespace

void TForm1::tmr2Timer()
{
    try {
        WriteConfig(BookName, kMarkKey, IntegerToText(cbb1->currentIndex()));
        // While the book is read aloud the place is the sentence being spoken.
        const int place = readAloud && readAloud->Active() ? readAloud->SentenceStart()
                                                            : redt1->textCursor().selectionStart();
        WriteConfig(BookName, kStartKey, IntegerToText(place));
    } catch (...) {
        // The tick stays silent; the next one tries again.
    }
}

void TForm1::btn1Click()
{
    const Text section = BookName;
    const Text mark = ReadConfig(section, kMarkKey);
    const Text start = ReadConfig(section, kStartKey);
    if (mark.empty() || start.empty()) return;
    if (Dialogs::Message(this, QStringLiteral("发现自动存储记录，是否继续上次阅读进度?"), QStringLiteral("确认"),
                         MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    try {
        const int b = ParseInteger(mark);
        std::optional<RestoredChapter> placed = RestoreChapterByPlace(cbb1, BookText, b);
        RestoredChapter restored = placed ? std::move(*placed)
                                          : RestoreChapter(
                                                BookText, [this](int i) { return ChapterEntry(i); }, b);
        CurrentHeading = restored.currentHeading;
        NextHeading = restored.nextHeading;
        redt1->clear();
        // The program's own selection does not run the list's selection command.
        cbb1->setCurrentIndex(b >= 0 && b < cbb1->count() ? b : -1);
        grp2->setTitle(ToQ(G("当前章节：") + CurrentHeading));
        scripts->ChapterShown();
        RestoredText = std::move(restored.restoredText);
        redt1->ShowBorrowed(RestoredText);
        shownEncoding_ = BookEncoding;

        // The caret unit is the view's own character positions, as the auto-save stores them.
        const int stored = ParseInteger(start);
        BookView::Cursor cursor;
        const int last = redt1->CharacterCount() - 1;  // behind the last character
        const int from = std::clamp(stored, 0, last);
        cursor.setPosition(from);
        cursor.setPosition(std::min(from + kSelectionChars, last), QTextCursor::KeepAnchor);
        redt1->setTextCursor(cursor);
        redt1->setFocus(Qt::OtherFocusReason);

        // A real End key, straight to the view: the caret goes to the end of the displayed
        // (wrapped) line in which the selection ends, and the view scrolls to it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(redt1, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(redt1, &release);
    } catch (...) {
        Dialogs::Message(this, QStringLiteral("发生未知错误，请稍候再试！"), QStringLiteral("错误"),
                         MessageIcon::Error);
    }
}

}  // namespace txt
