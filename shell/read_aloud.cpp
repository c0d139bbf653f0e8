#include "shell/read_aloud.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QStandardPaths>
#include <QTextToSpeech>

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/media_device.h"
#include "platform/menu_registry.h"
#include "platform/qtext.h"
#include "reader/activities.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "reader/sentences.h"
#include "shell/sleep_timer.h"
#include "shell/voice_page.h"

namespace txt {

namespace {
// How long the engine may take to begin a sentence, and to speak one (plus per character).
constexpr int kBeginBudgetMs = 15000;
constexpr int kSpeakBudgetMs = 5000;
constexpr int kSpeakBudgetPerUnitMs = 500;

QString Caption(ReadAloud::State state)
{
    switch (state) {
        case ReadAloud::State::Speaking:
            return QStringLiteral("暂停朗读(&R)");
        case ReadAloud::State::Paused:
            return QStringLiteral("继续朗读(&R)");
        case ReadAloud::State::Idle:
            break;
    }
    return QStringLiteral("朗读(&R)");
}
}  // namespace

VoiceSettings StoredVoiceSettings(const OptionStore& store)
{
    VoiceSettings settings;
    settings.engine = ToQ(store.Get(kSpeechEngine));
    settings.voice = ToQ(store.Get(kSpeechVoice));
    settings.rate = store.Get(kSpeechRate) / 10.0;
    settings.pitch = store.Get(kSpeechPitch) / 10.0;
    settings.volume = store.Get(kSpeechVolume) / 100.0;
    return settings;
}

ReadAloud::ReadAloud(ReaderParts parts) : QObject(parts.window), parts_(parts)
{
    setObjectName(QStringLiteral("readAloud"));
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] { Fail(QStringLiteral("语音服务没有回应")); });
    connect(parts_.view, &BookView::textReplaced, this, &ReadAloud::TextReplaced);
    // The service is connected in the background once a book is open, so that the first F5
    // speaks at once; not at start-up, where it would only slow the window's first showing.
    bookListener_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Opened && engine_ == Engine::Closed)
            QTimer::singleShot(0, this, [this] { Prepare(); });
    });
    // Reading aloud holds still with the session (the boss key, a question): a resume says the
    // sentence again from its start.
    activity_ = parts_.activities.Register(
        {"speech", [this] { return state_ == State::Speaking; }, [this] { Pause(); }, [this] { Resume(); }});
    // What can be known without connecting (which starts the service and lists its voices, a
    // matter of seconds): the engine, and for speech-dispatcher's engine the service itself.
    // Whether it has a voice is found at the first use.
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        engine_ = Engine::Unavailable;
        problem_ = QStringLiteral("没有语音引擎（请安装 qt6-speech-speechd-plugin）");
    } else if (engines == QStringList{QStringLiteral("speechd")} &&
               QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty() &&
               qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS")) {
        engine_ = Engine::Unavailable;
        problem_ = QStringLiteral("没有语音服务（请安装 speech-dispatcher）");
    }
}

ReadAloud::~ReadAloud()
{
    // The music that reading paused plays on.
    if (musicPaused_) ResumeMusic();
}

ReadAloud* ReadAloud::Install(ReaderParts parts)
{
    auto* reader = new ReadAloud(parts);
    const auto command = [reader](void (ReadAloud::*step)()) {
        return [reader, step] {
            try {
                (reader->*step)();
            } catch (const std::exception& e) {
                ReportError(e.what());
            }
        };
    };
    const auto item = [&](const char* menu, const char* name, const QString& caption, void (ReadAloud::*step)(),
                          const QKeySequence& key) {
        auto* action = new QAction(caption, parts.window);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) action->setShortcut(key);
        parts.menus.Add(menu, action);
        connect(action, &QAction::triggered, reader, command(step));
        return action;
    };

    // The view menu and the tray menu.
    reader->startAction_ = item("V1", "ReadAloud1", Caption(State::Idle), &ReadAloud::Toggle, Qt::Key_F5);
    reader->stopAction_ =
        item("V1", "StopReading1", QStringLiteral("停止朗读(&T)"), &ReadAloud::Stop, Qt::SHIFT | Qt::Key_F5);
    reader->trayStart_ = item("PopupMenu1", "ReadAloud2", Caption(State::Idle), &ReadAloud::Toggle, {});
    reader->trayStop_ = item("PopupMenu1", "StopReading2", QStringLiteral("停止朗读(&T)"), &ReadAloud::Stop, {});
    item("V1", "ReadFaster1", QStringLiteral("朗读加快(&K)"), &ReadAloud::Faster, Qt::CTRL | Qt::Key_F5);
    item("V1", "ReadSlower1", QStringLiteral("朗读放慢(&L)"), &ReadAloud::Slower, Qt::CTRL | Qt::SHIFT | Qt::Key_F5);

    parts.pages.Add("voice", [reader](QWidget* parent) { return new VoicePage(parent, reader); });
    new SleepTimer(parts, reader);
    reader->UpdateActions();
    return reader;
}

