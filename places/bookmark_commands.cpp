// Named bookmarks of the book on show: adding one at the caret, the list, going to one.
#include "places/place_commands.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include "platform/dialogs.h"
#include "platform/menu_registry.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "platform/qtext.h"
#include "reader/chapter_rules_menu.h"
#include "places/find_bar.h"
#include "places/bookmark_list.h"
#include "places/recent_books.h"
#include "places/reopen_page.h"

namespace txt {

namespace {

constexpr int kNameChars = 24;

// A line of text as a bookmark's name: blanks (also the double-byte one) trimmed, cut short.
QString NameOfLine(const QString& line)
{
    QString name = line;
    name.replace(QChar(0x3000), QLatin1Char(' '));
    name = name.simplified();
    if (name.size() > kNameChars) name = name.left(kNameChars) + QStringLiteral("…");
    return name;
}

}  // namespace

std::vector<NamedBookmark> PlaceCommands::Bookmarks() const
{
    return LoadBookmarks(OptionStore::ForRun(), parts_.book.BookName());
}

void PlaceCommands::AddBookmarkClick()
{
    const std::string_view book = parts_.book.BookText();
    if (book.empty() || !ViewStart()) return;
    const std::size_t offset = CaretOffset();
    // Named by the line the caret is on.
    const std::size_t lineStart = [&] {
        const std::size_t at = book.rfind('\n', offset == 0 ? 0 : offset - 1);
        return at == std::string_view::npos || offset == 0 ? 0 : at + 1;
    }();
    const std::size_t lineEnd = std::min(book.find_first_of("\r\n", offset), book.size());
    QString name = NameOfLine(ToQ(book.substr(lineStart, lineEnd - lineStart)));
    if (name.isEmpty()) name = ChapterTitleAt(offset);
    if (name.isEmpty()) name = QStringLiteral("书签");
    NamedBookmark mark{FromQ(name), PlaceAt(book, offset)};
    std::vector<NamedBookmark> marks = Bookmarks();
    marks.push_back(mark);
    SaveBookmarks(OptionStore::ForRun(), parts_.book.BookName(), marks);
    QToolTip::showText(parts_.view->mapToGlobal(parts_.view->cursorRect().bottomLeft()),
                       QStringLiteral("已添加书签：") + name, parts_.view);
    if (bookmarkList) bookmarkList->close();
}

void PlaceCommands::GoToBookmark(const NamedBookmark& mark)
{
    const FoundPlace found = FindPlace(parts_.book.BookText(), mark.place);
    GoToOffset(found.offset);
    if (found.beyondEnd) {
        Dialogs::Message(parts_.window, QStringLiteral("书签的位置超出了书的末尾（文件已变短），已转到书的末尾。"),
                         QStringLiteral("书签"), MessageIcon::Information);
    }
}

void PlaceCommands::BookmarksClick()
{
    if (bookmarkList) bookmarkList->close();
    const Text bookName = parts_.book.BookName();
    auto* dialog = new BookmarkListDialog(
        Bookmarks(),
        [this](const NamedBookmark& mark) {
            const FoundPlace found = FindPlace(parts_.book.BookText(), mark.place);
            return BookmarkListDialog::Where{ChapterTitleAt(found.offset),
                                             ToQ(PercentText(PercentOf(found.offset, parts_.book.BookText().size())))};
        },
        [bookName](const std::vector<NamedBookmark>& marks) { SaveBookmarks(OptionStore::ForRun(), bookName, marks); },
        parts_.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BookmarkListDialog::GoTo, this, [this](const NamedBookmark& mark) { GoToBookmark(mark); });
    bookmarkList = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace txt
