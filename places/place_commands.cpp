// Finding one's place, wired into the main window: the find bar, go to a percentage or a
// chapter, the progress always on show, and where the view is in the book. Its bookmarks and
// recent books are in bookmark_commands.cpp and recent_commands.cpp.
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
#include <QRegularExpression>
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

constexpr int kRememberMs = 30000;      // progress of the book on show goes to the recent list
constexpr int kProgressPollMs = 500;

}  // namespace

PlaceCommands::PlaceCommands(ReaderParts parts) : QObject(parts.window), parts_(parts)
{
    setObjectName(QStringLiteral("places"));
    BuildBars();
    BuildMenus();
    parts_.pages.Add("reopen", [](QWidget* parent) { return new ReopenPage(parent, OptionStore::ForRun()); });

    bookListener_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Loading) BookChanging();
        if (change == BookChange::Opened) BookOpened();
    });

    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(0);  // once per pass of the event loop, however many changes
    connect(progressTimer_, &QTimer::timeout, this, &PlaceCommands::UpdateProgress);
    const auto later = [this] { progressTimer_->start(); };
    connect(parts_.view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(parts_.view, &BookView::cursorPositionChanged, this, later);
    connect(parts_.chapterList, qOverload<int>(&QComboBox::currentIndexChanged), this, later);
    // A new text in the view (a chapter, the whole book) may leave both the caret and the scroll
    // bar where they were: a light look now and then keeps the percentage true.
    auto* poll = new QTimer(this);
    poll->setInterval(kProgressPollMs);
    connect(poll, &QTimer::timeout, this, later);
    poll->start();

    rememberTimer_ = new QTimer(this);
    rememberTimer_->setInterval(kRememberMs);
    connect(rememberTimer_, &QTimer::timeout, this, &PlaceCommands::RememberProgress);
    rememberTimer_->start();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PlaceCommands::RememberProgress);

    parts_.window->setAcceptDrops(true);
    parts_.window->installEventFilter(this);
    // Esc closes the find bar wherever in the window the focus is (the text after Enter or F3).
    qApp->installEventFilter(this);
}

void PlaceCommands::BuildBars()
{
    auto* layout = qobject_cast<QVBoxLayout*>(parts_.textFrame->layout());
    findBar = new FindBar(parts_.textFrame);
    findBar->SetOrigin([this] { return CaretOffset(); });
    connect(findBar, &FindBar::GoTo, this, [this](SearchHit hit) { GoToOffset(hit.offset, hit.length); });
    connect(findBar, &FindBar::Closed, this, [this] { parts_.view->setFocus(Qt::OtherFocusReason); });

    goToBar = new QWidget(parts_.textFrame);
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
        parts_.view->setFocus(Qt::OtherFocusReason);
    };
    connect(close, &QToolButton::clicked, this, closeBar);
    connect(goToEdit, &QLineEdit::returnPressed, this, [this, closeBar] {
        if (GoToText(goToEdit->text())) closeBar();
    });
    goToEdit->installEventFilter(this);  // Esc closes it

    layout->insertWidget(0, findBar);
    layout->insertWidget(1, goToBar);

    // How far through the book the first line on screen is: at the menu bar's right end, so the
    // status bar's panels and the frames' captions keep their texts and places.
    progress = new QLabel(parts_.window->menuBar());
    progress->setObjectName(QStringLiteral("progressPanel"));
    progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress->setMinimumWidth(progress->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 12);
    progress->setContentsMargins(0, 0, 6, 0);
    progress->setToolTip(QStringLiteral("阅读进度"));
    parts_.window->menuBar()->setCornerWidget(progress, Qt::TopRightCorner);
}