void ReadAloud::Prepare()
{
    if (engine_ == Engine::Closed) OpenEngine();
}

void ReadAloud::OpenEngine()
{
    engine_ = Engine::Opening;
    problem_.clear();
    service_ = std::make_unique<SpeechService>();
    connect(service_->Host(), &SpeechEngineHost::Opened, this, &ReadAloud::Opened);
    connect(service_->Host(), &SpeechEngineHost::StateChanged, this, &ReadAloud::EngineState);
    connect(service_->Host(), &SpeechEngineHost::Failed, this, &ReadAloud::Fail);
    connect(service_->Host(), &SpeechEngineHost::VoiceMissing, this, &ReadAloud::VoiceMissing);
    const VoiceSettings settings = StoredVoiceSettings(OptionStore::ForRun());
    engineName_ = settings.engine;
    service_->Open(settings.engine);
    UpdateActions();
    emit VoicesChanged();
}

void ReadAloud::Opened(const QString& problem, const QStringList& voices)
{
    if (!problem.isEmpty()) {
        engine_ = Engine::Unavailable;
        problem_ = problem;
        voices_.clear();
        const bool asked = startWhenOpen_ && state_ != State::Idle;
        startWhenOpen_ = false;
        pendingTry_.reset();
        Stop();
        UpdateActions();
        emit VoicesChanged();
        // A start command waited for the service: it is told why nothing is read.
        if (asked)
            Dialogs::Message(parts_.window, QStringLiteral("朗读不可用：") + problem_, QStringLiteral("朗读"),
                             MessageIcon::Warning);
        return;
    }
    engine_ = Engine::Open;
    voices_ = voices;
    service_->Configure(Settings());
    UpdateActions();
    emit VoicesChanged();
    if (startWhenOpen_) {
        startWhenOpen_ = false;
        if (state_ == State::Speaking) Speak(sentenceStart_, sentenceLength_);
    } else if (pendingTry_) {
        Try(*pendingTry_);
    }
    pendingTry_.reset();
}

void ReadAloud::ApplySettings()
{
    const VoiceSettings settings = StoredVoiceSettings(OptionStore::ForRun());
    if (engine_ == Engine::Open && settings.engine != engineName_) {
        // Another engine: connected anew; reading goes on from the sentence it was in.
        const bool wasSpeaking = state_ == State::Speaking;
        if (wasSpeaking) Pause();
        service_.reset();
        engine_ = Engine::Closed;
        OpenEngine();
        if (wasSpeaking) {
            SetState(State::Speaking);
            Speak(sentenceStart_, sentenceLength_);
        }
        return;
    }
    if (engine_ == Engine::Unavailable &&
        problem_ != QStringLiteral("没有语音引擎（请安装 qt6-speech-speechd-plugin）")) {
        engine_ = Engine::Closed;  // tried again at the next use
        problem_.clear();
        UpdateActions();
    }
    if (service_ && engine_ == Engine::Open) service_->Configure(Settings());
}

VoiceSettings ReadAloud::Settings() const
{
    VoiceSettings settings = StoredVoiceSettings(OptionStore::ForRun());
    settings.volume *= volumeScale_;
    return settings;
}

void ReadAloud::SetVolumeScale(double scale)
{
    volumeScale_ = std::clamp(scale, 0.0, 1.0);
    if (service_ && engine_ == Engine::Open && !trying_) service_->Configure(Settings());
}

