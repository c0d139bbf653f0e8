#include "shell/voice_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextToSpeech>

#include "platform/qtext.h"
#include "shell/read_aloud.h"

namespace txt {

VoiceBox::VoiceBox(QWidget* parent, std::function<void()> opening) : QComboBox(parent), opening_(std::move(opening)) {}

void VoiceBox::showPopup()
{
    opening_();
    QComboBox::showPopup();
}

namespace {
QSlider* Slider(QWidget* parent, const char* name, int min, int max)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(min, max);
    slider->setPageStep(std::max(1, (max - min) / 10));
    return slider;
}
}  // namespace

VoicePage::VoicePage(QWidget* parent, ReadAloud* reader) : SettingsPage(parent), reader_(reader)
{
    setObjectName(QStringLiteral("voicePage"));
    auto* form = new QFormLayout(this);

    engine_ = new QComboBox(this);
    engine_->setObjectName(QStringLiteral("speechEngine"));
    engine_->addItem(QStringLiteral("默认"), QString());
    for (const QString& name : QTextToSpeech::availableEngines()) engine_->addItem(name, name);
    form->addRow(QStringLiteral("语音引擎："), engine_);

    // The voices are listed when the list is opened (or 试听 pressed): listing them makes the
    // speech service start and can take seconds, which opening the settings should not cost.
    voice_ = new VoiceBox(this, [this] {
        if (reader_) reader_->Prepare();
    });
    voice_->setObjectName(QStringLiteral("speechVoice"));
    form->addRow(QStringLiteral("语音："), voice_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("speechStatus"));
    status_->setWordWrap(true);
    form->addRow(QString(), status_);

    rate_ = Slider(this, "speechRate", kSpeechRate.min, kSpeechRate.max);
    form->addRow(QStringLiteral("语速："), rate_);
    pitch_ = Slider(this, "speechPitch", kSpeechPitch.min, kSpeechPitch.max);
    form->addRow(QStringLiteral("音调："), pitch_);
    volume_ = Slider(this, "speechVolume", kSpeechVolume.min, kSpeechVolume.max);
    form->addRow(QStringLiteral("音量："), volume_);

    pausesMusic_ = new QCheckBox(QStringLiteral("朗读时暂停背景音乐"), this);
    pausesMusic_->setObjectName(QStringLiteral("speechPausesMusic"));
    form->addRow(QString(), pausesMusic_);
    chapterHeadings_ = new QCheckBox(QStringLiteral("进入新章节时朗读章节名"), this);
    chapterHeadings_->setObjectName(QStringLiteral("speechChapterHeadings"));
    form->addRow(QString(), chapterHeadings_);

    try_ = new QPushButton(QStringLiteral("试听"), this);
    try_->setObjectName(QStringLiteral("speechTry"));
    form->addRow(QString(), try_);
    connect(try_, &QPushButton::clicked, this, [this] {
        if (reader_) reader_->Try(Chosen());
    });

    for (QComboBox* box : {engine_, voice_})
        connect(box, &QComboBox::currentIndexChanged, this, &SettingsPage::Changed);
    for (QSlider* slider : {rate_, pitch_, volume_})
        connect(slider, &QSlider::valueChanged, this, &SettingsPage::Changed);
    connect(pausesMusic_, &QCheckBox::toggled, this, &SettingsPage::Changed);
    connect(chapterHeadings_, &QCheckBox::toggled, this, &SettingsPage::Changed);
    if (reader_) connect(reader_, &ReadAloud::VoicesChanged, this, &VoicePage::FillVoices);
}

void VoicePage::FillVoices()
{
    const QString keep = voice_->currentIndex() > 0 ? voice_->currentData().toString() : storedVoice_;
    const QSignalBlocker block(voice_);
    voice_->clear();
    voice_->addItem(QStringLiteral("默认（中文语音优先）"), QString());
    if (!reader_) return;
    for (const QString& name : reader_->Voices()) voice_->addItem(name, name);
    const int at = voice_->findData(keep);
    voice_->setCurrentIndex(at >= 0 ? at : 0);
    const bool ready = reader_->EngineReady();
    if (ready)
        status_->setText(QStringLiteral("可用语音：%1 个").arg(reader_->Voices().size()));
    else if (!reader_->Problem().isEmpty())
        status_->setText(QStringLiteral("朗读不可用：") + reader_->Problem());
    else if (reader_->Connecting())
        status_->setText(QStringLiteral("正在连接语音服务…"));
    else
        status_->setText(QStringLiteral("打开语音列表或按“试听”时连接语音服务"));
    try_->setEnabled(reader_->Problem().isEmpty());
}

void VoicePage::Load()
{
    const OptionStore store = OptionStore::ForRun();
    const QString engine = ToQ(store.Get(kSpeechEngine));
    const int engineAt = engine_->findData(engine);
    engine_->setCurrentIndex(engineAt >= 0 ? engineAt : 0);
    storedVoice_ = ToQ(store.Get(kSpeechVoice));
    voice_->setCurrentIndex(-1);
    rate_->setValue(store.Get(kSpeechRate));
    pitch_->setValue(store.Get(kSpeechPitch));
    volume_->setValue(store.Get(kSpeechVolume));
    pausesMusic_->setChecked(store.Get(kSpeechPausesMusic));
    chapterHeadings_->setChecked(store.Get(kSpeechChapterHeadings));
    FillVoices();
}

void VoicePage::Save()
{
    const OptionStore store = OptionStore::ForRun();
    store.Set(kSpeechEngine, FromQ(engine_->currentData().toString()));
    store.Set(kSpeechVoice, FromQ(voice_->currentData().toString()));
    store.Set(kSpeechRate, rate_->value());
    store.Set(kSpeechPitch, pitch_->value());
    store.Set(kSpeechVolume, volume_->value());
    store.Set(kSpeechPausesMusic, pausesMusic_->isChecked());
    store.Set(kSpeechChapterHeadings, chapterHeadings_->isChecked());
    storedVoice_ = voice_->currentData().toString();
    if (reader_) reader_->ApplySettings();
}

VoiceSettings VoicePage::Chosen() const
{
    VoiceSettings settings;
    settings.engine = engine_->currentData().toString();
    settings.voice = voice_->currentData().toString();
    settings.rate = rate_->value() / 10.0;
    settings.pitch = pitch_->value() / 10.0;
    settings.volume = volume_->value() / 100.0;
    return settings;
}

}  // namespace txt
