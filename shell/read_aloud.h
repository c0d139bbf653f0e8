// Reading the book aloud (听书): sentence by sentence from the caret, the sentence spoken
// highlighted in the view and kept on screen, on into the next chapter as Ctrl+Right shows it,
// through the whole text in full-text mode, saying the heading of each chapter it goes on into.
// What is spoken is what is shown (the chosen script). F5 starts, pauses and resumes; Shift+F5
// stops; Ctrl+F5 and Ctrl+Shift+F5 speak faster and slower. The speech service is connected in
// the background once the first book is open.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "base/text_utils.h"
#include "reader/activities.h"
#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "reader/sentences.h"
#include "settings/option_table.h"
#include "shell/speech_service.h"

class QAction;

namespace txt {

// The voice of the [speech] settings (kSpeech* in settings/option_table.h).
VoiceSettings StoredVoiceSettings(const OptionStore& store);

class ReadAloud : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Speaking, Paused };

    explicit ReadAloud(ReaderParts parts);
    ~ReadAloud() override;

    // Adds the commands to the view menu and the tray menu, the keys and the voice page.
    static ReadAloud* Install(ReaderParts parts);

    // F5: starts at the caret (or the top line on screen), pauses, resumes.
    void Toggle();
    void Start();
    void Pause();
    void Resume();
    // Shift+F5.
    void Stop();
    // Ctrl+F5 and Ctrl+Shift+F5: the stored rate a step up or down, from the next sentence on.
    void Faster();
    void Slower();

    State state() const { return state_; }
    bool Active() const { return state_ != State::Idle; }
    // The sentence being spoken (or paused in), in view positions.
    int SentenceStart() const { return sentenceStart_; }
    int SentenceLength() const { return sentenceLength_; }

    // Connects to the speech service in the background, once; the commands then know whether
    // they can work.
    void Prepare();
    bool EngineReady() const { return engine_ == Engine::Open; }
    bool Connecting() const { return engine_ == Engine::Opening; }
    // Why reading aloud cannot work here (which package to install); empty when it can or it
    // is not known yet.
    QString Problem() const { return problem_; }
    QStringList Voices() const { return voices_; }
    // The voice of the stored settings again (after the voice page kept new ones); a new engine
    // connects anew.
    void ApplySettings();
    // 试听: a sample sentence in the given voice, not stored (once connected).
    void Try(const VoiceSettings& settings);

    // Milliseconds from the last start command to the engine saying it speaks (-1: not yet).
    qint64 FirstSoundDelay() const { return firstSound_; }

    // Set by the sleep timer: the voice's volume (0 .. 1) on top of the stored one, from the
    // next sentence on.
    void SetVolumeScale(double scale);
    double VolumeScale() const { return volumeScale_; }
    // Reading ends at the end of the chapter being read instead of going on into the next one
    // (ChapterEndReached then says so; the reader stays where it is until told).
    void SetStopAtChapterEnd(bool stop) { stopAtChapterEnd_ = stop; }

    QAction* StartAction() const { return startAction_; }
    QAction* StopAction() const { return stopAction_; }

signals:
    void StateChanged();
    void SentenceStarted(int start, int length);
    void VoicesChanged();
    void ChapterEndReached();

private:
    enum class Engine { Closed, Opening, Open, Unavailable };
    void OpenEngine();
    void Opened(const QString& problem, const QStringList& voices);
    void EngineState(int state, quint64 id);
    void Fail(const QString& reason);
    SentenceCut NextSentence(int position) const;
    QString SpokenAt(int start, int length) const;
    // What the engine reports of the sentences given so far no longer counts.
    void Forget();
    void SpeakFrom(int position);
    void Show(int start, int length);
    void Speak(int start, int length);
    void QueueNext();
    void EndOfText();
    // Says the heading of chapter k that reading just went on into, then its text.
    void SpeakHeading(int k);
    void StepRate(int step);
    VoiceSettings Settings() const;
    void VoiceMissing(const QString& asked, const QString& used);
    void TextReplaced();
    int StartPosition() const;
    void SetState(State state);
    void UpdateActions();
    void PauseMusic();
    void ResumeMusic();

    ReaderParts parts_;
    Activities::Registration activity_;
    std::unique_ptr<SpeechService> service_;
    Engine engine_ = Engine::Closed;
    QString problem_;
    QStringList voices_;
    QString engineName_;

    State state_ = State::Idle;
    bool startWhenOpen_ = false;
    quint64 lastId_ = 0;
    // The sentence being said, and the next one waiting in the engine's thread (0: none).
    quint64 id_ = 0;
    quint64 queuedId_ = 0;
    int queuedStart_ = 0;
    int queuedLength_ = 0;
    bool sawSpeaking_ = false;
    int sentenceStart_ = 0;
    int sentenceLength_ = 0;
    int pauseCaret_ = -1;
    bool advancing_ = false;
    Text bookName_;
    bool musicPaused_ = false;
    QTimer watchdog_;
    QElapsedTimer commandTime_;
    qint64 firstSound_ = -1;
    bool trying_ = false;
    std::optional<VoiceSettings> pendingTry_;
    double volumeScale_ = 1;
    bool stopAtChapterEnd_ = false;
    QStringList toldMissing_;
    OpenBook::Subscription bookListener_;

    QPointer<QAction> startAction_;
    QPointer<QAction> stopAction_;
    QPointer<QAction> trayStart_;
    QPointer<QAction> trayStop_;
};

}  // namespace txt
