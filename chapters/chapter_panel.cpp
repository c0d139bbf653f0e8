#include "chapters/chapter_panel.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/menu_registry.h"
#include "reader/chapter_rules.h"
#include "settings/option_table.h"

namespace txt {

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kRefillDelayMs = 60;
const QString kNumerals =
    QStringLiteral("0123456789０１２３４５６７８９〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟");

long long NumberOf(const QString& digits)
{
    std::u32string numeral;
    for (const char32_t c : digits.toStdU32String()) numeral.push_back(c);
    return ParseChapterNumber(numeral);
}

// The number a title carries near its start: 第十二章, 12、, 【第三章】.
long long HeadingNumberOf(const QString& title)
{
    int i = 0;
    while (i < title.size() && i < 4 && !kNumerals.contains(title[i])) ++i;
    int end = i;
    while (end < title.size() && kNumerals.contains(title[end])) ++end;
    return end > i ? NumberOf(title.mid(i, end - i)) : -1;
}

}  // namespace

bool IsVolumeHeading(const QString& title)
{
    // Most titles are passed over at their first character, before the pattern.
    const QString t = title.trimmed();
    if (t.isEmpty() || (t[0] != QChar(0x7B2C) && t[0] != QChar(0x5377))) return false;  // 第, 卷
    static const QRegularExpression volume(
        QStringLiteral("^\\s*(?:第\\s*[%1]+\\s*[卷部篇集]|卷\\s*[%1]+)(?![章回节])").arg(kNumerals));
    return volume.match(t).hasMatch();
}

long long FilterNumber(const QString& filter)
{
    const QString f = filter.trimmed();
    if (f.isEmpty()) return -1;
    for (const QChar c : f)
        if (!kNumerals.contains(c)) return -1;
    return NumberOf(f);
}

bool MatchesChapterFilter(const QString& title, long long headingNumber, const QString& filter, long long filterNumber)
{
    if (filter.isEmpty()) return true;
    if (filterNumber >= 0 && headingNumber == filterNumber) return true;
    return title.contains(filter, Qt::CaseInsensitive);
}

ChapterPanel::ChapterPanel(ReaderParts parts, OptionStore store)
    : QDockWidget(QStringLiteral("目录"), parts.window), parts_(parts), store_(std::move(store))
{
    setObjectName(QStringLiteral("chapterPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    filter_ = new QLineEdit(body);
    filter_->setObjectName(QStringLiteral("chapterFilter"));
    filter_->setPlaceholderText(QStringLiteral("查找章节：标题或序号"));
    filter_->setClearButtonEnabled(true);
    tree_ = new QTreeWidget(body);
    tree_->setObjectName(QStringLiteral("chapterTree"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setUniformRowHeights(true);
    tree_->setRootIsDecorated(true);
    tree_->setExpandsOnDoubleClick(false);
    layout->addWidget(filter_);
    layout->addWidget(tree_, 1);
    setWidget(body);
    parts_.window->addDockWidget(Qt::LeftDockWidgetArea, this);
    resize(220, height());

    toggle_ = toggleViewAction();
    toggle_->setObjectName(QStringLiteral("ChapterPanel1"));
    toggle_->setText(QStringLiteral("目录面板(&T)"));
    toggle_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    toggle_->setShortcutContext(Qt::WindowShortcut);
    parts_.menus.Add("V1", toggle_);
    parts_.window->addAction(toggle_);

    auto* refill = new QTimer(this);
    refill->setSingleShot(true);
    refill->setInterval(kRefillDelayMs);
    connect(refill, &QTimer::timeout, this, &ChapterPanel::Refill);
    // The list changes entry by entry while a book opens, and all at once with a rule or a script.
    const auto later = [this, refill] {
        refillPending_ = true;
        if (isVisible()) refill->start();
    };
    QAbstractItemModel* model = parts_.chapterList->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(toggle_, &QAction::toggled, this, [this](bool shown) {
        store_.Set(kChapterPanelShown, shown);
        // Once it is shown (the toggle changes first).
        if (shown) QTimer::singleShot(0, this, [this] { refillPending_ ? Refill() : MarkCurrent(); });
    });
    connect(filter_, &QLineEdit::textChanged, this, &ChapterPanel::ApplyFilter);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) { Activate(item); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { Activate(item); });
    filter_->installEventFilter(this);
    // The window lays its text out for the room the panel leaves it.
    if (QWidget* central = parts_.window->centralWidget()) central->installEventFilter(this);
    listener_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Shown) MarkCurrent();
        if (change == BookChange::Opened && isVisible()) Refill();
    });
    refillPending_ = true;
    // As the user left it; the toggle shows the same before the window is first shown.
    const bool shown = store_.Get(kChapterPanelShown);
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(shown);
    setVisible(shown);
}

