#include "reader/script_choice.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>

#include <fstream>

#include "reader/book_view.h"
#include "reader/open_book.h"
#include "platform/menu_registry.h"
#include "platform/dialogs.h"
#include "platform/qtext.h"
#include "reader/script_settings.h"
#include "settings/settings_dialog.h"

namespace txt {

namespace {

struct Item {
    Script script;
    const char* name;     // object name of the menu item
    const char* caption;  // as the menu and the settings page show it
};
constexpr Item kItems[] = {
    {Script::Original, "ScriptOriginal", "原文"}, {Script::Simplified, "ScriptT2s", "简体"},
    {Script::Traditional, "ScriptS2t", "繁體"},   {Script::Taiwan, "ScriptS2tw", "台灣正體"},
    {Script::HongKong, "ScriptS2hk", "香港繁體"},  {Script::TaiwanPhrases, "ScriptS2twp", "台灣正體（含詞彙）"},
};

QString ToQ16(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string FromQ16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// The view's paragraphs in another script.
class ScriptTransform : public DisplayTransform {
public:
    explicit ScriptTransform(std::shared_ptr<const ScriptConverter> converter) : converter_(std::move(converter)) {}
    QString Display(const QString& text, PositionMap& map) const override
    {
        ConvertedText converted = converter_->Convert(FromQ16(text));
        map = std::move(converted.map);
        return ToQ16(converted.text);
    }

private:
    std::shared_ptr<const ScriptConverter> converter_;
};

// The settings page: the script of books without a choice of their own.
class ScriptPage : public SettingsPage {
public:
    ScriptPage(QWidget* parent, OptionStore store, const ScriptChoice* choice)
        : SettingsPage(parent), store_(std::move(store))
    {
        setObjectName(QStringLiteral("ScriptPage"));
        box_ = new QComboBox(this);
        box_->setObjectName(QStringLiteral("defaultScript"));
        for (const Item& item : kItems) {
            box_->addItem(QString::fromUtf8(item.caption), static_cast<int>(item.script));
            const QString reason = choice ? choice->Unavailable(item.script) : QString();
            if (!reason.isEmpty()) box_->setItemData(box_->count() - 1, reason, Qt::ToolTipRole);
        }
        auto* layout = new QFormLayout(this);
        layout->addRow(QStringLiteral("未选择过的书："), box_);
        auto* note = new QLabel(QStringLiteral("每本书在“查看 → 繁简”中的选择会被记住，优先于这里的默认值。"), this);
        note->setWordWrap(true);
        layout->addRow(note);
        connect(box_, &QComboBox::currentIndexChanged, this, &SettingsPage::Changed);
    }
    QString Title() const override { return QStringLiteral("繁简"); }
    void Load() override
    {
        const int index = box_->findData(static_cast<int>(DefaultScript(store_)));
        box_->setCurrentIndex(index < 0 ? 0 : index);
    }
    void Save() override { SetDefaultScript(store_, static_cast<Script>(box_->currentData().toInt())); }

private:
    OptionStore store_;
    QComboBox* box_ = nullptr;
};

}  // namespace

ScriptChoice::ScriptChoice(ReaderParts parts, OptionStore store, std::string dataFolder)
    : QObject(parts.window), parts_(parts), store_(std::move(store)), dataFolder_(std::move(dataFolder))
{
    setObjectName(QStringLiteral("ScriptChoice"));
    menu_ = new QMenu(QStringLiteral("繁简(&J)"), parts_.window);
    menu_->setObjectName(QStringLiteral("Script1"));
    menu_->menuAction()->setObjectName(QStringLiteral("Script1"));
    parts_.menus.AddSubmenu("V1", menu_);
    menu_->setToolTipsVisible(true);
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    for (const Item& item : kItems) {
        QAction* action = menu_->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setCheckable(true);
        action->setChecked(item.script == Script::Original);
        group_->addAction(action);
        const Script script = item.script;
        connect(action, &QAction::triggered, this, [this, script] { Choose(script); });
        actions_[script] = action;
    }
    // Whether the data is there is looked at when the menu opens, not at start-up.
    connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    parts_.pages.Add("scripts", [store = store_, this](QWidget* parent) { return new ScriptPage(parent, store, this); });
}

QAction* ScriptChoice::Action(Script script) const
{
    const auto it = actions_.find(script);
    return it == actions_.end() ? nullptr : it->second;
}

QString ScriptChoice::Unavailable(Script script) const
{
    if (script == Script::Original) return {};
    if (const auto it = failed_.find(script); it != failed_.end()) return it->second;
    if (loaded_.count(script)) return {};
    // A quick look: the configuration file readable. Its dictionaries are read on first use.
    const std::string folder = dataFolder_.empty() ? ScriptConverter::DefaultDataFolder() : dataFolder_;
    const std::string path = folder + "/" + std::string(ScriptName(script)) + ".json";
    if (std::ifstream(path).good()) return {};
    return QStringLiteral("繁简转换的数据文件缺失或无法读取：%1").arg(QString::fromStdString(path));
}

void ScriptChoice::UpdateMenu()
{
    for (const auto& [script, action] : actions_) {
        const QString reason = Unavailable(script);
        action->setEnabled(reason.isEmpty());
        action->setToolTip(reason.isEmpty() ? action->text() : reason);
        action->setStatusTip(reason);
    }
    if (QAction* action = Action(current_)) action->setChecked(true);
}

std::shared_ptr<const ScriptConverter> ScriptChoice::Converter(Script script)
{
    if (const auto it = loaded_.find(script); it != loaded_.end()) return it->second;
    try {
        auto converter = ScriptConverter::Load(script, dataFolder_);
        loaded_[script] = converter;
        return converter;
    } catch (const ScriptDataError& e) {
        failed_[script] = QStringLiteral("繁简转换的数据文件缺失或无法读取：%1").arg(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

bool ScriptChoice::Apply(Script script)
{
    std::shared_ptr<const ScriptConverter> converter;
    bool ok = true;
    if (script != Script::Original) {
        converter = Converter(script);
        if (!converter) {
            ok = false;
            script = Script::Original;
        }
    }
    current_ = script;
    converter_ = converter;
    parts_.view->SetDisplayStage(DisplayStage::Script, converter ? std::make_shared<ScriptTransform>(converter) : nullptr);
    RefreshTitles();
    UpdateMenu();
    emit Changed();
    return ok;
}

void ScriptChoice::BookOpened()
{
    bookOpen_ = true;
    const Script wanted = BookScript(store_, parts_.book.BookName());
    if (!Apply(wanted)) {
        // The book reads as it is; the menu says why.
        if (QAction* action = Action(wanted)) action->setEnabled(false);
    }
}

void ScriptChoice::Choose(Script script)
{
    if (!Apply(script)) {
        Dialogs::Message(parts_.window, failed_[script], QStringLiteral("繁简"), MessageIcon::Warning);
        return;
    }
    if (!bookOpen_) return;
    try {
        SetBookScript(store_, parts_.book.BookName(), script);
    } catch (...) {
        // A settings file that cannot be written: the choice holds for this run.
    }
}

QString ScriptChoice::Shown(const QString& text) const
{
    if (!converter_) return text;
    return ToQ16(converter_->ConvertText(FromQ16(text)));
}

namespace {
const QString& ChapterPrefix()
{
    static const QString prefix = QStringLiteral("当前章节：");
    return prefix;
}
}  // namespace

void ScriptChoice::ChapterShown()
{
    // The caption is "当前章节：" and the heading, as the book holds it; only the heading is shown
    // converted, and kept as it was for the next switch.
    const QString title = parts_.textFrame->title();
    heading_ =
        title.startsWith(ChapterPrefix()) ? std::optional<QString>(title.mid(ChapterPrefix().size())) : std::nullopt;
    if (heading_ && converter_) parts_.textFrame->setTitle(ChapterPrefix() + Shown(*heading_));
}

void ScriptChoice::RefreshTitles()
{
    QComboBox* list = parts_.chapterList;
    for (int i = 0; i < list->count(); ++i) list->setItemText(i, Shown(ToQ(parts_.book.ChapterEntry(i))));
    if (heading_ && parts_.textFrame->title().startsWith(ChapterPrefix()))
        parts_.textFrame->setTitle(ChapterPrefix() + Shown(*heading_));
    if (!bookOpen_) return;
    parts_.commands.ShowBookName(Shown(ToQ(parts_.book.BookName())));
}

}  // namespace txt
