/*
 * PlaceCommands adds reading-place features to the main form. These are a find bar, a go-to bar, a
 * progress label, and menu items for find, go-to, bookmarks, recent books and reopening in another
 * encoding; it also opens .txt files dropped on the window. Its core is ViewStart, which finds
 * where the view's text lies in the book by locating the text's first bytes in it. ViewStart
 * caches that result by the view buffer's address and size. Reading offset, caret offset,
 * progress, bookmarks and go-to are all built on it. The form's BookChanging and BookOpened
 * signals bracket a book change. Between them bookReady_ is false, so find, the progress label and
 * saving progress do nothing. Progress is written to the recent list every 30 seconds, at quit, on
 * destruction and just before a book is replaced.
 */
#include "reader/place_commands.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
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

#include "app/tform1.h"
#include "platform/qtext.h"
#include "reader/chapter_rules_menu.h"
#include "reader/find_bar.h"
#include "settings/bookmark_list.h"
#include "settings/recent_books.h"
#include "settings/reopen_page.h"

namespace txt {

namespace {

constexpr int kRememberMs = 30000;      // progress of the book on show goes to the recent list
constexpr std::size_t kViewProbe = 64;  // bytes that tell where the view's text lies in the book
// Longest bookmark name, in characters, before "…" is added.
constexpr int kNameChars = 24;
// Period of the fallback progress refresh, in milliseconds.
constexpr int kProgressPollMs = 500;

// The .txt files among dropped URLs.
QStringList DroppedBooks(const QMimeData* data)
{
    QStringList books;
    // Null data or data without URLs gives an empty list.
    if (!data || !data->hasUrls()) return books;
    for (const QUrl& url : data->urls()) {
        // Only local files whose names end in .txt are kept; the suffix is compared without regard
        // to case.
        if (url.isLocalFile() && url.toLocalFile().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            books << url.toLocalFile();
    }
    return books;
}

// A line of text as a bookmark's name: blanks (also the double-byte one) trimmed, cut short.
QString NameOfLine(const QString& line)
{
    QString name = line;
    // The ideographic space U+3000 is turned into an ASCII space before simplified() trims the
    // ends and collapses inner runs of blanks.
    name.replace(QChar(0x3000), QLatin1Char(' '));
    name = name.simplified();
    // A 30-character line becomes its first 24 characters plus "…".
    if (name.size() > kNameChars) name = name.left(kNameChars) + QStringLiteral("…");
    return name;
}

int Permille(std::size_t offset, std::size_t size)
{
    // Truncates toward zero and clamps the offset to the size. For example, offset 250 of 1000
    // gives 250, offset 1200 of 1000 gives 1000, and size 0 gives 0.
    return size == 0
               ? 0
               : static_cast<int>(static_cast<double>(std::min(offset, size)) * 1000.0 / static_cast<double>(size));
}

}  // namespace

PlaceCommands::PlaceCommands(TForm1* form) : QObject(form), form_(form)
{
    setObjectName(QStringLiteral("places"));
    BuildBars();
    BuildMenus();
    form_->AddSettingsPage([](QWidget* parent) { return new ReopenPage(parent, OptionStore::ForRun()); });

    connect(form_, &TForm1::BookChanging, this, &PlaceCommands::BookChanging);
    connect(form_, &TForm1::BookOpened, this, &PlaceCommands::BookOpened);

    // A single-shot timer with interval 0 merges any number of scroll, caret and list signals into
    // one UpdateProgress per pass of the event loop.
    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(0);  // once per pass of the event loop, however many changes
    connect(progressTimer_, &QTimer::timeout, this, &PlaceCommands::UpdateProgress);
    // Restarting the pending single-shot timer just reschedules it, so repeated calls still give
    // one update.
    const auto later = [this] { progressTimer_->start(); };
    connect(form_->redt1->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(form_->redt1, &BookView::cursorPositionChanged, this, later);
    connect(form_->cbb1, qOverload<int>(&QComboBox::currentIndexChanged), this, later);
    // A list filled anew (another rule, another book) is mapped anew, whatever its length.
    const auto listChanged = [this] {
        // The chapter map and the cached view start both depend on the list, so both are dropped
        // and rebuilt on the next look.
        chapters_.reset();
        viewCacheKey_ = {nullptr, 0};
    };
    QAbstractItemModel* entries = form_->cbb1->model();
    connect(entries, &QAbstractItemModel::modelReset, this, listChanged);
    connect(entries, &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(entries, &QAbstractItemModel::dataChanged, this, listChanged);
    // A new text in the view (a chapter, the whole book) may leave both the caret and the scroll
    // bar where they were: a light look now and then keeps the percentage true.
    auto* poll = new QTimer(this);
    poll->setInterval(kProgressPollMs);
    connect(poll, &QTimer::timeout, this, later);
    poll->start();

    // This repeating timer writes progress to the recent list every kRememberMs.
    rememberTimer_ = new QTimer(this);
    rememberTimer_->setInterval(kRememberMs);
    connect(rememberTimer_, &QTimer::timeout, this, &PlaceCommands::RememberProgress);
    rememberTimer_->start();
    // aboutToQuit gives one last write before the application exits.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PlaceCommands::RememberProgress);

    form_->setAcceptDrops(true);
    // The filter sees the form's drag and drop events; eventFilter accepts only .txt drops.
    form_->installEventFilter(this);
}

void PlaceCommands::BuildBars()
{
    auto* layout = qobject_cast<QVBoxLayout*>(form_->grp2->layout());
    findBar = new FindBar(form_->grp2);
    // A search starts from the caret's byte offset in the book.
    findBar->SetOrigin([this] { return CaretOffset(); });
    // A hit gives a byte offset and length in the book, which GoToOffset selects.
    connect(findBar, &FindBar::GoTo, this, [this](SearchHit hit) { GoToOffset(hit.offset, hit.length); });
    connect(findBar, &FindBar::Closed, this, [this] { form_->redt1->setFocus(Qt::OtherFocusReason); });

    goToBar = new QWidget(form_->grp2);
    goToBar->setObjectName(QStringLiteral("goToBar"));
    auto* row = new QHBoxLayout(goToBar);
    row->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(QStringLiteral("转到："), goToBar);
    goToEdit = new QLineEdit(goToBar);
    goToEdit->setObjectName(QStringLiteral("goToEdit"));
    goToEdit->setPlaceholderText(QStringLiteral("百分比（如 50%）或章节号"));
    label->setBuddy(goToEdit);
    goToStatus = new QLabel(goToBar);
    goToStatus->setObjectName(QStringLiteral("goToStatus"));
    auto* close = new QToolButton(goToBar);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    row->addWidget(label);
    row->addWidget(goToEdit, 1);
    row->addWidget(goToStatus);
    row->addWidget(close);
    goToBar->hide();
    const auto closeBar = [this] {
        goToBar->hide();
        form_->redt1->setFocus(Qt::OtherFocusReason);
    };
    connect(close, &QToolButton::clicked, this, closeBar);
    // The bar closes only when the entry worked, so an error stays visible in goToStatus.
    connect(goToEdit, &QLineEdit::returnPressed, this, [this, closeBar] {
        if (GoToText(goToEdit->text())) closeBar();
    });
    goToEdit->installEventFilter(this);  // Esc closes it

    // The find bar goes at the top of grp2's layout, with the go-to bar right below it.
    layout->insertWidget(0, findBar);
    layout->insertWidget(1, goToBar);

    // How far through the book the first line on screen is: at the menu bar's right end, so the
    // status bar's panels and the frames' captions keep their texts and places.
    progress = new QLabel(form_->menuBar());
    progress->setObjectName(QStringLiteral("progressPanel"));
    progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100.0%" plus 12 pixels, so the label does not change width as the
    // percentage changes.
    progress->setMinimumWidth(progress->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 12);
    progress->setContentsMargins(0, 0, 6, 0);
    progress->setToolTip(QStringLiteral("阅读进度"));
    form_->menuBar()->setCornerWidget(progress, Qt::TopRightCorner);
}

void PlaceCommands::BuildMenus()
{
    // The helper creates a named action with an optional shortcut and inserts it before `before`.
    // A null `before` appends it to the menu.
    const auto item = [this](QMenu* menu, QAction* before, const char* name, const QString& caption,
                             const QKeySequence& key, void (PlaceCommands::*command)()) {
        auto* action = new QAction(caption, menu);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, command);
        menu->insertAction(before, action);
        return action;
    };
    // 查看: after full-text mode.
    auto* view = form_->findChild<QMenu*>(QStringLiteral("V1"));
    QAction* afterFullText = nullptr;
    const QList<QAction*> viewItems = view->actions();
    // Finds the item after A3. If A3 is missing or last, afterFullText stays null and the new
    // items go at the menu's end.
    for (int i = 0; i < viewItems.size(); ++i) {
        if (viewItems[i]->objectName() == QLatin1String("A3") && i + 1 < viewItems.size())
            afterFullText = viewItems[i + 1];
    }
    view->insertSeparator(afterFullText);
    // Each item is inserted before the same anchor, so they appear in the order written.
    item(view, afterFullText, "Find1", QStringLiteral("查找(&I)..."), QKeySequence(Qt::CTRL | Qt::Key_F),
         &PlaceCommands::FindClick);
    item(view, afterFullText, "GoTo1", QStringLiteral("转到(&G)..."), QKeySequence(Qt::CTRL | Qt::Key_G),
         &PlaceCommands::GoToClick);
    item(view, afterFullText, "AddMark1", QStringLiteral("添加书签(&K)"), QKeySequence(Qt::CTRL | Qt::Key_D),
         &PlaceCommands::AddBookmarkClick);
    item(view, afterFullText, "Marks1", QStringLiteral("书签列表(&L)..."), QKeySequence(Qt::CTRL | Qt::Key_B),
         &PlaceCommands::BookmarksClick);
    // F3 and Shift+F3 go through the hits wherever the focus is.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), form_);
    connect(next, &QShortcut::activated, this, &PlaceCommands::FindNextClick);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), form_);
    connect(previous, &QShortcut::activated, this, &PlaceCommands::FindPreviousClick);

