// The settings dialog's page 朗读: engine, voice (Chinese ones first), rate, pitch, volume,
// whether reading pauses the music, whether it says the headings of the chapters it goes on
// into, and a 试听 button.
#pragma once

#include <QComboBox>
#include <QPointer>

#include <functional>

#include "settings/settings_dialog.h"
#include "shell/speech_service.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace txt {

class ReadAloud;

// A list that says when it is about to open.
class VoiceBox : public QComboBox {
    Q_OBJECT
public:
    VoiceBox(QWidget* parent, std::function<void()> opening);
    void showPopup() override;

private:
    std::function<void()> opening_;
};

class VoicePage : public SettingsPage {
    Q_OBJECT
public:
    VoicePage(QWidget* parent, ReadAloud* reader);

    QString Title() const override { return QStringLiteral("朗读"); }
    void Load() override;
    void Save() override;

    // The values on the page, as the engine takes them.
    VoiceSettings Chosen() const;

private:
    void FillVoices();

    QPointer<ReadAloud> reader_;
    QComboBox* engine_ = nullptr;
    QComboBox* voice_ = nullptr;
    QLabel* status_ = nullptr;
    QSlider* rate_ = nullptr;
    QSlider* pitch_ = nullptr;
    QSlider* volume_ = nullptr;
    QCheckBox* pausesMusic_ = nullptr;
    QCheckBox* chapterHeadings_ = nullptr;
    QPushButton* try_ = nullptr;
    QString storedVoice_;
};

}  // namespace txt
