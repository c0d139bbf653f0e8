#include "reader/chapter_rules_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/menu_registry.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "platform/qtext.h"

namespace txt {

namespace {

constexpr int kPlaceRole = Qt::UserRole + 1;  // an entry's place in the book, for lists cut by places
constexpr int kPreviewHeadings = 5;
constexpr int kCheckDelayMs = 300;

QString RuleName(const ChapterRule& rule)
{
    return QString::fromUtf8(rule.name.data(), static_cast<qsizetype>(rule.name.size()));
}

QString ErrorText(const ChapterRuleError& e)
{
    const QString message = QString::fromUtf8(e.what());
    if (e.kind() == ChapterRuleError::Kind::Compile)
        return QStringLiteral("规则有误（第 %1 个字符处）：%2").arg(e.offset()).arg(message);
    return message;
}

}  // namespace

RuleChoice RuleChoiceFor(const OptionStore& store, std::string_view bookName)
{
    RuleChoice choice;
    const Text own = store.Raw(bookName, kBookRuleOption.key);
    if (own.empty()) {
        choice.id = std::string(kGlobalRuleChoices[store.Get(kDefaultRuleOption)]);
        return choice;
    }
    if (own == kAutoRuleId) {
        choice.id = std::string(kAutoRuleId);
    } else if (own == kCustomRuleId) {
        const Text pattern = store.Get(InSection(kBookPatternOption, bookName));
        if (!pattern.empty()) choice = {std::string(kCustomRuleId), GbkToUtf8(pattern)};
    } else if (const ChapterRule* rule = FindChapterRule(own)) {
        choice.id = std::string(rule->id);
    }
    return choice;
}

bool DeduplicateChapters(const OptionStore& store, std::string_view bookName)
{
    return store.Get(kDeduplicateOption) || (!bookName.empty() && store.Get(InSection(kBookDedupOption, bookName)));
}

void AddChapterEntry(QComboBox* list, const HeadingEntry& entry, bool byPlace)
{
    list->addItem(ToQ(entry.text), QByteArray(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    if (byPlace) list->setItemData(list->count() - 1, static_cast<qulonglong>(entry.begin), kPlaceRole);
}

bool ListCutsByPlace(const QComboBox* list)
{
    return list->count() > 0 && list->itemData(0, kPlaceRole).isValid();
}

ChapterList ChapterListOf(const QComboBox* list)
{
    ChapterList chapters;
    chapters.byPlace = ListCutsByPlace(list);
    for (int i = 0; i < list->count(); ++i) {
        HeadingEntry entry;
        entry.text = list->itemData(i).toByteArray().toStdString();
        if (chapters.byPlace) entry.begin = static_cast<std::size_t>(list->itemData(i, kPlaceRole).toULongLong());
        chapters.entries.push_back(std::move(entry));
    }
    return chapters;
}

std::optional<ChapterCut> CutChapterByPlace(const QComboBox* list, std::string_view book, int k)
{
    if (!ListCutsByPlace(list)) return std::nullopt;
    const int count = list->count();
    std::vector<HeadingEntry> entries(2);
    // Only chapter k's and k+1's places matter; the cut reads them as entries 0 and 1 of two.
    const auto entryAt = [&](int i) {
        HeadingEntry e;
        if (i < 0 || i >= count) return e;
        e.text = list->itemData(i).toByteArray().toStdString();
        e.begin = std::min<std::size_t>(list->itemData(i, kPlaceRole).toULongLong(), book.size());
        return e;
    };
    ChapterCut cut;
    if (k < 0 || k >= count) return cut;
    const HeadingEntry current = entryAt(k);
    const HeadingEntry next = entryAt(k + 1);
    const std::size_t from = k == 0 ? 0 : current.begin;
    const std::size_t to = k + 1 < count ? std::max(next.begin, from) : book.size();
    cut.currentHeading = current.text;
    cut.nextHeading = next.text;
    cut.chapterText = Text(book.substr(from, to - from));
    cut.captionHeading = current.text;
    return cut;
}

std::optional<RestoredChapter> RestoreChapterByPlace(const QComboBox* list, std::string_view book, int b)
{
    if (!ListCutsByPlace(list)) return std::nullopt;
    RestoredChapter restored;
    const int count = list->count();
    if (b >= 0 && b < count) {
        ChapterCut cut = *CutChapterByPlace(list, book, b);
        restored = {std::move(cut.currentHeading), std::move(cut.nextHeading), std::move(cut.chapterText)};
    } else if (b < 0) {
        const std::size_t first = std::min<std::size_t>(list->itemData(0, kPlaceRole).toULongLong(), book.size());
        restored.nextHeading = list->itemData(0).toByteArray().toStdString();
        restored.restoredText = Text(book.substr(0, first));
    } else {
        restored.restoredText = Text(book);
    }
    return restored;
}

void UpdateEmptyListHint(QComboBox* list, bool bookOpen)
{
    const bool empty = bookOpen && list->count() == 0;
    list->setPlaceholderText(empty ? QStringLiteral("未找到章节：可在 查看 → 目录规则 中换一种规则") : QString());
    list->setToolTip(empty
                         ? QStringLiteral("这本书按当前的目录规则找不到章节。\n查看 → 目录规则：选“自动”或另一种规则，"
                                          "或用“自定义…”写出章节标题的样子。")
                         : QString());
}

ChapterList ScanForOpening(std::string_view book, const RuleChoice& choice, bool deduplicate)
{
    try {
        return ScanWithChoice(book, choice, deduplicate);
    } catch (const ChapterRuleError&) {
        return ScanWithRule(book, ChapterRules()[0], deduplicate);
    }
}

// --- The dialog for one's own pattern ---

CustomRuleDialog::CustomRuleDialog(QWidget* parent, std::string_view book, const QString& pattern)
    : QDialog(parent), book_(book)
{
    setObjectName(QStringLiteral("CustomRuleDialog"));
    setWindowTitle(QStringLiteral("自定义目录规则"));
    auto* layout = new QVBoxLayout(this);
    auto* hint =
        new QLabel(QStringLiteral("章节标题所在行的样子（PCRE2 正则表达式，每行单独匹配，^ 和 $ 为行首行尾）：\n"
                                  "例如 ^第.{1,9}[章回节] 或 ^◎.+"),
                   this);
    layout->addWidget(hint);
    edit_ = new QLineEdit(pattern, this);
    edit_->setObjectName(QStringLiteral("pattern"));
    edit_->setMinimumWidth(420);
    layout->addWidget(edit_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * (kPreviewHeadings + 2));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        CheckNow();
        if (CanKeep()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(kCheckDelayMs);
    connect(delay_, &QTimer::timeout, this, &CustomRuleDialog::CheckNow);
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        ok_->setEnabled(false);
        delay_->start();
    });
    CheckNow();
}

QString CustomRuleDialog::Pattern() const
{
    return edit_->text();
}

void CustomRuleDialog::SetPattern(const QString& pattern)
{
    edit_->setText(pattern);
}

QString CustomRuleDialog::Status() const
{
    return status_->text();
}

bool CustomRuleDialog::CanKeep() const
{
    return ok_->isEnabled();
}

void CustomRuleDialog::CheckNow()
{
    delay_->stop();
    const std::string pattern = edit_->text().toStdString();
    try {
        if (book_.empty()) {
            CheckPattern(pattern);
            status_->setText(QStringLiteral("规则可以使用（没有打开的书，无法预览章节）。"));
        } else {
            const ChapterList list = ScanWithPattern(book_, pattern, false);
            QString text = QStringLiteral("找到 %1 个章节标题").arg(list.entries.size());
            if (list.entries.empty())
                text += QStringLiteral("。");
            else
                text += QStringLiteral("，前几个是：");
            for (std::size_t i = 0; i < list.entries.size() && i < std::size_t{kPreviewHeadings}; ++i)
                text += QStringLiteral("\n  ") + ToQ(list.entries[i].text);
            status_->setText(text);
        }
        ok_->setEnabled(!edit_->text().isEmpty());
    } catch (const ChapterRuleError& e) {
        status_->setText(ErrorText(e));
        ok_->setEnabled(false);
    }
}

// --- The menu ---

ChapterRulesMenu::ChapterRulesMenu(ReaderParts parts) : QObject(parts.window), parts_(parts)
{
    menu_ = new QMenu(QStringLiteral("目录规则(&M)"), parts_.window);
    menu_->setObjectName(QStringLiteral("ChapterRules1"));
    menu_->menuAction()->setObjectName(QStringLiteral("ChapterRules1"));
    parts_.menus.AddSubmenu("V1", menu_);
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    const auto add = [&](const QString& caption, const QString& name, const std::string& id) {
        QAction* action = menu_->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setData(QString::fromStdString(id));
        group_->addAction(action);
        return action;
    };
    const auto rules = ChapterRules();
    connect(add(RuleName(rules[0]), QStringLiteral("RuleDefault"), std::string(kDefaultRuleId)), &QAction::triggered,
            this, [this] {
                Choose({std::string(kDefaultRuleId), {}});
            });
    connect(add(QStringLiteral("自动"), QStringLiteral("RuleAuto"), std::string(kAutoRuleId)), &QAction::triggered,
            this, [this] {
                Choose({std::string(kAutoRuleId), {}});
            });
    menu_->addSeparator();
    for (std::size_t i = 1; i < rules.size(); ++i) {
        const std::string id(rules[i].id);
        connect(add(RuleName(rules[i]), QStringLiteral("Rule_") + QString::fromStdString(id), id), &QAction::triggered,
                this, [this, id] {
                    Choose({id, {}});
                });
    }
    menu_->addSeparator();
    connect(add(QStringLiteral("自定义(&C)…"), QStringLiteral("RuleCustom"), std::string(kCustomRuleId)),
            &QAction::triggered, this, [this] { CustomClick(); });
    connect(menu_, &QMenu::aboutToShow, this, &ChapterRulesMenu::Refresh);
}

void ChapterRulesMenu::Refresh()
{
    // A rule is chosen for the open book: with none open there is nothing to choose for.
    for (QAction* action : group_->actions()) action->setEnabled(!parts_.book.BookText().empty());
    const RuleChoice choice = RuleChoiceFor(OptionStore::ForRun(), parts_.book.BookName());
    for (QAction* action : group_->actions()) action->setChecked(action->data().toString().toStdString() == choice.id);
}

bool ChapterRulesMenu::Choose(const RuleChoice& choice)
{
    if (parts_.book.BookText().empty() || !Apply(choice)) {
        Refresh();
        return false;
    }
    // Only a choice that worked is kept, in the book's own section.
    try {
        const OptionStore store = OptionStore::ForRun();
        store.Set(InSection(kBookRuleOption, parts_.book.BookName()), choice.id);
        if (choice.id == kCustomRuleId)
            store.Set(InSection(kBookPatternOption, parts_.book.BookName()), Utf8ToGb18030(choice.pattern));
    } catch (const Error&) {
        // A folder that cannot be written: the rule applies to this opening only.
    }
    Refresh();
    return true;
}

void ChapterRulesMenu::CustomClick()
{
    const RuleChoice current = RuleChoiceFor(OptionStore::ForRun(), parts_.book.BookName());
    CustomRuleDialog dialog(parts_.window, parts_.book.BookText(), QString::fromStdString(current.pattern));
    if (dialog.exec() != QDialog::Accepted) {
        Refresh();
        return;
    }
    Choose({std::string(kCustomRuleId), dialog.Pattern().toStdString()});
}

void ChapterRulesMenu::Reapply()
{
    if (!parts_.book.BookText().empty()) Apply(RuleChoiceFor(OptionStore::ForRun(), parts_.book.BookName()));
}

bool ChapterRulesMenu::Apply(const RuleChoice& choice)
{
    if (busy_) return false;
    busy_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{busy_};
    OpenBook& book = parts_.book;
    BookView* view = parts_.view;
    QComboBox* list = parts_.chapterList;

    // The reading place: a byte offset of the book, from the caret in the text on show.
    const bool fullText = book.ShowsWholeBook();
    const std::size_t oldCount = book.Chapters().entries.size();
    const std::size_t place =
        book.PlaceOfShownByte(view->ByteOfPosition(view->textCursor().position())).value_or(0);

    ChapterList chapters;
    // The scan lets messages other than the user's run (timers, the hot keys); none of them
    // replaces the book.
    try {
        chapters = ScanWithChoice(book.BookText(), choice, DeduplicateChapters(OptionStore::ForRun(), book.BookName()), [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        });
    } catch (const ChapterRuleError& e) {
        Dialogs::Message(parts_.window, ErrorText(e) + QStringLiteral("\n章节列表保持原样。"), QStringLiteral("目录规则"),
                         MessageIcon::Warning);
        return false;
    }

    list->clear();
    for (const HeadingEntry& entry : chapters.entries) AddChapterEntry(list, entry, chapters.byPlace);
    const int count = list->count();
    list->setEnabled(count > 0);
    UpdateEmptyListHint(list, true);
    const int holder = count > 0 ? ChapterHolding(book.BookText(), chapters, place) : -1;
    book.SetChapters(std::move(chapters));
    list->setCurrentIndex(holder);
    // Full-text mode the user chose stays; a book shown whole for want of chapters now shows the
    // chapter that holds the place, as an opening would.
    const bool keepFullText = fullText && oldCount >= 2;
    if (keepFullText || count < 2) {
        if (!fullText) parts_.commands.ShowWholeBook();
        BookView::Cursor cursor;
        cursor.setPosition(view->PositionOfByte(place));
        view->setTextCursor(cursor);
        view->ensureCursorVisible();
        return true;
    }
    parts_.commands.GoToChapter(holder, false);
    const std::size_t start = book.ShownStart().value_or(0);
    BookView::Cursor cursor;
    cursor.setPosition(view->PositionOfByte(place > start ? place - start : 0));
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    parts_.commands.StorePlace();  // the stored place names the chapter that now holds it
    return true;
}

// --- The settings page ---

namespace {
class ChapterRulesSettingsPage : public SettingsPage {
public:
    ChapterRulesSettingsPage(QWidget* parent, ChapterRulesMenu* menu) : SettingsPage(parent), menu_(menu)
    {
        setObjectName(QStringLiteral("ChapterRulesPage"));
        auto* layout = new QFormLayout(this);
        rule_ = new QComboBox(this);
        rule_->setObjectName(QStringLiteral("defaultRule"));
        for (std::string_view id : kGlobalRuleChoices) {
            const ChapterRule* rule = FindChapterRule(id);
            rule_->addItem(rule ? RuleName(*rule) : QStringLiteral("自动"));
        }
        layout->addRow(QStringLiteral("没有单独选择规则的书使用："), rule_);
        dedup_ = new QCheckBox(QStringLiteral("每章只列一次（去掉书前的目录和紧挨着的重复标题）"), this);
        dedup_->setObjectName(QStringLiteral("dedup"));
        layout->addRow(dedup_);
        advice_ = new QCheckBox(QStringLiteral("打开书时，若其他规则分章更好，在正文上方提示"), this);
        advice_->setObjectName(QStringLiteral("ruleAdvice"));
        layout->addRow(advice_);
        auto* note = new QLabel(QStringLiteral("单独一本书的规则在 查看 → 目录规则 中选择。"), this);
        note->setWordWrap(true);
        layout->addRow(note);
        connect(rule_, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsPage::Changed);
        connect(dedup_, &QCheckBox::toggled, this, &SettingsPage::Changed);
        connect(advice_, &QCheckBox::toggled, this, &SettingsPage::Changed);
    }
    QString Title() const override { return QStringLiteral("目录"); }
    void Load() override
    {
        const OptionStore store = OptionStore::ForRun();
        rule_->setCurrentIndex(static_cast<int>(store.Get(kDefaultRuleOption)));
        dedup_->setChecked(store.Get(kDeduplicateOption));
        advice_->setChecked(store.Get(kRuleAdviceOption));
    }
    void Save() override
    {
        const OptionStore store = OptionStore::ForRun();
        const bool changed = store.Get(kDefaultRuleOption) != static_cast<std::size_t>(rule_->currentIndex()) ||
                             store.Get(kDeduplicateOption) != dedup_->isChecked();
        store.Set(kDefaultRuleOption, static_cast<std::size_t>(rule_->currentIndex()));
        store.Set(kDeduplicateOption, dedup_->isChecked());
        store.Set(kRuleAdviceOption, advice_->isChecked());
        if (changed && menu_) menu_->Reapply();
    }

private:
    ChapterRulesMenu* menu_;
    QComboBox* rule_ = nullptr;
    QCheckBox* dedup_ = nullptr;
    QCheckBox* advice_ = nullptr;
};
}  // namespace

SettingsPageFactory ChapterRulesPage(ChapterRulesMenu* menu)
{
    return [menu](QWidget* parent) { return new ChapterRulesSettingsPage(parent, menu); };
}

}  // namespace txt