    // 文件: after saving.
    auto* file = form_->findChild<QMenu*>(QStringLiteral("File1"));
    QAction* afterSave = nullptr;
    const QList<QAction*> fileItems = file->actions();
    // Same search as for A3, here for the item after Save1.
    for (int i = 0; i < fileItems.size(); ++i) {
        if (fileItems[i]->objectName() == QLatin1String("Save1") && i + 1 < fileItems.size())
            afterSave = fileItems[i + 1];
    }
    recentMenu = new QMenu(QStringLiteral("最近阅读(&R)"), file);
    recentMenu->setObjectName(QStringLiteral("Recent1"));
    // The submenu and its menu action both carry the name Recent1.
    recentMenu->menuAction()->setObjectName(QStringLiteral("Recent1"));
    file->insertMenu(afterSave, recentMenu);
    connect(recentMenu, &QMenu::aboutToShow, this, &PlaceCommands::FillRecentMenu);
    // Filled once now and again each time the menu is about to show.
    FillRecentMenu();

    encodingMenu = new QMenu(QStringLiteral("以其他编码重新打开(&E)"), file);
    encodingMenu->setObjectName(QStringLiteral("Reopen1"));
    encodingMenu->menuAction()->setObjectName(QStringLiteral("Reopen1"));
    file->insertMenu(afterSave, encodingMenu);
    const struct {
        const char* name;
        const char* caption;
        TextEncoding::Kind kind;
    } encodings[] = {
        {"ReopenGbk", "GBK/GB18030", TextEncoding::Kind::Gbk},
        {"ReopenBig5", "Big5", TextEncoding::Kind::Big5},
        {"ReopenUtf8", "UTF-8", TextEncoding::Kind::Utf8},
        {"ReopenUtf16Le", "UTF-16 LE", TextEncoding::Kind::Utf16Le},
        {"ReopenUtf16Be", "UTF-16 BE", TextEncoding::Kind::Utf16Be},
    };
    for (const auto& e : encodings) {
        QAction* action = encodingMenu->addAction(QString::fromUtf8(e.caption));
        action->setObjectName(QString::fromLatin1(e.name));
        action->setCheckable(true);
        // The kind is copied into the lambda, so each action reopens in its own encoding.
        const TextEncoding::Kind kind = e.kind;
        connect(action, &QAction::triggered, this, [this, kind] { ReopenIn(kind); });
    }
    connect(encodingMenu, &QMenu::aboutToShow, this, &PlaceCommands::FillEncodingMenu);
    FillEncodingMenu();
}

// --- Where the view is in the book ---

const ChapterMap& PlaceCommands::Chapters()
{
    // The map is rebuilt when there is none or its chapter count no longer matches the list's.
    if (!chapters_ || chapters_->Count() != form_->ChapterCount()) {
        // A list cut by place is mapped from its own entries. Otherwise the map is built from the
        // heading texts through ChapterEntry.
        if (ListCutsByPlace(form_->cbb1)) {
            chapters_.emplace(form_->BookText, ChapterListOf(form_->cbb1));
        } else {
            chapters_.emplace(
                form_->BookText, [this](int i) { return form_->ChapterEntry(i); }, form_->ChapterCount());
        }
    }
    return *chapters_;
}

std::optional<std::size_t> PlaceCommands::ViewStart() const
{
    const std::string_view book = form_->BookText;
    const std::string_view shown = form_->redt1->Bytes();
    // Nothing shown or no book means the view has no place in the book.
    if (book.empty() || shown.empty()) return std::nullopt;
    if (shown.data() == book.data()) return 0;  // full-text mode shows the book itself
    const std::string_view probe = shown.substr(0, kViewProbe);
    // Another chapter of the same length may come to lie at the same address: the place found
    // last is kept only while the text on show still starts as the book does there.
    if (viewCacheKey_ == std::make_pair(shown.data(), shown.size()) &&
        (!viewCacheStart_ || book.substr(std::min(*viewCacheStart_, book.size())).starts_with(probe)))
        return viewCacheStart_;
    // The key is stored before the search, so a failed search is also cached for this buffer.
    viewCacheKey_ = {shown.data(), shown.size()};
    viewCacheStart_.reset();
    // As a rule the chapter selected in the list, where the chapter map says it starts.
    const int k = form_->cbb1->currentIndex();
    // The chapter map is used only if it is already built; being const, ViewStart never builds it.
    // UpdateProgress builds it first.
    if (chapters_ && k >= 0 && k < chapters_->Count()) {
        const std::size_t begin = chapters_->Span(k).begin;
        if (book.substr(begin).starts_with(probe)) viewCacheStart_ = begin;
    }
    if (!viewCacheStart_) {
        // The fallback takes the first occurrence. A passage repeated in the book maps to its
        // earliest copy.
        const std::size_t at = book.find(probe);
        if (at != std::string_view::npos) viewCacheStart_ = at;
    }
    return viewCacheStart_;
}

std::size_t PlaceCommands::ReadingOffset() const
{
    const std::optional<std::size_t> start = ViewStart();
    if (!start) return 0;
    // The first visible position of the view is turned into a byte of the shown text and added to
    // the view's start.
    return *start + form_->redt1->ByteOfPosition(form_->redt1->TopPosition());
}

std::size_t PlaceCommands::CaretOffset() const
{
    const std::optional<std::size_t> start = ViewStart();
    // Without a view start, the caret maps to offset 0.
    if (!start) return 0;
    // The selection's start, as the reading place stores it.
    return *start + form_->redt1->ByteOfPosition(form_->redt1->textCursor().selectionStart());
}

QString PlaceCommands::ChapterTitleAt(std::size_t offset)
{
    // With no chapters the title is empty.
    if (form_->ChapterCount() == 0) return {};
    const std::optional<int> k = Chapters().ChapterAt(offset);
    if (!k) return {};
    // The heading text is trimmed of blanks and its inner whitespace collapsed.
    return ToQ(TrimBlanks(form_->ChapterEntry(*k))).simplified();
}

void PlaceCommands::Select(int from, int to, bool toTop)
{
    BookView* view = form_->redt1;
    BookView::Cursor cursor;
    // The anchor stays at `from` and the cursor moves to `to`, so the range from..to is selected.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    // The place's line at the top of the view when asked, or when it is not on screen.
    if (toTop || view->CursorRect(from).isEmpty()) view->verticalScrollBar()->setValue(from);
    // ensureCursorVisible scrolls only as far as needed to bring the selection's end into view.
    view->ensureCursorVisible();
    // Focus goes back to the text, so the keyboard acts on the selection at once.
    view->setFocus(Qt::OtherFocusReason);
}

void PlaceCommands::GoToOffset(std::size_t offset, std::size_t length)
{
    const std::string_view book = form_->BookText;
    if (book.empty()) return;
    // Offset and length are clamped into the book. For example, in a 100-byte book, offset 120
    // with length 5 becomes offset 100 with length 0.
    offset = std::min(offset, book.size());
    length = std::min(length, book.size() - offset);
    BookView* view = form_->redt1;
    // Full-text mode is recognised by the view showing the book's own buffer.
    const bool fullText = view->Bytes().data() == book.data();
    std::optional<std::size_t> start;
    if (!fullText && form_->ChapterCount() > 0) {
        const ChapterMap& map = Chapters();
        // An offset at the very end is looked up as the last byte, so it finds the last chapter.
        const std::optional<int> k = map.ChapterAt(std::min(offset, book.size() - 1));
        if (k) {
            const ChapterSpan& span = map.Span(*k);
            // The chapter is shown again if another chapter is selected, or if the view does not
            // start where the map puts this chapter.
            if (form_->cbb1->currentIndex() != *k || ViewStart() != span.begin) {
                form_->cbb1->setCurrentIndex(*k);
                form_->ShowChapter(*k, true);
            }
            // A place in the heading: the chapter's start (the caption shows the heading).
            if (offset < span.begin) {
                offset = span.begin;
                length = 0;
            }
            const std::string_view shown = view->Bytes();
            // local is where the place lies inside the shown chapter text.
            const std::size_t local = offset - span.begin;
            // The chapter view is used only when it is confirmed to start at the chapter's begin
            // and the range fits inside its text.
            if (ViewStart() == span.begin && local + length <= shown.size()) start = span.begin;
        }
    }
    if (!start) {
        // No chapter shows that part of the book: the whole book does.
        if (!fullText) form_->A3Click();
        if (view->Bytes().data() != book.data()) return;
        start = 0;
    }
    // Positions are computed relative to the text on show, so the view start is subtracted from
    // the offset first.
    const int from = view->PositionOfByte(offset - *start);
    // A zero length gives a plain caret with no selection.
    const int to = length ? view->PositionOfByte(offset - *start + length) : from;
    // A plain jump (length 0) always puts its line at the top. A search hit scrolls only when it
    // is off screen.
    Select(from, to, length == 0);
    // The percentage is refreshed now rather than at the timer's next pass.
    UpdateProgress();
}

bool PlaceCommands::GoToChapter(int number)
{
    // Chapter numbers count from 1, so "3" selects list index 2.
    if (number < 1 || number > form_->ChapterCount()) return false;
    form_->cbb1->setCurrentIndex(number - 1);
    form_->ShowChapter(number - 1, true);
    form_->redt1->setFocus(Qt::OtherFocusReason);
    return true;
}

bool PlaceCommands::GoToText(const QString& text)
{
    const QString t = text.trimmed();
    if (form_->BookText.empty()) {
        goToStatus->setText(QStringLiteral("没有打开的书"));
        return false;
    }
    // Both the ASCII % and the full-width ％ mark a percentage.
    if (t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0xFF05))) {
        bool ok = false;
        // The sign is dropped and the rest trimmed before parsing. For example, "37.5 %" gives
        // 37.5.
        const double percent = t.left(t.size() - 1).trimmed().toDouble(&ok);
        if (!ok || percent < 0 || percent > 100) {
            goToStatus->setText(QStringLiteral("百分比应在 0 到 100 之间"));
            return false;
        }
        GoToOffset(OffsetAtPercent(form_->BookText, percent));
        goToStatus->clear();
        return true;
    }
    bool ok = false;
    // Text without a percent sign is read as a chapter number.
    const int number = t.toInt(&ok);
    if (!ok || !GoToChapter(number)) {
        // The message depends on whether the book has chapters at all.
        goToStatus->setText(form_->ChapterCount() == 0
                                ? QStringLiteral("本书没有章节，请输入百分比")
                                : QStringLiteral("章节号应在 1 到 %1 之间").arg(form_->ChapterCount()));
        return false;
    }
    goToStatus->clear();
    return true;
}