void ReadAloud::VoiceMissing(const QString& asked, const QString& used)
{
    // Said once a run for each voice that is gone; the stored name stays, should it come back.
    if (toldMissing_.contains(asked)) return;
    toldMissing_ << asked;
    parts_.commands.Say(QStringLiteral("语音“%1”已不存在，改用默认语音“%2”").arg(asked, used));
}

void ReadAloud::Faster()
{
    StepRate(1);
}

void ReadAloud::Slower()
{
    StepRate(-1);
}

void ReadAloud::StepRate(int step)
{
    const OptionStore store = OptionStore::ForRun();
    store.Set(kSpeechRate, store.Get(kSpeechRate) + step);
    const int rate = store.Get(kSpeechRate);
    // The sentence being said goes on as it is; the next one is said at the new rate.
    if (service_ && engine_ == Engine::Open) service_->Configure(Settings());
    parts_.commands.Say(QStringLiteral("朗读语速：%1%2").arg(rate > 0 ? QStringLiteral("+") : QString()).arg(rate));
}

void ReadAloud::Try(const VoiceSettings& settings)
{
    if (engine_ != Engine::Open) {
        pendingTry_ = settings;
        Prepare();
        return;
    }
    if (state_ == State::Speaking) Pause();
    trying_ = true;
    service_->Configure(settings);
    Forget();
    service_->Say(QStringLiteral("这是朗读的试听，一二三四五。"), id_);
}

void ReadAloud::Toggle()
{
    switch (state_) {
        case State::Idle:
            Start();
            break;
        case State::Speaking:
            Pause();
            break;
        case State::Paused:
            Resume();
            break;
    }
}

int ReadAloud::StartPosition() const
{
    // The caret when its line is on screen, else the top line on screen.
    BookView* view = parts_.view;
    const int caret = view->textCursor().selectionStart();
    const QRect rect = view->CursorRect(caret);
    if (!rect.isEmpty() && view->viewport()->rect().intersects(rect)) return caret;
    return view->PositionAt(QPoint(BookView::kMargin, BookView::kMargin));
}

void ReadAloud::Start()
{
    if (engine_ == Engine::Unavailable || parts_.view->IsEmpty()) return;
    commandTime_.start();
    firstSound_ = -1;
    bookName_ = parts_.book.BookName();
    sentenceStart_ = StartPosition();
    sentenceLength_ = 0;
    trying_ = false;
    PauseMusic();
    SetState(State::Speaking);
    SpeakFrom(sentenceStart_);
}

void ReadAloud::Pause()
{
    if (state_ != State::Speaking) return;
    // Stopped, not paused in the engine: a resume says the sentence again from its start, at
    // once, whatever the engine does with a pause.
    Forget();
    watchdog_.stop();
    if (service_) service_->Stop();
    pauseCaret_ = parts_.view->textCursor().selectionStart();
    SetState(State::Paused);
}

void ReadAloud::Resume()
{
    if (state_ != State::Paused) return;
    commandTime_.start();
    firstSound_ = -1;
    // A click elsewhere while paused: reading goes on from there.
    const int caret = parts_.view->textCursor().selectionStart();
    const int from = caret != pauseCaret_ ? caret : sentenceStart_;
    SetState(State::Speaking);
    SpeakFrom(from);
}

void ReadAloud::Stop()
{
    if (state_ == State::Idle) return;
    Forget();
    watchdog_.stop();
    startWhenOpen_ = false;
    if (service_) service_->Stop();
    parts_.view->SetSpeechHighlight(0, 0);
    SetState(State::Idle);
    ResumeMusic();
}

void ReadAloud::Fail(const QString& reason)
{
    // The service went away (or stopped answering): reading stops, says so once, and the next
    // start connects anew.
    const bool wasActive = state_ != State::Idle || trying_;
    Forget();
    watchdog_.stop();
    trying_ = false;
    service_.reset();
    engine_ = Engine::Closed;
    if (state_ != State::Idle) {
        parts_.view->SetSpeechHighlight(0, 0);
        SetState(State::Idle);
        ResumeMusic();
    }
    UpdateActions();
    if (wasActive)
        Dialogs::Message(parts_.window,
                         QStringLiteral("朗读已停止：") + reason + QStringLiteral("。可以重新开始朗读。"),
                         QStringLiteral("朗读"), MessageIcon::Warning);
}

