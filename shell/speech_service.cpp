#include "shell/speech_service.h"

#include <QMutex>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <algorithm>
#include <cmath>

#include "shell/ssip_connection.h"

namespace txt {

namespace {

// The voices a service or engine listed, kept while the reader runs: listing them takes
// seconds, and they do not change while it runs.
struct VoiceCache {
    QMutex mutex;
    QHash<QString, QList<QPair<QString, QByteArray>>> service;  // by the service's address
    QHash<QString, QList<QVoice>> engine;                       // by the engine's name
};

VoiceCache& Cache()
{
    static VoiceCache cache;
    return cache;
}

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

bool IsChineseLanguage(const QByteArray& language)
{
    const QByteArray tag = language.toLower();
    for (const char* chinese : {"zh", "cmn", "yue", "hak", "nan", "wuu", "hsn", "gan"})
        if (tag == chinese || tag.startsWith(QByteArray(QByteArray(chinese) + '-')) ||
            tag.startsWith(QByteArray(QByteArray(chinese) + '_')))
            return true;
    return false;
}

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
    service_.reset();
    serviceVoices_.clear();
    serviceVoice_.clear();
    serviceRate_ = servicePitch_ = serviceVolume_ = 1000;
    messages_.clear();
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        emit Opened(QStringLiteral("没有语音引擎（请安装 qt6-speech-speechd-plugin）"), {});
        return;
    }
    const QString name = engines.contains(engine) ? engine : QString();
    // speech-dispatcher (Qt's own default where it is there) is spoken to directly.
    if (engines.contains(QStringLiteral("speechd")) && (name.isEmpty() || name == QStringLiteral("speechd"))) {
        OpenService();
        return;
    }
    engine_ = name.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name, this);
    // The engine lists the voices of one locale at a time: all of them are gathered, once a
    // run. An engine that starts in the user's locale fails where no voice has that locale;
    // choosing a locale it has sets it right.
    const QString startError = engine_->state() == QTextToSpeech::Error ? engine_->errorString() : QString();
    const QLocale startLocale = engine_->locale();
    const QString cacheKey = name.isEmpty() ? engine_->engine() : name;
    {
        QMutexLocker lock(&Cache().mutex);
        voices_ = Cache().engine.value(cacheKey);
    }
    if (voices_.isEmpty()) {
        for (const QLocale& locale : engine_->availableLocales()) {
            engine_->setLocale(locale);
            for (const QVoice& voice : engine_->availableVoices())
                if (!voices_.contains(voice)) voices_.append(voice);
        }
        if (!voices_.isEmpty()) {
            QMutexLocker lock(&Cache().mutex);
            Cache().engine.insert(cacheKey, voices_);
        }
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

bool SpeechEngineHost::OpenService()
{
    const SsipConnection::Address address = SsipConnection::ServiceAddress();
    service_ = std::make_unique<SsipConnection>();
    const QString problem = service_->Open(address, kServiceListMs);
    const auto fail = [this](const QString& why) {
        service_.reset();
        emit Opened(why, {});
        return false;
    };
    if (!problem.isEmpty()) return fail(problem);
    const auto silent = [this] {
        return service_->IsOpen() ? QStringLiteral("语音服务没有回应") : QStringLiteral("语音服务已断开");
    };
    QString user = qEnvironmentVariable("USER");
    user.remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
    if (user.isEmpty()) user = QStringLiteral("user");
    if (!service_->Command("SET SELF CLIENT_NAME " + user.toUtf8() + ":txtreader:main", kServiceReplyMs).Ok())
        return fail(silent());
    if (!service_->Command("SET SELF NOTIFICATION ALL on", kServiceReplyMs).Ok()) return fail(silent());
    QList<QPair<QString, QByteArray>> listed;
    {
        QMutexLocker lock(&Cache().mutex);
        listed = Cache().service.value(address.Key());
    }
    if (listed.isEmpty()) {
        // One request lists every voice of every language: "name TAB language TAB variant".
        const SsipConnection::Reply reply = service_->Command("LIST SYNTHESIS_VOICES", kServiceListMs);
        if (reply.code == 0) return fail(silent());
        for (qsizetype i = 0; reply.Ok() && i + 1 < reply.lines.size(); ++i) {
            const QList<QByteArray> fields = reply.lines[i].split('\t');
            const QString name = QString::fromUtf8(fields.value(0)).trimmed();
            if (!name.isEmpty()) listed.append({name, fields.value(1).trimmed()});
        }
        if (!listed.isEmpty()) {
            QMutexLocker lock(&Cache().mutex);
            Cache().service.insert(address.Key(), listed);
        }
    }
    if (listed.isEmpty()) return fail(QStringLiteral("没有可用的语音（请安装 speech-dispatcher-espeak-ng）"));
    QList<QPair<QString, bool>> voices;
    for (const auto& [name, language] : listed) {
        serviceVoices_.append({name, language});
        // Tagged as a Chinese language, or named as one.
        voices.append({name, IsChineseLanguage(language) ||
                                 name.contains(QLatin1String("Chinese"), Qt::CaseInsensitive) ||
                                 name.contains(QStringLiteral("中文")) || name.contains(QStringLiteral("普通话"))});
    }
    connect(service_.get(), &SsipConnection::Event, this, &SpeechEngineHost::ServiceEvent);
    connect(service_.get(), &SsipConnection::Lost, this, [this] { ServiceFailed(QStringLiteral("语音服务已断开")); });
    ordered_ = OrderVoices(voices);
    emit Opened({}, ordered_);
    return true;
}

void SpeechEngineHost::ServiceFailed(const QString& reason)
{
    if (!service_) return;
    service_.reset();
    messages_.clear();
    nextText_.clear();
    nextId_ = 0;
    emit Failed(reason);
}

void SpeechEngineHost::ConfigureService(const VoiceSettings& settings)
{
    auto chosen = std::find_if(serviceVoices_.begin(), serviceVoices_.end(),
                               [&](const ServiceVoice& v) { return v.name == settings.voice; });
    // None chosen (or one no longer there): the first one offered.
    if (chosen == serviceVoices_.end() && !ordered_.isEmpty())
        chosen = std::find_if(serviceVoices_.begin(), serviceVoices_.end(),
                              [&](const ServiceVoice& v) { return v.name == ordered_.first(); });
    if (chosen == serviceVoices_.end()) return;
    if (!settings.voice.isEmpty() && chosen->name != settings.voice) emit VoiceMissing(settings.voice, chosen->name);
    const auto command = [this](const QByteArray& line) {
        if (!service_) return false;
        const SsipConnection::Reply reply = service_->Command(line, kServiceReplyMs);
        if (reply.code == 0) {
            ServiceFailed(service_->IsOpen() ? QStringLiteral("语音服务没有回应") : QStringLiteral("语音服务已断开"));
            return false;
        }
        return reply.Ok();
    };
    if (chosen->name != serviceVoice_) {
        // The voice, then its language: the service speaks the text in the language last set,
        // whatever the voice.
        if (!command("SET SELF SYNTHESIS_VOICE " + chosen->name.toUtf8())) return;
        if (!chosen->language.isEmpty() && !command("SET SELF LANGUAGE " + chosen->language)) return;
        serviceVoice_ = chosen->name;
    }
    const auto scaled = [](double value, double low, double high, double scale, double shift) {
        return static_cast<int>(std::lround((std::clamp(value, low, high) + shift) * scale));
    };
    const int rate = scaled(settings.rate, -1, 1, 100, 0);
    const int pitch = scaled(settings.pitch, -1, 1, 100, 0);
    const int volume = scaled(settings.volume, 0, 1, 200, -0.5);
    if (rate != serviceRate_ && command("SET SELF RATE " + QByteArray::number(rate))) serviceRate_ = rate;
    if (pitch != servicePitch_ && command("SET SELF PITCH " + QByteArray::number(pitch))) servicePitch_ = pitch;
    if (volume != serviceVolume_ && command("SET SELF VOLUME " + QByteArray::number(volume))) serviceVolume_ = volume;
}

void SpeechEngineHost::SayToService(const QString& text, quint64 id)
{
    // A new text interrupts what is still being said (the next sentence waits for its end
    // instead, through SayNext).
    if (!messages_.isEmpty()) {
        messages_.clear();
        if (service_->Command("CANCEL SELF", kServiceReplyMs).code == 0) {
            ServiceFailed(service_->IsOpen() ? QStringLiteral("语音服务没有回应") : QStringLiteral("语音服务已断开"));
            return;
        }
    }
    const SsipConnection::Reply reply = service_->Speak(text, kServiceReplyMs);
    if (!reply.Ok()) {
        if (reply.code == 0)
            ServiceFailed(service_->IsOpen() ? QStringLiteral("语音服务没有回应") : QStringLiteral("语音服务已断开"));
        else
            emit Failed(QStringLiteral("语音服务不接受这句话：") + QString::fromUtf8(reply.lines.value(0)));
        return;
    }
    const quint64 message = reply.lines.value(0).trimmed().toULongLong();
    messages_.insert(message, id);
    lastMessage_ = message;
}

void SpeechEngineHost::ServiceEvent(int code, quint64 message)
{
    const auto found = messages_.constFind(message);
    if (found == messages_.constEnd()) return;  // cancelled, or another client's
    const quint64 id = found.value();
    if (code == SsipConnection::kBegin) {
        if (message == lastMessage_) speaking_ = true;
        emit StateChanged(static_cast<int>(QTextToSpeech::Speaking), id);
        return;
    }
    if (code != SsipConnection::kEnd && code != SsipConnection::kCancel) return;
    messages_.remove(message);
    if (code == SsipConnection::kCancel || message != lastMessage_) return;
    emit StateChanged(static_cast<int>(QTextToSpeech::Ready), id);
    done_ = true;
    if (nextId_ != 0) {
        const QString text = nextText_;
        const quint64 next = nextId_;
        Say(text, next);
    }
}

void SpeechEngineHost::Configure(const VoiceSettings& settings)
{
    if (service_) {
        ConfigureService(settings);
        return;
    }
    if (!engine_) return;
    const QList<QVoice>& voices = voices_;
    auto chosen =
        std::find_if(voices.begin(), voices.end(), [&](const QVoice& v) { return v.name() == settings.voice; });
    // None chosen (or one no longer there): the first one offered.
    if (chosen == voices.end() && !ordered_.isEmpty())
        chosen =
            std::find_if(voices.begin(), voices.end(), [&](const QVoice& v) { return v.name() == ordered_.first(); });
    if (chosen != voices.end() && !settings.voice.isEmpty() && chosen->name() != settings.voice)
        emit VoiceMissing(settings.voice, chosen->name());
    if (chosen != voices.end() && chosen->name() != engine_->voice().name()) engine_->setVoice(*chosen);
    engine_->setRate(std::clamp(settings.rate, -1.0, 1.0));
    engine_->setPitch(std::clamp(settings.pitch, -1.0, 1.0));
    engine_->setVolume(std::clamp(settings.volume, 0.0, 1.0));
}

void SpeechEngineHost::Say(const QString& text, quint64 id)
{
    nextText_.clear();
    nextId_ = 0;
    if (!engine_ && !service_) return;
    id_ = id;
    speaking_ = false;
    done_ = false;
    if (service_)
        SayToService(text, id);
    else
        engine_->say(text);
}

void SpeechEngineHost::SayNext(const QString& text, quint64 id)
{
    if (!engine_ && !service_) return;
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
    if (service_) {
        // Cancelled, not stopped: what was queued goes too, and the voice is quiet at once.
        messages_.clear();
        lastMessage_ = 0;
        if (service_->Command("CANCEL SELF", kServiceReplyMs).code == 0)
            ServiceFailed(service_->IsOpen() ? QStringLiteral("语音服务没有回应") : QStringLiteral("语音服务已断开"));
        return;
    }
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
