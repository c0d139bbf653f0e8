// The settings dialog's 排版 page: spacing, margins, indent, blank lines, continuous reading and
// auto-reading (moving text at a speed, or a page every few seconds), previewed in the window as they change.
#pragma once

#include "settings/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace txt {

class ReadingComfort;
struct Typesetting;

class TypesettingPage : public SettingsPage {
    Q_OBJECT
public:
    TypesettingPage(QWidget* parent, ReadingComfort* comfort);

    QString Title() const override { return QStringLiteral("排版"); }
    void Load() override;
    void Save() override;
    void Preview() override;
    void Revert() override;

private:
    Typesetting Values() const;

    ReadingComfort* comfort_;
    QSpinBox* lineSpacing_ = nullptr;
    QSpinBox* paragraphSpacing_ = nullptr;
    QSpinBox* leftMargin_ = nullptr;
    QSpinBox* rightMargin_ = nullptr;
    QSpinBox* maxWidth_ = nullptr;
    QCheckBox* indent_ = nullptr;
    QCheckBox* hideBlank_ = nullptr;
    QCheckBox* continuous_ = nullptr;
    QSpinBox* speed_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* seconds_ = nullptr;
};

}  // namespace txt