SentenceCut ReadAloud::NextSentence(int position) const
{
    BookView* view = parts_.view;
    const int end = view->CharacterCount() - 1;
    return NextSentenceFrom(static_cast<std::size_t>(std::clamp(position, 0, end)), static_cast<std::size_t>(end),
                            [view](std::size_t from, std::size_t to) {
                                const QString window = view->Text(static_cast<int>(from), static_cast<int>(to));
                                return std::u16string(reinterpret_cast<const char16_t*>(window.utf16()),
                                                      static_cast<std::size_t>(window.size()));
                            });
}

QString ReadAloud::SpokenAt(int start, int length) const
{
    // As shown: in the chosen script.
    const QString sentence = parts_.view->ShownText(start, start + length);
    const std::u16string spoken = SpokenText(std::u16string_view(reinterpret_cast<const char16_t*>(sentence.utf16()),
                                                                 static_cast<std::size_t>(sentence.size())));
    return QString::fromUtf16(spoken.data(), static_cast<qsizetype>(spoken.size()));
}

void ReadAloud::Forget()
{
    id_ = ++lastId_;
    queuedId_ = 0;
}

void ReadAloud::SpeakFrom(int position)
{
    const SentenceCut cut = NextSentence(position);
    if (cut.length > 0) {
        Speak(static_cast<int>(cut.start), static_cast<int>(cut.length));
        return;
    }
    EndOfText();
}

void ReadAloud::Show(int start, int length)
{
    BookView* view = parts_.view;
    sentenceStart_ = start;
    sentenceLength_ = length;
    view->SetSpeechHighlight(start, length);
    view->ShowRange(start, start + length);
    emit SentenceStarted(start, length);
}

void ReadAloud::Speak(int start, int length)
{
    Show(start, length);
    if (engine_ != Engine::Open) {
        // Said once the service is connected; the sentence is shown meanwhile.
        startWhenOpen_ = true;
        Prepare();
        UpdateActions();
        if (engine_ == Engine::Opening) parts_.commands.Say(QStringLiteral("正在连接语音服务…"));
        return;
    }
    sawSpeaking_ = false;
    watchdog_.start(kBeginBudgetMs);
    Forget();
    service_->Say(SpokenAt(start, length), id_);
    QueueNext();
}

void ReadAloud::QueueNext()
{
    // The next sentence of the text on show waits in the engine's thread, said there the moment
    // this one is done; the next chapter is shown only when this one is done, and said then.
    const SentenceCut next = NextSentence(sentenceStart_ + sentenceLength_);
    if (next.length == 0) return;
    queuedStart_ = static_cast<int>(next.start);
    queuedLength_ = static_cast<int>(next.length);
    queuedId_ = ++lastId_;
    service_->SayNext(SpokenAt(queuedStart_, queuedLength_), queuedId_);
}

void ReadAloud::EndOfText()
{
    // Chapter mode goes on with the next chapter, shown as Ctrl+Right shows it; the whole book
    // on show (or the last chapter) ends here.
    if (stopAtChapterEnd_) {
        stopAtChapterEnd_ = false;
        emit ChapterEndReached();
        if (state_ != State::Idle) Stop();
        return;
    }
    const bool inChapters = parts_.book.ShowsChapter();
    const int current = parts_.chapterList->currentIndex();
    if (inChapters && current < parts_.chapterList->count() - 1) {
        const int next = current + 1;
        advancing_ = true;
        try {
            parts_.commands.GoToChapter(next, true);
        } catch (...) {
            advancing_ = false;
            Stop();
            throw;
        }
        advancing_ = false;
        if (OptionStore::ForRun().Get(kSpeechChapterHeadings))
            SpeakHeading(next);
        else
            SpeakFrom(0);
        return;
    }
    Stop();
}

