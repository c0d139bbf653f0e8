// The settings page of the recent books: whether the last book opens again at start.
#pragma once

#include "settings/options.h"
#include "settings/settings_dialog.h"

class QCheckBox;

namespace txt {

class ReopenPage : public SettingsPage {
    Q_OBJECT
public:
    ReopenPage(QWidget* parent, OptionStore store);
    QString Title() const override { return QStringLiteral("最近阅读"); }
    void Load() override;
    void Save() override;
    QCheckBox* Check() const { return check_; }

private:
    OptionStore store_;
    QCheckBox* check_ = nullptr;
};

}  // namespace txt
