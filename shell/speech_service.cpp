#include "shell/speech_service.h"

#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <algorithm>

namespace txt {

namespace {

bool IsChineseVoice(const QVoice& voice)
{
    // speech-dispatcher names its voices by language ("Chinese (Mandarin, ...)") and gives them
    // no locale Qt knows, so the name counts as much as the locale.
    if (voice.locale().language() == QLocale::Chinese) return true;
    const QString name = voice.name();
    for (const char* word : {"Chinese", "Mandarin", "Cantonese", "cmn", "yue", "zh"})
        if (name.startsWith(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return name.contains(QLatin1String("Chinese"), Qt::CaseInsensitive) || name.contains(QStringLiteral("中文")) ||
           name.contains(QStringLiteral("普通话"));
}

}  // namespace

bool IsMandarinVoiceName(const QString& name)
{
    return name.contains(QLatin1String("Mandarin"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("cmn"), Qt::CaseInsensitive) || name.contains(QStringLiteral("普通话")) ||
           name.contains(QLatin1String("zh-CN"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("zh_CN"), Qt::CaseInsensitive);
}

QStringList OrderVoices(const QList<QPair<QString, bool>>& voicesAndChinese)
{
    // The engine lists its voices in no fixed order (one locale after another, as a hash gives
    // them): by rank, then by name, so that the first one, the default, is the same every time.
    const auto rank = [](const QPair<QString, bool>& v) {
        const bool variant = v.first.contains(QLatin1Char('+'));
        if (v.second) return variant ? 2 : IsMandarinVoiceName(v.first) ? 0 : 1;
        return 3;
    };
    QList<QPair<QString, bool>> ordered;
    for (const auto& v : voicesAndChinese)
        if (v.second || !v.first.contains(QLatin1Char('+'))) ordered.append(v);
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.first < b.first;
    });
    QStringList names;
    for (const auto& v : ordered) names << v.first;
    return names;
}

SpeechEngineHost::~SpeechEngineHost() = default;

void SpeechEngineHost::Open(const QString& engine)
{
    delete engine_;
    engine_ = nullptr;
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        emit Opened(QStringLiteral("没有语音引擎（请安装 qt6-speech-speechd-plugin）"), {});
        return;
    }
    const QString name = engines.contains(engine) ? engine : QString();
    engine_ = name.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name, this);
    // The engine lists the voices of one locale at a time: all of them are gathered. An engine
    // that starts in the user's locale fails where no voice has that locale (speech-dispatcher
    // gives its voices none Qt knows, so under zh_CN it reports an error though it is connected
    // and has voices); choosing a locale it has sets it right.
    const QString startError = engine_->state() == QTextToSpeech::Error ? engine_->errorString() : QString();
    const QLocale startLocale = engine_->locale();
    voices_.clear();
    for (const QLocale& locale : engine_->availableLocales()) {
        engine_->setLocale(locale);
        for (const QVoice& voice : engine_->availableVoices())
            if (!voices_.contains(voice)) voices_.append(voice);
    }
    if (voices_.isEmpty() && !startError.isEmpty()) {
        delete engine_;
        engine_ = nullptr;
        emit Opened(QStringLiteral("无法连接语音服务（请安装 speech-dispatcher）：") + startError, {});
        return;
    }
    if (startError.isEmpty() && engine_->availableLocales().contains(startLocale)) engine_->setLocale(startLocale);
    QList<QPair<QString, bool>> voices;
    for (const QVoice& voice : voices_) voices.append({voice.name(), IsChineseVoice(voice)});
    if (voices.isEmpty()) {
        delete engine_;
        engine_ = nullptr;
        emit Opened(QStringLiteral("没有可用的语音（请安装 speech-dispatcher-espeak-ng）"), {});
        return;
    }
    connect(engine_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Error) {
            emit Failed(engine_->errorString());
            return;
        }
        if (state == QTextToSpeech::Speaking) speaking_ = true;
        // A "ready" before the text was begun is the end of what was said before it.
        const bool ended = state == QTextToSpeech::Ready && speaking_;
        emit StateChanged(static_cast<int>(state), id_);
        if (!ended) return;
        done_ = true;
        if (nextId_ != 0) {
            const QString text = nextText_;
            const quint64 id = nextId_;
            Say(text, id);
        }
    });
    ordered_ = OrderVoices(voices);
    emit Opened({}, ordered_);
}

void SpeechEngineHost::Configure(const VoiceSettings& settings)
{
    if (!engine_) return;
    const QList<QVoice>& voices = voices_;
    auto chosen =
        std::find_if(voices.begin(), voices.end(), [&](const QVoice& v) { return v.name() == settings.voice; });
    // None chosen (or one no longer there): the first one offered.
    if (chosen == voices.end() && !ordered_.isEmpty())
        chosen =
            std::find_if(voices.begin(), voices.end(), [&](const QVoice& v) { return v.name() == ordered_.first(); });
    if (chosen != voices.end() && chosen->name() != engine_->voice().name()) engine_->setVoice(*chosen);
    engine_->setRate(std::clamp(settings.rate, -1.0, 1.0));
    engine_->setPitch(std::clamp(settings.pitch, -1.0, 1.0));
    engine_->setVolume(std::clamp(settings.volume, 0.0, 1.0));
}

void SpeechEngineHost::Say(const QString& text, quint64 id)
{
    nextText_.clear();
    nextId_ = 0;
    if (!engine_) return;
    id_ = id;
    speaking_ = false;
    done_ = false;
    engine_->say(text);
}

void SpeechEngineHost::SayNext(const QString& text, quint64 id)
{
    if (!engine_) return;
    if (done_) {
        Say(text, id);
        return;
    }
    nextText_ = text;
    nextId_ = id;
}

void SpeechEngineHost::Stop()
{
    nextText_.clear();
    nextId_ = 0;
    done_ = false;
    if (engine_) engine_->stop();
}

SpeechService::SpeechService(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<VoiceSettings>();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("speech"));
    host_ = new SpeechEngineHost;
    host_->moveToThread(thread_);
    connect(thread_, &QThread::finished, host_, &QObject::deleteLater);
    thread_->start();
}

SpeechService::~SpeechService()
{
    thread_->quit();
    // A host stuck in a call to a service that stopped answering is not waited for long: its
    // thread ends (and deletes itself) when the call gives up.
    if (thread_->wait(3000)) {
        delete thread_;
    } else {
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    }
}

void SpeechService::Open(const QString& engine)
{
    QMetaObject::invokeMethod(host_, "Open", Qt::QueuedConnection, Q_ARG(QString, engine));
}

void SpeechService::Configure(const VoiceSettings& settings)
{
    QMetaObject::invokeMethod(host_, "Configure", Qt::QueuedConnection, Q_ARG(txt::VoiceSettings, settings));
}

void SpeechService::Say(const QString& text, quint64 id)
{
    QMetaObject::invokeMethod(host_, "Say", Qt::QueuedConnection, Q_ARG(QString, text), Q_ARG(quint64, id));
}

void SpeechService::SayNext(const QString& text, quint64 id)
{
    QMetaObject::invokeMethod(host_, "SayNext", Qt::QueuedConnection, Q_ARG(QString, text), Q_ARG(quint64, id));
}

void SpeechService::Stop()
{
    QMetaObject::invokeMethod(host_, "Stop", Qt::QueuedConnection);
}

}  // namespace txt
