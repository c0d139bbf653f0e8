// The text-to-speech engine on a thread of its own: connecting to the desktop's speech service
// and listing its voices can take many seconds (and a service that is gone is retried on every
// call), so none of it runs on the windows' thread. Requests go in as queued calls; what the
// engine does comes back as signals.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVoice>

#include <memory>

#include "shell/ssip_connection.h"

class QTextToSpeech;
class QThread;

namespace txt {

// The voice as the settings give it: an empty engine or voice name means the default one
// (for the voice: the first Mandarin voice, else the first Chinese one).
struct VoiceSettings {
    QString engine;
    QString voice;
    double rate = 0;    // -1 .. 1
    double pitch = 0;   // -1 .. 1
    double volume = 1;  // 0 .. 1
};

// Lives on the service's thread.
class SpeechEngineHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechEngineHost() override;

public slots:
    void Open(const QString& engine);
    void Configure(const txt::VoiceSettings& settings);
    void Say(const QString& text, quint64 id);
    // The sentence to say the moment the one being said is done, here in the engine's thread,
    // so that no round trip through the windows' thread lengthens the silence between the two.
    // Given after that one ended, it is said at once. Say and Stop drop it.
    void SayNext(const QString& text, quint64 id);
    void Stop();

signals:
    // The engine is there (problem empty) with its voices, Chinese ones first; or why not.
    void Opened(const QString& problem, const QStringList& voices);
    // The voice asked for is not there: `used` speaks instead.
    void VoiceMissing(const QString& asked, const QString& used);
    // The engine's state (QTextToSpeech::State) while the sentence `id` was the last one given.
    void StateChanged(int state, quint64 id);
    void Failed(const QString& reason);

private:
    // speech-dispatcher, spoken to in its own protocol: one voice list for all languages, and
    // the language set with the voice, which Qt's engine leaves as the last locale it listed.
    bool OpenService();
    void ConfigureService(const VoiceSettings& settings);
    void SayToService(const QString& text, quint64 id);
    void ServiceEvent(int code, quint64 message);
    void ServiceFailed(const QString& reason);

    QTextToSpeech* engine_ = nullptr;
    std::unique_ptr<SsipConnection> service_;
    struct ServiceVoice {
        QString name;
        QByteArray language;
    };
    QList<ServiceVoice> serviceVoices_;
    QString serviceVoice_;  // the voice and settings last given to the service
    int serviceRate_ = 1000, servicePitch_ = 1000, serviceVolume_ = 1000;
    QHash<quint64, quint64> messages_;  // the service's message numbers to the ids given
    quint64 lastMessage_ = 0;
    QList<QVoice> voices_;
    QStringList ordered_;
    quint64 id_ = 0;
    // The engine has said it speaks the last text given / has then become ready again.
    bool speaking_ = false;
    bool done_ = false;
    QString nextText_;
    quint64 nextId_ = 0;
};

// Owns the thread and the host on it. Deleting it ends the thread; a thread stuck in a call to a
// service that no longer answers is left to end by itself rather than waited for.
class SpeechService : public QObject {
    Q_OBJECT
public:
    explicit SpeechService(QObject* parent = nullptr);
    ~SpeechService() override;

    SpeechEngineHost* Host() const { return host_; }
    void Open(const QString& engine);
    void Configure(const VoiceSettings& settings);
    void Say(const QString& text, quint64 id);
    void SayNext(const QString& text, quint64 id);
    void Stop();

private:
    QThread* thread_ = nullptr;
    SpeechEngineHost* host_ = nullptr;
};

// The voices in the order they are offered: Chinese ones first (Mandarin before the other
// Chinese languages), plain voices before their variants ("name+variant"), by name within each
// of these. The variants of other languages' voices (a hundred for each) are left out.
QStringList OrderVoices(const QList<QPair<QString, bool>>& voicesAndChinese);
bool IsMandarinVoiceName(const QString& name);
// A language tag of speech-dispatcher's voice list (zh, cmn, yue, zh-CN ...) names a Chinese one.
bool IsChineseLanguage(const QByteArray& language);

// How long the service may take to answer a command, and to list its voices.
inline constexpr int kServiceReplyMs = 5000;
inline constexpr int kServiceListMs = 60000;

}  // namespace txt

Q_DECLARE_METATYPE(txt::VoiceSettings)