// --- Commands ---

PlaceCommands::~PlaceCommands()
{
    // The progress of the book on show is saved before the window goes.
    RememberProgress();
    findBar->Stop();  // the search reads BookText, which goes with the window
}

void PlaceCommands::FindClick()
{
    if (!bookReady_) return;  // the book's text is being replaced
    goToBar->hide();
    // The book is handed to the search again only when the bar is hidden or has no hits. Reopening
    // a bar that has hits keeps them.
    if (findBar->isHidden() || findBar->Hits().empty())
        findBar->SetBook(form_->BookText, [this](std::size_t offset) { return ChapterTitleAt(offset); });
    findBar->Open();
}

void PlaceCommands::FindNextClick()
{
    // With no hits, F3 opens the find bar instead of moving.
    if (findBar->Hits().empty()) {
        FindClick();
        return;
    }
    findBar->Next();
}

void PlaceCommands::FindPreviousClick()
{
    // Shift+F3 acts the same way as F3 when there are no hits.
    if (findBar->Hits().empty()) {
        FindClick();
        return;
    }
    findBar->Previous();
}

void PlaceCommands::GoToClick()
{
    goToStatus->clear();
    goToBar->show();
    goToEdit->setFocus(Qt::ShortcutFocusReason);
    // The old entry is selected, so typing replaces it.
    goToEdit->selectAll();
}