ChapterPanel::~ChapterPanel() = default;

void ChapterPanel::Refill()
{
    refillPending_ = false;
    const QComboBox* list = parts_.chapterList;
    const int count = list->count();
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    items_.assign(static_cast<std::size_t>(count), nullptr);
    numbers_.assign(static_cast<std::size_t>(count), -1);
    marked_ = -1;
    QList<QTreeWidgetItem*> top;
    QTreeWidgetItem* volume = nullptr;
    for (int k = 0; k < count; ++k) {
        // As the list shows it, on one line (a heading may take in the line after it).
        QString title = list->itemText(k);
        title.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        title = title.trimmed();
        auto* item = new QTreeWidgetItem(QStringList{title});
        item->setData(0, kIndexRole, k);
        items_[static_cast<std::size_t>(k)] = item;
        numbers_[static_cast<std::size_t>(k)] = HeadingNumberOf(title);
        if (IsVolumeHeading(title)) {
            volume = item;
            top.push_back(item);
        } else if (volume) {
            volume->addChild(item);
        } else {
            top.push_back(item);
        }
    }
    tree_->addTopLevelItems(top);
    tree_->expandAll();
    tree_->setUpdatesEnabled(true);
    if (!filter_->text().isEmpty()) ApplyFilter(filter_->text());
    MarkCurrent();
}

void ChapterPanel::ApplyFilter(const QString& filter)
{
    const QString f = filter.trimmed();
    const long long number = FilterNumber(f);
    tree_->setUpdatesEnabled(false);
    for (int t = 0; t < tree_->topLevelItemCount(); ++t) {
        QTreeWidgetItem* top = tree_->topLevelItem(t);
        bool any = false;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            const int k = IndexOf(child);
            const bool match = MatchesChapterFilter(child->text(0), numbers_[static_cast<std::size_t>(k)], f, number);
            if (child->isHidden() == match) child->setHidden(!match);
            any = any || match;
        }
        const int k = IndexOf(top);
        const bool match = MatchesChapterFilter(top->text(0), numbers_[static_cast<std::size_t>(k)], f, number);
        if (top->isHidden() == (match || any)) top->setHidden(!(match || any));
        if (any && !f.isEmpty() && !top->isExpanded()) top->setExpanded(true);
    }
    tree_->setUpdatesEnabled(true);
}

int ChapterPanel::IndexOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kIndexRole).toInt() : -1;
}

QTreeWidgetItem* ChapterPanel::ItemOf(int k) const
{
    return k >= 0 && k < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(k)] : nullptr;
}

int ChapterPanel::VisibleChapters() const
{
    int visible = 0;
    for (const QTreeWidgetItem* item : items_) {
        if (item->isHidden()) continue;
        if (item->parent() && item->parent()->isHidden()) continue;
        ++visible;
    }
    return visible;
}

void ChapterPanel::MarkCurrent()
{
    if (refillPending_) return;
    const int k = parts_.book.ShowsChapter() ? parts_.book.ShownChapter() : -1;
    if (QTreeWidgetItem* old = ItemOf(marked_)) {
        QFont font = old->font(0);
        font.setBold(false);
        old->setFont(0, font);
    }
    marked_ = k;
    QTreeWidgetItem* item = ItemOf(k);
    if (!item) return;
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    if (item->parent() && !item->parent()->isExpanded()) item->parent()->setExpanded(true);
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

void ChapterPanel::Activate(QTreeWidgetItem* item)
{
    const int k = IndexOf(item);
    if (k < 0 || k >= parts_.chapterList->count()) return;
    parts_.commands.GoToChapter(k, true);
}

void ChapterPanel::SetShown(bool shown)
{
    toggle_->setChecked(shown);
}

bool ChapterPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parts_.window->centralWidget() && event->type() == QEvent::Resize) {
        parts_.commands.Relayout();
        return false;
    }
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter shows the first chapter the filter leaves; Down goes into the list.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down) {
            const QString f = filter_->text().trimmed();
            const long long number = FilterNumber(f);
            for (const QTreeWidgetItem* item : items_) {
                if (item->isHidden() || (item->parent() && item->parent()->isHidden())) continue;
                // A volume shown for its chapters' sake is passed over.
                if (!MatchesChapterFilter(item->text(0), numbers_[static_cast<std::size_t>(IndexOf(item))], f, number))
                    continue;
                if (key->key() == Qt::Key_Down) {
                    tree_->setCurrentItem(const_cast<QTreeWidgetItem*>(item));
                    tree_->setFocus(Qt::OtherFocusReason);
                } else {
                    Activate(const_cast<QTreeWidgetItem*>(item));
                }
                return true;
            }
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace txt