void PlaceCommands::BuildMenus()
{
    const auto item = [this](const char* name, const QString& caption, const QKeySequence& key,
                             void (PlaceCommands::*command)()) {
        auto* action = new QAction(caption, parts_.window);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, command);
        parts_.menus.Add("V1", action);
        return action;
    };
    item("Find1", QStringLiteral("查找(&I)..."), QKeySequence(Qt::CTRL | Qt::Key_F), &PlaceCommands::FindClick);
    item("GoTo1", QStringLiteral("转到(&G)..."), QKeySequence(Qt::CTRL | Qt::Key_G), &PlaceCommands::GoToClick);
    item("AddMark1", QStringLiteral("添加书签(&K)"), QKeySequence(Qt::CTRL | Qt::Key_D),
         &PlaceCommands::AddBookmarkClick);
    item("Marks1", QStringLiteral("书签列表(&L)..."), QKeySequence(Qt::CTRL | Qt::Key_B),
         &PlaceCommands::BookmarksClick);
    // F3 and Shift+F3 go through the hits wherever the focus is.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), parts_.window);
    connect(next, &QShortcut::activated, this, &PlaceCommands::FindNextClick);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), parts_.window);
    connect(previous, &QShortcut::activated, this, &PlaceCommands::FindPreviousClick);

    // 文件: the books one comes back to.
    recentMenu = new QMenu(QStringLiteral("最近阅读(&R)"), parts_.window);
    recentMenu->setObjectName(QStringLiteral("Recent1"));
    recentMenu->menuAction()->setObjectName(QStringLiteral("Recent1"));
    parts_.menus.AddSubmenu("File1", recentMenu);
    connect(recentMenu, &QMenu::aboutToShow, this, &PlaceCommands::FillRecentMenu);
    FillRecentMenu();

    encodingMenu = new QMenu(QStringLiteral("以其他编码重新打开(&E)"), parts_.window);
    encodingMenu->setObjectName(QStringLiteral("Reopen1"));
    encodingMenu->menuAction()->setObjectName(QStringLiteral("Reopen1"));
    parts_.menus.AddSubmenu("File1", encodingMenu);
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
        const TextEncoding::Kind kind = e.kind;
        connect(action, &QAction::triggered, this, [this, kind] { ReopenIn(kind); });
    }
    connect(encodingMenu, &QMenu::aboutToShow, this, &PlaceCommands::FillEncodingMenu);
    // A disabled submenu never shows: it is enabled when 文件 opens, and whenever a book is opened.
    if (QMenu* file = parts_.menus.Menu("File1"))
        connect(file, &QMenu::aboutToShow, this, &PlaceCommands::FillEncodingMenu);
    FillEncodingMenu();
}

// --- Where the view is in the book ---

const ChapterMap& PlaceCommands::Chapters()
{
    return parts_.book.Map();
}

std::optional<std::size_t> PlaceCommands::ViewStart() const
{
    return parts_.book.ShownStart();
}

std::size_t PlaceCommands::ReadingOffset() const
{
    const std::optional<std::size_t> start = ViewStart();
    if (!start) return 0;
    return *start + parts_.view->ByteOfPosition(parts_.view->TopPosition());
}

std::size_t PlaceCommands::CaretOffset() const
{
    const std::optional<std::size_t> start = ViewStart();
    if (!start) return 0;
    // The selection's start, as the reading place stores it.
    return *start + parts_.view->ByteOfPosition(parts_.view->textCursor().selectionStart());
}

QString PlaceCommands::ChapterTitleAt(std::size_t offset)
{
    if (parts_.book.ChapterCount() == 0) return {};
    const std::optional<int> k = Chapters().ChapterAt(offset);
    if (!k) return {};
    return ToQ(TrimBlanks(parts_.book.ChapterEntry(*k))).simplified();
}

void PlaceCommands::Select(int from, int to, bool toTop)
{
    BookView* view = parts_.view;
    BookView::Cursor cursor;
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    // The place's line at the top of the view when asked, or when it is not on screen.
    if (toTop || view->CursorRect(from).isEmpty()) view->verticalScrollBar()->setValue(from);
    view->ensureCursorVisible();
    view->setFocus(Qt::OtherFocusReason);
}

void PlaceCommands::GoToOffset(std::size_t offset, std::size_t length)
{
    OpenBook& book = parts_.book;
    const std::string_view text = book.BookText();
    if (text.empty()) return;
    offset = std::min(offset, text.size());
    length = std::min(length, text.size() - offset);
    BookView* view = parts_.view;
    std::optional<std::size_t> start;
    if (!book.ShowsWholeBook() && book.ChapterCount() > 0) {
        const std::optional<int> k = book.ChapterAt(offset);
        if (k) {
            const ChapterSpan& span = book.Map().Span(*k);
            if (!book.ShowsChapter() || book.ShownChapter() != *k || book.ShownStart() != span.begin)
                parts_.commands.GoToChapter(*k, true);
            // A place in the heading: the chapter's start (the caption shows the heading).
            if (offset < span.begin) {
                offset = span.begin;
                length = 0;
            }
            if (book.ShownStart() == span.begin) {
                start = span.begin;
                // A hit that runs on past the chapter's end: its part in this chapter, the mode
                // kept.
                const std::size_t shownEnd = span.begin + view->Bytes().size();
                if (offset > shownEnd) offset = shownEnd;
                length = std::min(length, shownEnd - offset);
            }
        }
    }
    if (!start) {
        // No chapter shows that part of the book: the whole book does, and the reader is told.
        if (!book.ShowsWholeBook()) {
            parts_.commands.ShowWholeBook();
            parts_.commands.Say(QStringLiteral("此处不在任何章节中，已切换到全文阅读模式"));
        }
        if (!book.ShowsWholeBook()) return;
        start = 0;
    }
    const int from = view->PositionOfByte(offset - *start);
    const int to = length ? view->PositionOfByte(offset - *start + length) : from;
    Select(from, to, length == 0);
    UpdateProgress();
}

