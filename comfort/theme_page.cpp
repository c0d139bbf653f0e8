#include "comfort/theme_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "platform/dialogs.h"
#include "settings/appearance_widgets.h"
#include "comfort/theme.h"

namespace txt {

ThemePage::ThemePage(QWidget* parent, ReaderParts parts) : SettingsPage(parent), parts_(parts)
{
    setObjectName(QStringLiteral("ThemePage"));
    theme_ = new QComboBox(this);
    theme_->setObjectName(QStringLiteral("theme"));
    // In the order of kThemeNames.
    theme_->addItems({QStringLiteral("跟随系统"), QStringLiteral("日间"), QStringLiteral("夜间"),
                      QStringLiteral("护眼（羊皮纸）"), QStringLiteral("自定义")});
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(120);
        return b;
    };
    background_ = button("background");
    text_ = button("text");
    selection_ = button("selection");
    auto* layout = new QFormLayout(this);
    layout->setObjectName(QStringLiteral("themeLayout"));
    layout->addRow(QStringLiteral("主题："), theme_);
    layout->addRow(QStringLiteral("背景颜色："), background_);
    layout->addRow(QStringLiteral("文字颜色："), text_);
    layout->addRow(QStringLiteral("选中颜色："), selection_);

    connect(theme_, &QComboBox::currentIndexChanged, this, [this] {
        ShowColors();
        emit Changed();
    });
    connect(background_, &QPushButton::clicked, this, [this] { Choose(custom_.background); });
    connect(text_, &QPushButton::clicked, this, [this] { Choose(custom_.text); });
    connect(selection_, &QPushButton::clicked, this, [this] { Choose(custom_.selection); });
}

ThemeKind ThemePage::Kind() const
{
    return static_cast<ThemeKind>(std::max(theme_->currentIndex(), 0));
}

ThemeColors ThemePage::Colors() const
{
    if (Kind() != ThemeKind::Custom) return PresetColors(Kind());
    ThemeColors colors = custom_;
    colors.dark = IsDarkColor(colors.background);
    return colors;
}

void ThemePage::ShowColors()
{
    const bool custom = Kind() == ThemeKind::Custom;
    const ThemeColors colors = Colors();
    const auto show = [&](QPushButton* b, std::int32_t value) {
        const QColor color = ColorFromValue(value);
        b->setEnabled(custom);
        b->setText(color.name());
        QPalette palette = b->palette();
        palette.setColor(QPalette::Button, color);
        palette.setColor(QPalette::ButtonText, IsDarkColor(value) ? Qt::white : Qt::black);
        b->setPalette(palette);
    };
    show(background_, colors.background);
    show(text_, colors.text);
    show(selection_, colors.selection);
    auto* layout = static_cast<QFormLayout*>(this->layout());
    if (!layout) return;
    for (QPushButton* b : {background_, text_, selection_}) layout->setRowVisible(b, Kind() != ThemeKind::System);
}

void ThemePage::Choose(std::int32_t& value)
{
    const std::optional<QColor> chosen = Dialogs::ChooseColor(this, ColorFromValue(value));
    if (!chosen) return;
    value = ValueFromColor(*chosen);
    ShowColors();
    emit Changed();
}

void ThemePage::Load()
{
    const OptionStore store = OptionStore::ForRun();
    custom_ = ReadThemeColors(store, ThemeKind::Custom);
    const QSignalBlocker blocker(theme_);
    theme_->setCurrentIndex(static_cast<int>(store.Get(kTheme)));
    ShowColors();
}

void ThemePage::Save()
{
    ApplyTheme(parts_, Kind(), Colors());
    StoreTheme(parts_, Kind(), Colors());
}

void ThemePage::Preview()
{
    ApplyTheme(parts_, Kind(), Colors());
}

void ThemePage::Revert()
{
    const auto stored = static_cast<ThemeKind>(OptionStore::ForRun().Get(kTheme));
    if (stored == ThemeKind::System)
        ApplyTheme(parts_, ThemeKind::System, {});
    else
        ApplyStoredTheme(parts_);
}

}  // namespace txt