std::vector<NamedBookmark> PlaceCommands::Bookmarks() const
{
    return LoadBookmarks(OptionStore::ForRun(), form_->BookName);
}

void PlaceCommands::AddBookmarkClick()
{
    const std::string_view book = form_->BookText;
    // A bookmark needs the view to be mapped into the book, or its caret offset would mean
    // nothing.
    if (book.empty() || !ViewStart()) return;
    const std::size_t offset = CaretOffset();
    // Named by the line the caret is on.
    const std::size_t lineStart = [&] {
        // The search starts at offset - 1, so a caret at a line's first byte finds the break
        // before it. For example, in "ab\ncd" with the caret at 3, rfind gives 2 and the line
        // starts at 3.
        const std::size_t at = book.rfind('\n', offset == 0 ? 0 : offset - 1);
        return at == std::string_view::npos || offset == 0 ? 0 : at + 1;
    }();
    // The line ends at the first CR or LF from the caret; npos is clamped to the book's end.
    const std::size_t lineEnd = std::min(book.find_first_of("\r\n", offset), book.size());
    QString name = NameOfLine(ToQ(book.substr(lineStart, lineEnd - lineStart)));
    // A blank line falls back to the chapter's title, then to the word 书签.
    if (name.isEmpty()) name = ChapterTitleAt(offset);
    if (name.isEmpty()) name = QStringLiteral("书签");
    // PlaceAt turns the offset into the stored place, which FindPlace resolves later.
    NamedBookmark mark{FromQ(name), PlaceAt(book, offset)};
    std::vector<NamedBookmark> marks = Bookmarks();
    marks.push_back(mark);
    // Bookmarks are stored under the book's name, not its path.
    SaveBookmarks(OptionStore::ForRun(), form_->BookName, marks);
    QToolTip::showText(form_->redt1->mapToGlobal(form_->redt1->cursorRect().bottomLeft()),
                       QStringLiteral("已添加书签：") + name, form_->redt1);
    // An open list would still show the old bookmarks, so it is closed.
    if (bookmarkList) bookmarkList->close();
}