bool PlaceCommands::GoToChapter(int number)
{
    if (number < 1 || number > parts_.book.ChapterCount()) return false;
    parts_.commands.GoToChapter(number - 1, true);
    parts_.view->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {
// Full-width digits, signs and letters as an input method types them, in their ASCII forms.
QString HalfWidth(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) c = QChar(c.unicode() - 0xFF01 + 0x21);
    return out.trimmed();
}
}  // namespace

bool PlaceCommands::GoToText(const QString& text)
{
    const QString t = HalfWidth(text);
    if (parts_.book.BookText().empty()) {
        goToStatus->setText(QStringLiteral("没有打开的书"));
        return false;
    }
    if (t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0xFF05))) {
        bool ok = false;
        const double percent = t.left(t.size() - 1).trimmed().toDouble(&ok);
        if (!ok || percent < 0 || percent > 100) {
            goToStatus->setText(QStringLiteral("百分比应在 0 到 100 之间"));
            return false;
        }
        GoToOffset(OffsetAtPercent(parts_.book.BookText(), percent));
        goToStatus->clear();
        return true;
    }
    // 第120回, 第一百二十回, 第10章: the chapter whose heading carries that number.
    static const QRegularExpression heading(
        QStringLiteral("^第\\s*([0-9〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]+)\\s*([章回节集卷部篇话])$"));
    if (const QRegularExpressionMatch m = heading.match(t); m.hasMatch()) {
        const long long n = ParseChapterNumber(m.captured(1).toStdU32String());
        const int k = EntryCarryingNumber(parts_.book.BookText(), parts_.book.Chapters(), n, m.captured(2).toStdU32String().front());
        if (k < 0) {
            goToStatus->setText(QStringLiteral("目录里没有%1").arg(t));
            return false;
        }
        GoToChapter(k + 1);
        goToStatus->clear();
        return true;
    }
    bool ok = false;
    const int number = t.toInt(&ok);
    if (!ok || !GoToChapter(number)) {
        goToStatus->setText(parts_.book.ChapterCount() == 0
                                ? QStringLiteral("本书没有章节，请输入百分比")
                                : QStringLiteral("章节号应在 1 到 %1 之间").arg(parts_.book.ChapterCount()));
        return false;
    }
    goToStatus->clear();
    return true;
}

// --- Commands ---

PlaceCommands::~PlaceCommands()
{
    RememberProgress();
    findBar->Stop();  // the search reads BookText, which goes with the window
}

void PlaceCommands::FindClick()
{
    if (!bookReady_) return;  // the book's text is being replaced
    goToBar->hide();
    if (findBar->isHidden() || findBar->Hits().empty())
        findBar->SetBook(parts_.book.BookText(), [this](std::size_t offset) { return ChapterTitleAt(offset); });
    findBar->Open();
}

void PlaceCommands::FindNextClick()
{
    if (findBar->Hits().empty()) {
        FindClick();
        return;
    }
    findBar->Next();
}

void PlaceCommands::FindPreviousClick()
{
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
    goToEdit->selectAll();
}

bool PlaceCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && findBar && findBar->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget &&
            widget->window() == parts_.window && !(goToBar->isVisible() && goToBar->isAncestorOf(widget))) {
            findBar->Close();
            return true;
        }
    }
    if (watched == parts_.window) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptsDrop(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (AcceptsDrop(drop->mimeData())) {
                drop->acceptProposedAction();
                Drop(drop->mimeData());
            }
            return true;
        }
    } else if (watched == goToEdit && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        goToBar->hide();
        parts_.view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- The book changes ---

QString PlaceCommands::BookPath() const
{
    return QFile::decodeName(QByteArray::fromStdString(parts_.book.Path()));
}

void PlaceCommands::BookChanging()
{
    if (bookmarkList) bookmarkList->close();
    RememberProgress();
    bookReady_ = false;
    // The search works on the book's text, which is about to go.
    findBar->Stop();
}

void PlaceCommands::BookOpened()
{
    bookReady_ = true;
    // The book goes to the recent list when it is left (another book, the end of the run) or
    // at the next look at its progress, not at the opening: an opening alone writes nothing.
    recorded_ = false;
    FillEncodingMenu();
    if (findBar->isVisible()) {
        findBar->SetBook(parts_.book.BookText(), [this](std::size_t offset) { return ChapterTitleAt(offset); });
    }
    UpdateProgress();
}

void PlaceCommands::UpdateProgress()
{
    if (!bookReady_) return;
    if (parts_.book.ChapterCount() > 0) Chapters();  // where the chapter on show starts
    if (parts_.book.BookText().empty() || !ViewStart()) {
        progress->clear();
        return;
    }
    const std::size_t offset = ReadingOffset();
    progress->setText(ToQ(PercentText(PercentOf(offset, parts_.book.BookText().size()))));
}

}  // namespace txt
