/*
 * Keeps the full-text reading place in the book's run config. A one-second timer calls Write,
 * which records the offset of the first line on screen, or of the sentence being spoken, only when
 * it changed. When a book opens, Restore reads that value, asks the user and moves the view and
 * caret there; ChapterPlaceStored clears it. stored_ tracks whether the section holds a value, and
 * written_ holds the last offset written, so Write can skip repeats.
 */
#include "places/whole_book_place_keeper.h"

#include <QScrollBar>

#include <algorithm>

#include "platform/dialogs.h"
#include "places/whole_book_place.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "settings/options.h"

namespace txt {

WholeBookPlaceKeeper::WholeBookPlaceKeeper(ReaderParts parts, std::function<std::optional<int>()> spoken)
    : QObject(parts.window), parts_(parts), spoken_(std::move(spoken))
{
    // The timer is a member started here, so it ticks for as long as the keeper lives.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { Write(); });
    timer_.start();
}

void WholeBookPlaceKeeper::Write(bool always)
{
    // The first line on screen (the sentence spoken while reading aloud).
    const OpenBook& book = parts_.book;
    // Nothing is written while a restore is pending, so the stored place is not overwritten before
    // it is offered.
    if (!book.ShowsWholeBook() || book.RestorePending() || !book.IsOpen()) return;
    BookView* view = parts_.view;
    const int position = spoken_().value_or(view->TopPosition());
    const std::size_t offset =
        CharacterStartAtOrBefore(book.BookText(), std::min(view->ByteOfPosition(position), book.BookText().size()));
    // `always` forces a write even when the offset matches the last one written.
    if (!always && stored_ && offset == written_) return;
    try {
        WriteRunConfig(book.BookName(), kWholeBookPlaceKey, EncodeWholeBookPlace(PlaceAt(book.BookText(), offset)));
        stored_ = true;
        written_ = offset;
    } catch (...) {
        // As the chapter mode's tick: silent, tried again at the next one.
    }
}

bool WholeBookPlaceKeeper::Restore()
{
    const Text value = ReadRunConfig(parts_.book.BookName(), kWholeBookPlaceKey);
    // stored_ follows the raw value, a damaged one included, so ChapterPlaceStored still clears
    // it.
    stored_ = !value.empty();
    const std::optional<BookPlace> place = DecodeWholeBookPlace(value);
    if (!place) return false;
    if (Dialogs::Message(parts_.window, QStringLiteral("发现自动存储记录，是否继续上次阅读进度?"),
                         QStringLiteral("确认"), MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        // Declining still returns true, so the chapter mode's restore does not run, and the stored
        // place stays.
        return true;
    }
    const FoundPlace found = FindPlace(parts_.book.BookText(), *place);
    // The view switches to the whole book before the byte is mapped to a view position.
    if (!parts_.book.ShowsWholeBook()) parts_.commands.ShowWholeBook();
    // The place's line at the top of the view, the caret at its start.
    BookView* view = parts_.view;
    const int position = view->PositionOfByte(found.offset);
    BookView::Cursor cursor;
    cursor.setPosition(position);
    view->setTextCursor(cursor);
    view->verticalScrollBar()->setValue(position);
    view->setFocus(Qt::OtherFocusReason);
    // The restored offset counts as written, so the next tick does not write it again.
    written_ = found.offset;
    return true;
}

void WholeBookPlaceKeeper::ChapterPlaceStored()
{
    if (!stored_) return;
    // An empty value gives up the place; unlike Write, this call does not catch a failed write.
    WriteRunConfig(parts_.book.BookName(), kWholeBookPlaceKey, {});
    stored_ = false;
}

}  // namespace txt
