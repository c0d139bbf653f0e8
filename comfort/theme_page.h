// The settings dialog's 主题 page: a preset (day, night, sepia) or the user's own colours,
// previewed on the window as they change.
#pragma once

#include "reader/reader_parts.h"
#include "comfort/reading_options.h"
#include "settings/settings_dialog.h"

class QComboBox;
class QPushButton;

namespace txt {

class ThemePage : public SettingsPage {
    Q_OBJECT
public:
    ThemePage(QWidget* parent, ReaderParts parts);

    QString Title() const override { return QStringLiteral("主题"); }
    void Load() override;
    void Save() override;
    void Preview() override;
    void Revert() override;

private:
    ThemeKind Kind() const;
    ThemeColors Colors() const;
    void ShowColors();
    void Choose(std::int32_t& value);

    ReaderParts parts_;
    QComboBox* theme_ = nullptr;
    QPushButton* background_ = nullptr;
    QPushButton* text_ = nullptr;
    QPushButton* selection_ = nullptr;
    ThemeColors custom_;
};

}  // namespace txt