void ReadAloud::SpeakHeading(int k)
{
    // The heading as the list shows it (in the chosen script); not when the text shown holds it
    // as a line of its own near its start, where it is read anyway.
    QString heading = parts_.chapterList->itemText(k);
    heading.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    heading = heading.trimmed();
    constexpr int kLookAhead = 8192;
    const QString shownStart =
        QLatin1Char('\n') + parts_.view->ShownText(0, std::min(parts_.view->CharacterCount() - 1, kLookAhead));
    bool inText = false;
    for (const QString& line : shownStart.split(QLatin1Char('\n')))
        if (!heading.isEmpty() && line.trimmed() == heading) inText = true;
    if (heading.isEmpty() || engine_ != Engine::Open || inText) {
        SpeakFrom(0);
        return;
    }
    sentenceStart_ = 0;
    sentenceLength_ = 0;
    parts_.view->SetSpeechHighlight(0, 0);
    sawSpeaking_ = false;
    watchdog_.start(kBeginBudgetMs);
    Forget();
    service_->Say(heading, id_);
    QueueNext();  // the chapter's first sentence, said right after the heading
}

void ReadAloud::TextReplaced()
{
    if (advancing_ || state_ == State::Idle) return;
    // Another book: reading ends. Another chapter of this one (the list, the chapter keys, the
    // restore): reading moves to its start.
    if (parts_.book.BookName() != bookName_) {
        Stop();
        return;
    }
    sentenceStart_ = 0;
    sentenceLength_ = 0;
    if (state_ == State::Paused) {
        pauseCaret_ = parts_.view->textCursor().selectionStart();
        return;
    }
    Forget();  // what the engine reports of the old sentence no longer counts
    SpeakFrom(0);
}

void ReadAloud::EngineState(int state, quint64 id)
{
    if (id != 0 && id == queuedId_ && state == QTextToSpeech::Speaking && state_ == State::Speaking) {
        // The sentence queued in the engine began: the highlight moves to it.
        id_ = queuedId_;
        queuedId_ = 0;
        Show(queuedStart_, queuedLength_);
        QueueNext();
    }
    if (id != id_) return;
    if (trying_) {
        if (state == QTextToSpeech::Ready) {
            trying_ = false;
            if (service_) service_->Configure(Settings());
        }
        return;
    }
    if (state_ != State::Speaking) return;
    if (state == QTextToSpeech::Speaking) {
        if (firstSound_ < 0 && commandTime_.isValid()) firstSound_ = commandTime_.elapsed();
        sawSpeaking_ = true;
        const VoiceSettings settings = StoredVoiceSettings(OptionStore::ForRun());
        const double slower = settings.rate < 0 ? 1 - 2 * settings.rate : 1;
        watchdog_.start(kSpeakBudgetMs + static_cast<int>(sentenceLength_ * kSpeakBudgetPerUnitMs * slower));
        return;
    }
    if (state == QTextToSpeech::Ready && sawSpeaking_) {
        watchdog_.stop();
        if (queuedId_ != 0) {
            // The engine goes on with the queued sentence by itself.
            sawSpeaking_ = false;
            watchdog_.start(kBeginBudgetMs);
            return;
        }
        SpeakFrom(sentenceStart_ + sentenceLength_);
    }
}

void ReadAloud::SetState(State state)
{
    if (state_ == state) return;
    state_ = state;
    UpdateActions();
    emit StateChanged();
}

void ReadAloud::UpdateActions()
{
    const bool unavailable = engine_ == Engine::Unavailable;
    QString caption = Caption(state_);
    if (unavailable)
        caption += QStringLiteral("（不可用：") + problem_ + QStringLiteral("）");
    else if (engine_ == Engine::Opening && state_ == State::Speaking)
        caption += QStringLiteral("（正在连接语音服务…）");
    for (QAction* action : {startAction_.data(), trayStart_.data()}) {
        if (!action) continue;
        action->setText(caption);
        action->setToolTip(unavailable ? problem_ : QString());
        action->setEnabled(!unavailable);
    }
    for (QAction* action : {stopAction_.data(), trayStop_.data()})
        if (action) action->setEnabled(state_ != State::Idle);
}

void ReadAloud::PauseMusic()
{
    if (musicPaused_ || !parts_.music.MusicPlaying()) return;
    if (!OptionStore::ForRun().Get(kSpeechPausesMusic)) return;
    parts_.music.PauseMusic();
    musicPaused_ = true;
}

void ReadAloud::ResumeMusic()
{
    if (!musicPaused_) return;
    musicPaused_ = false;
    // Music the user stopped meanwhile (停止) stays stopped.
    parts_.music.PlayMusicOn();
}

}  // namespace txt
