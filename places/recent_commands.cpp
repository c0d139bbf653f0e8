// The books one comes back to: the recent books with their progress, reopening the last one,
// a book dropped on the window, and the book read again in another encoding.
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

// The .txt files among dropped URLs.
QStringList DroppedBooks(const QMimeData* data)
{
    // Null data, or data without URLs, gives an empty list.
    QStringList books;
    if (!data || !data->hasUrls()) return books;
    for (const QUrl& url : data->urls()) {
        // Only local files whose names end in ".txt", in any letter case, are taken.
        if (url.isLocalFile() && url.toLocalFile().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            books << url.toLocalFile();
    }
    return books;
}

int Permille(std::size_t offset, std::size_t size)
{
    // The offset is clamped to the size, and the result truncates: offset 250 of 1000 gives 250,
    // 9999 of 10000 gives 999, and an empty book gives 0 with no division.
    return size == 0
               ? 0
               : static_cast<int>(static_cast<double>(std::min(offset, size)) * 1000.0 / static_cast<double>(size));
}

}  // namespace

void PlaceCommands::FillRecentMenu()
{
    // The menu is rebuilt from scratch each time, from the stored list merged with the open book.
    recentMenu->clear();
    const std::vector<RecentBook> books = RecentBooks();
    int number = 0;
    for (const RecentBook& book : books) {
        const QString path = GbkToFileName(book.path);
        const QFileInfo info(path);
        // "++number % 10" gives the first nine entries the keys &1 to &9 and the tenth &0. The
        // percent comes from permille / 10, so 457 shows as 45.7.
        QString caption = QStringLiteral("&%1 %2    %3")
                              .arg(++number % 10)
                              .arg(info.completeBaseName(), ToQ(PercentText(book.permille / 10.0)));
        // An entry whose file is gone stays in the menu, only marked.
        if (!info.isFile()) caption += QStringLiteral("（文件已不存在）");
        QAction* action = recentMenu->addAction(caption);
        action->setObjectName(QStringLiteral("RecentBook%1").arg(number));
        action->setToolTip(path);
        action->setStatusTip(path);
        // The path is captured by value, so the action opens the file it shows even after the list
        // changes.
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    if (books.empty()) {
        // An empty list shows one disabled placeholder instead of an empty menu.
        QAction* none = recentMenu->addAction(QStringLiteral("（无）"));
        none->setEnabled(false);
    }
    recentMenu->setToolTipsVisible(true);
}

void PlaceCommands::OpenRecent(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        const MessageAnswer answer = Dialogs::Message(
            parts_.window, QStringLiteral("文件不存在或无法读取：\n%1\n\n是否从最近阅读列表中删除？").arg(path),
            QStringLiteral("最近阅读"), MessageIcon::Warning, MessageButtons::YesNo);
        if (answer == MessageAnswer::Yes) {
            const OptionStore store = OptionStore::ForRun();
            // The path goes back to GBK so it matches the stored bytes. The store is read afresh
            // rather than through RecentBooks(), so removing one entry does not also add the open
            // book.
            SaveRecentBooks(store, WithoutRecentBook(LoadRecentBooks(store), FileNameToGbk(path)));
        }
        return;
    }
    parts_.commands.OpenBookFile(path);
}

void PlaceCommands::FillEncodingMenu()
{
    // With no book open the menu is disabled and every check is cleared.
    encodingMenu->setEnabled(!BookPath().isEmpty());
    TextEncoding::Kind current = parts_.book.Encoding().kind;
    if (current == TextEncoding::Kind::Gb18030) current = TextEncoding::Kind::Gbk;
    const std::string_view name = EncodingChoiceName(current);
    for (QAction* action : encodingMenu->actions()) {
        QString caption = action->text();
        // Captions are compared with spaces removed and by prefix against the choice name, such as
        // "GBK" or "UTF-16LE".
        caption.remove(QLatin1Char(' '));
        action->setChecked(!BookPath().isEmpty() &&
                           caption.startsWith(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
    }
}

void PlaceCommands::ReopenIn(TextEncoding::Kind kind)
{
    if (BookPath().isEmpty()) return;
    // The choice is stored under the book's name before reopening, so the open that follows reads
    // it back.
    SetChosenEncoding(OptionStore::ForRun(), parts_.book.BookName(), kind);
    parts_.commands.OpenBookFile(BookPath());
}

void PlaceCommands::ReopenLastBookIfChosen()
{
    const OptionStore store = OptionStore::ForRun();
    // Only the newest entry is tried, and only when the reopen option is set; a missing file is
    // passed over without asking.
    if (!store.Get(kReopenLastBook)) return;
    const std::vector<RecentBook> books = LoadRecentBooks(store);
    if (books.empty()) return;
    const QString path = GbkToFileName(books.front().path);
    if (QFileInfo(path).isFile()) parts_.commands.OpenBookFile(path);
}

bool PlaceCommands::AcceptsDrop(const QMimeData* data) const
{
    return !DroppedBooks(data).isEmpty();
}

void PlaceCommands::Drop(const QMimeData* data)
{
    const QStringList books = DroppedBooks(data);
    if (books.isEmpty()) return;
    // The open command lets messages run; it runs once the drop is over.
    const QString book = QFileInfo(books.front()).absoluteFilePath();
    QTimer::singleShot(0, this, [this, book] { parts_.commands.OpenBookFile(book); });
}

int PlaceCommands::CurrentPermille() const
{
    // Progress is the reading offset measured against the byte size of the book's text.
    return Permille(ReadingOffset(), parts_.book.BookText().size());
}

std::vector<RecentBook> PlaceCommands::RecentBooks() const
{
    std::vector<RecentBook> books = LoadRecentBooks(OptionStore::ForRun());
    // The book on show is the newest, whether it was written down yet or not.
    if (bookReady_ && !BookPath().isEmpty() && !parts_.book.BookText().empty())
        books = WithRecentBook(std::move(books), {FileNameToGbk(BookPath()), CurrentPermille()});
    return books;
}

void PlaceCommands::RememberProgress()
{
    if (!bookReady_ || BookPath().isEmpty() || parts_.book.BookText().empty()) return;
    const int permille = CurrentPermille();
    // A write is skipped while progress has not changed; recorded_ starting false forces the first
    // write.
    if (recorded_ && permille == lastPermille_) return;
    try {
        const OptionStore store = OptionStore::ForRun();
        // Each save loads, edits and writes the whole list.
        SaveRecentBooks(store, WithRecentBook(LoadRecentBooks(store), {FileNameToGbk(BookPath()), permille}));
        // The state is updated only after the save succeeds, so a failed write is tried again on
        // the next call.
        recorded_ = true;
        lastPermille_ = permille;
    } catch (...) {
        // A settings file that cannot be written: the list stays as it was, as the auto-save does.
    }
}

}  // namespace txt