void PlaceCommands::GoToBookmark(const NamedBookmark& mark)
{
    const FoundPlace found = FindPlace(form_->BookText, mark.place);
    GoToOffset(found.offset);
    if (found.beyondEnd) {
        Dialogs::Message(form_, QStringLiteral("书签的位置超出了书的末尾（文件已变短），已转到书的末尾。"),
                         QStringLiteral("书签"), MessageIcon::Information);
    }
}

void PlaceCommands::BookmarksClick()
{
    // At most one list window is open at a time.
    if (bookmarkList) bookmarkList->close();
    // The name is copied, so the save callback still writes to the book the list was opened for.
    const Text bookName = form_->BookName;
    auto* dialog = new BookmarkListDialog(
        Bookmarks(),
        [this](const NamedBookmark& mark) {
            const FoundPlace found = FindPlace(form_->BookText, mark.place);
            return BookmarkListDialog::Where{ChapterTitleAt(found.offset),
                                             ToQ(PercentText(PercentOf(found.offset, form_->BookText.size())))};
        },
        [bookName](const std::vector<NamedBookmark>& marks) { SaveBookmarks(OptionStore::ForRun(), bookName, marks); },
        form_);
    // The dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BookmarkListDialog::GoTo, this, [this](const NamedBookmark& mark) { GoToBookmark(mark); });
    // The list is closed when the book changes.
    connect(form_, &TForm1::BookChanging, dialog, &QDialog::close);
    bookmarkList = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void PlaceCommands::FillRecentMenu()
{
    // The menu is rebuilt from the stored list each time it is about to show.
    recentMenu->clear();
    const std::vector<RecentBook> books = RecentBooks();
    int number = 0;
    for (const RecentBook& book : books) {
        const QString path = GbkToFileName(book.path);
        const QFileInfo info(path);
        // The accelerator is number % 10, so the tenth entry gets &0 and the eleventh &1 again.
        QString caption = QStringLiteral("&%1 %2    %3")
                              .arg(++number % 10)
                              .arg(info.completeBaseName(), ToQ(PercentText(book.permille / 10.0)));
        // A missing file stays in the menu, marked as gone. OpenRecent offers to remove it.
        if (!info.isFile()) caption += QStringLiteral("（文件已不存在）");
        QAction* action = recentMenu->addAction(caption);
        action->setObjectName(QStringLiteral("RecentBook%1").arg(number));
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    if (books.empty()) {
        QAction* none = recentMenu->addAction(QStringLiteral("（无）"));
        none->setEnabled(false);
    }
    recentMenu->setToolTipsVisible(true);
}

void PlaceCommands::OpenRecent(const QString& path)
{
    const QFileInfo info(path);
    // An unreadable or missing file is not opened; the user may remove it from the list instead.
    if (!info.isFile() || !info.isReadable()) {
        const MessageAnswer answer = Dialogs::Message(
            form_, QStringLiteral("文件不存在或无法读取：\n%1\n\n是否从最近阅读列表中删除？").arg(path),
            QStringLiteral("最近阅读"), MessageIcon::Warning, MessageButtons::YesNo);
        if (answer == MessageAnswer::Yes) {
            const OptionStore store = OptionStore::ForRun();
            // The removed entry is matched by its path in the stored form that FileNameToGbk
            // gives.
            SaveRecentBooks(store, WithoutRecentBook(LoadRecentBooks(store), FileNameToGbk(path)));
        }
        return;
    }
    form_->OpenChosenBook(path);
}

void PlaceCommands::FillEncodingMenu()
{
    // With no book file open, the whole submenu is disabled.
    encodingMenu->setEnabled(!form_->BookPath.isEmpty());
    TextEncoding::Kind current = form_->BookEncoding.kind;
    // A GB18030 book checks the GBK/GB18030 entry.
    if (current == TextEncoding::Kind::Gb18030) current = TextEncoding::Kind::Gbk;
    const std::string_view name = EncodingChoiceName(current);
    for (QAction* action : encodingMenu->actions()) {
        QString caption = action->text();
        // Spaces are removed from the caption before the prefix comparison with the encoding's
        // choice name.
        caption.remove(QLatin1Char(' '));
        action->setChecked(!form_->BookPath.isEmpty() &&
                           caption.startsWith(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
    }
}

void PlaceCommands::ReopenIn(TextEncoding::Kind kind)
{
    if (form_->BookPath.isEmpty()) return;
    // The chosen encoding is stored under the book's name, then the same path is opened again.
    SetChosenEncoding(OptionStore::ForRun(), form_->BookName, kind);
    form_->OpenChosenBook(form_->BookPath);
}

void PlaceCommands::ReopenLastBookIfChosen()
{
    const OptionStore store = OptionStore::ForRun();
    // The option decides whether the last book is opened; when it is off, nothing happens.
    if (!store.Get(kReopenLastBook)) return;
    const std::vector<RecentBook> books = LoadRecentBooks(store);
    if (books.empty()) return;
    // The list's first entry is opened, but only if that file still exists.
    const QString path = GbkToFileName(books.front().path);
    if (QFileInfo(path).isFile()) form_->OpenChosenBook(path);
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
    // The path is made absolute before it is queued. With form_ as the timer's context, the call
    // is dropped if the form is destroyed first.
    QTimer::singleShot(0, form_, [form = form_, book] { form->OpenChosenBook(book); });
}

bool PlaceCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_) {
        // Drag enter and move are accepted only when the data holds at least one .txt file.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptsDrop(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            // The form handles its own drag events here, so they are marked handled either way.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (AcceptsDrop(drop->mimeData())) {
                drop->acceptProposedAction();
                // Only the first .txt file of a drop is opened.
                Drop(drop->mimeData());
            }
            return true;
        }
    } else if (watched == goToEdit && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        goToBar->hide();
        form_->redt1->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- The book changes ---

void PlaceCommands::BookChanging()
{
    // Progress is saved while the old text is still in place.
    RememberProgress();
    // From here until BookOpened, commands that read the text do nothing.
    bookReady_ = false;
    // The search works on the book's text, which is about to go.
    findBar->Stop();
    // The old chapter map and view cache belong to the old text.
    chapters_.reset();
    viewCacheKey_ = {nullptr, 0};
}

void PlaceCommands::BookOpened()
{
    bookReady_ = true;
    chapters_.reset();
    viewCacheKey_ = {nullptr, 0};
    // The book goes to the recent list when it is left (another book, the end of the run) or
    // at the next look at its progress, not at the opening: an opening alone writes nothing.
    recorded_ = false;
    // A visible find bar is handed the new book's text.
    if (findBar->isVisible()) {
        findBar->SetBook(form_->BookText, [this](std::size_t offset) { return ChapterTitleAt(offset); });
    }
    UpdateProgress();
}

void PlaceCommands::UpdateProgress()
{
    // Nothing is shown while a book is being replaced.
    if (!bookReady_) return;
    if (form_->ChapterCount() > 0) Chapters();  // where the chapter on show starts
    // When the view cannot be mapped into the book, the label is cleared rather than left showing
    // a stale percentage.
    if (form_->BookText.empty() || !ViewStart()) {
        progress->clear();
        return;
    }
    const std::size_t offset = ReadingOffset();
    progress->setText(ToQ(PercentText(PercentOf(offset, form_->BookText.size()))));
}

int PlaceCommands::CurrentPermille() const
{
    // For example, a top line at byte 123456 of a 500000-byte book gives 246.
    return Permille(ReadingOffset(), form_->BookText.size());
}

std::vector<RecentBook> PlaceCommands::RecentBooks() const
{
    std::vector<RecentBook> books = LoadRecentBooks(OptionStore::ForRun());
    // The book on show is the newest, whether it was written down yet or not.
    if (bookReady_ && !form_->BookPath.isEmpty() && !form_->BookText.empty())
        books = WithRecentBook(std::move(books), {FileNameToGbk(form_->BookPath), CurrentPermille()});
    // Returns the stored list, with the book on show placed first when one is ready.
    return books;
}

void PlaceCommands::RememberProgress()
{
    if (!bookReady_ || form_->BookPath.isEmpty() || form_->BookText.empty()) return;
    const int permille = CurrentPermille();
    // An unchanged permille is not written again. recorded_ is cleared in BookOpened, so the first
    // call for a new book always writes.
    if (recorded_ && permille == lastPermille_) return;
    try {
        const OptionStore store = OptionStore::ForRun();
        SaveRecentBooks(store, WithRecentBook(LoadRecentBooks(store), {FileNameToGbk(form_->BookPath), permille}));
        // The permille is remembered only after a save succeeds, so a failed write is tried again
        // on the next call.
        recorded_ = true;
        lastPermille_ = permille;
    } catch (...) {
        // A settings file that cannot be written: the list stays as it was, as the auto-save does.
    }
}

}  // namespace txt
