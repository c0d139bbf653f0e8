// Reading aloud on the real main window (offscreen) with the real speech service: the time from
// the command to the engine's state "speaking" (the goal: under 0.5 s), the reader's own share
// of a core while it speaks (the goal: under 5 %), the silence between two sentences as the
// reader drives them (the goal: no longer than the engine's own), and cutting sentences. The
// share is compared with the same window sitting idle for as long, measured in the same run; the
// silence with the same two sentences spoken by the engine alone; the cutting with a plain scan
// of the same text for its stops.
//
// Needs speech-dispatcher with a voice and PulseAudio: the benchmark starts a sound server of its
// own with a null sink (whose monitor is recorded) and a speech-dispatcher of its own in a
// private runtime folder. Without them the speech benchmarks report an error and the rest runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QTimer>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/tform1.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/sentences.h"
#include "shell/read_aloud.h"
#include "shell/speech_service.h"

using namespace txt;

namespace {

// Runs the event loop for `ms` milliseconds.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::u16string SampleText()
{
    std::u16string text;
    const std::u16string paragraph = u"　　他说：“今天天气很好，我们去看看吧。”她笑了笑，没有回答；风从窗外吹进来……\n";
    while (text.size() < (1u << 20)) text += paragraph;
    return text;
}

// A PulseAudio server of this run whose only sink discards the sound, recorded from its monitor
// (16 kHz, mono, 16 bits), and a runtime folder of its own, so that the speech-dispatcher the
// reader spawns is a new one that plays there.
struct SoundServer {
    QTemporaryDir runtime;
    QProcess pulse;
    QProcess monitor;
    bool running = false;

    void Start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty() || !runtime.isValid())
            return;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), runtime.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime.path());
        pulse.setProcessEnvironment(env);
        pulse.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"), QStringLiteral("--disable-shm=true"),
                     QStringLiteral("--load=module-null-sink sink_name=bench_null"),
                     QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1")
                         .arg(runtime.path())});
        if (!pulse.waitForStarted()) return;
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1/native").arg(runtime.path()).toUtf8());
        QElapsedTimer wait;
        wait.start();
        while (!QFile::exists(runtime.filePath(QStringLiteral("native"))) && wait.elapsed() < 20000) Wait(50);
        monitor.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("bench_null.monitor"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        running = monitor.waitForStarted();
    }

    ~SoundServer()
    {
        // The speech-dispatcher spawned in this run's folder, and its modules.
        const QString socket = runtime.filePath(QStringLiteral("speech-dispatcher/speechd.sock"));
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (number && cmdline.open(QIODevice::ReadOnly) &&
                QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(socket))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        monitor.kill();
        monitor.waitForFinished();
        pulse.kill();
        pulse.waitForFinished();
    }

    // What the sink plays from now on.
    void Begin() { monitor.readAllStandardOutput(); }
    // What it played since Begin, once the recording has caught up.
    QByteArray End()
    {
        Wait(400);
        return monitor.readAllStandardOutput();
    }
};

SoundServer* sound = nullptr;
SoundServer& Sound()
{
    return *sound;
}

// The longest silence between the first and the last sound of a recording, in milliseconds,
// counted in 10 ms frames: a frame is silent when no sample reaches 1 % of full scale.
struct Silence {
    double longestMs = -1;
    double soundMs = 0;
};
Silence InnerSilence(const QByteArray& pcm)
{
    constexpr int kFrame = 160;
    constexpr int kThreshold = 330;
    std::vector<bool> loud;
    for (qsizetype at = 0; at + 2 * kFrame <= pcm.size(); at += 2 * kFrame) {
        int peak = 0;
        for (int i = 0; i < kFrame; ++i) {
            const auto sample = static_cast<qint16>(static_cast<quint8>(pcm[at + 2 * i]) |
                                                    (static_cast<quint8>(pcm[at + 2 * i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        loud.push_back(peak >= kThreshold);
    }
    const auto first = std::find(loud.begin(), loud.end(), true);
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    Silence silence;
    if (first == loud.end()) return silence;
    silence.soundMs = static_cast<double>(last - first) * 10;
    int run = 0, longest = 0;
    for (auto it = first; it != last; ++it) {
        run = *it ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    silence.longestMs = longest * 10.0;
    return silence;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The window with a book of many short sentences, and the engine connected (the first
// connection lists the service's voices, which takes seconds; it is reported, not timed).
struct Reading {
    QTemporaryDir folder;
    QString path;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    double connectSeconds = -1;

    Reading()
    {
        SetProgramFolderForTesting(QFile::encodeName(folder.path()).toStdString());
        Dialogs::SetScript(&script);
        std::string book = Utf8ToGbk("书名\r\n第一章 开始\r\n");
        for (int i = 0; i < 400; ++i) book += Utf8ToGbk("　　天亮了，我们出发吧。路很远，风很大。\r\n");
        book += Utf8ToGbk("第二章 结束\r\n　　到了。\r\n");
        path = folder.filePath(QStringLiteral("book.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(book.data(), static_cast<qint64>(book.size()));
        file.close();
        form = std::make_unique<TForm1>();
        form->resize(700, 540);
        form->show();
        form->OpenChosenBook(path);
        QElapsedTimer connect;
        connect.start();
        form->readAloud()->Prepare();
        while (!form->readAloud()->EngineReady() && form->readAloud()->Problem().isEmpty() && connect.elapsed() < 120000)
            Wait(20);
        if (form->readAloud()->EngineReady()) connectSeconds = connect.elapsed() / 1000.0;
    }
    ~Reading()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
    bool Ready() const { return form->readAloud()->EngineReady(); }
};

Reading& Window()
{
    static Reading reading;
    return reading;
}

void BM_CommandToSpeaking(benchmark::State& state)
{
    Reading& r = Window();
    if (!r.Ready()) {
        state.SkipWithError("no speech service");
        return;
    }
    ReadAloud& reader = *r.form->readAloud();
    double worst = 0, total = 0;
    int rounds = 0;
    for (auto _ : state) {
        reader.Start();
        QElapsedTimer wait;
        wait.start();
        while (reader.FirstSoundDelay() < 0 && wait.elapsed() < 10000) Wait(1);
        const double ms = static_cast<double>(reader.FirstSoundDelay());
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
        total += ms;
        ++rounds;
        Wait(300);  // some sound, then the next command
        reader.Stop();
        Wait(200);
    }
    state.counters["mean_ms"] = total / rounds;
    state.counters["worst_ms"] = worst;
    state.counters["first_connect_s"] = r.connectSeconds;
}
BENCHMARK(BM_CommandToSpeaking)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The reader's CPU over 5 s of speaking, against 5 s of the same window idle.
void BM_CpuWhileSpeaking(benchmark::State& state)
{
    Reading& r = Window();
    if (!r.Ready()) {
        state.SkipWithError("no speech service");
        return;
    }
    ReadAloud& reader = *r.form->readAloud();
    constexpr int kMs = 5000;
    double speaking = 0, idle = 0;
    int sentences = 0;
    for (auto _ : state) {
        double cpu = CpuSeconds();
        Wait(kMs);
        idle = (CpuSeconds() - cpu) / (kMs / 1000.0);

        QObject counter;
        QObject::connect(&reader, &ReadAloud::SentenceStarted, &counter, [&] { ++sentences; });
        reader.Start();
        cpu = CpuSeconds();
        Wait(kMs);
        speaking = (CpuSeconds() - cpu) / (kMs / 1000.0);
        reader.Stop();
    }
    state.counters["core_percent_speaking"] = speaking * 100;
    state.counters["core_percent_idle"] = idle * 100;
    state.counters["ratio_to_idle"] = idle > 0 ? speaking / idle : 0;
    state.counters["sentences"] = sentences;
}
BENCHMARK(BM_CpuWhileSpeaking)->Iterations(1)->Unit(benchmark::kMillisecond);

// A client of speech-dispatcher's own protocol on its socket: the engine with neither the reader
// nor Qt in between, messages queued as fast as they are given.
class DispatcherClient {
public:
    explicit DispatcherClient(const QString& socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return;
        std::copy(path.begin(), path.end(), address.sun_path);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0 && !Ok(Command("SET self CLIENT_NAME bench:txtreader:gap"), "208")) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~DispatcherClient()
    {
        if (fd_ < 0) return;
        Command("QUIT");
        ::close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }

    bool ChooseVoice(const std::string& name) { return Ok(Command("SET self SYNTHESIS_VOICE " + name), "2"); }

    // Queues a message: the call returns as soon as the service has it.
    bool Speak(const std::string& utf8) { return Ok(Command("SPEAK"), "230") && Ok(Command(utf8 + "\r\n."), "225"); }

private:
    static bool Ok(const std::vector<std::string>& reply, const char* code)
    {
        return !reply.empty() && reply.back().rfind(code, 0) == 0;
    }

    // The reply's lines: "NNN-..." go on, "NNN ..." ends it.
    std::vector<std::string> Command(const std::string& line)
    {
        std::vector<std::string> reply;
        const std::string out = line + "\r\n";
        if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return reply;
        while (true) {
            const std::size_t end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                char chunk[4096];
                const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
                if (n <= 0) return reply;
                buffer_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            reply.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 2);
            if (reply.back().size() < 4 || reply.back()[3] != '-') return reply;
        }
    }

    int fd_ = -1;
    std::string buffer_;
};

// Two sentences with nothing inside them that the voice pauses at as long as at a full stop.
constexpr char16_t kFirst[] = u"天亮了。";
constexpr char16_t kSecond[] = u"我们出发吧。";

// The silence between two sentences: read aloud by the reader (a book of the two sentences),
// against the engine alone given the same two sentences as one utterance; as two utterances
// through Qt, the second one said in the engine's thread the moment the first one is done; and
// as two messages queued in speech-dispatcher at once, on its own socket. With the argument 1
// the windows' thread is kept busy 40 ms in every 50 (as by laying out a large book): the
// reader's silence must not grow with it.
void BM_SilenceBetweenSentences(benchmark::State& state)
{
    Reading& r = Window();
    if (!r.Ready() || !Sound().running) {
        state.SkipWithError("no speech service or no sound server");
        return;
    }
    const QString first = QString::fromUtf16(kFirst), second = QString::fromUtf16(kSecond);
    const QString twoSentences = r.folder.filePath(QStringLiteral("two.txt"));
    {
        const std::string bytes = Utf8ToGbk(QString(first + second + QStringLiteral("\r\n")).toStdString());
        QFile file(twoSentences);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    r.form->OpenChosenBook(twoSentences);
    ReadAloud& reader = *r.form->readAloud();
    // One voice for all: the one offered first (a Chinese one).
    const QString voice = reader.Voices().value(0);
    OptionStore::ForRun().Set(kSpeechVoice, FromQ(voice));
    reader.ApplySettings();

    SpeechService engine;
    SpeechEngineHost* host = engine.Host();
    bool open = false;
    QObject::connect(host, &SpeechEngineHost::Opened, host, [&](const QString& problem) { open = problem.isEmpty(); });
    engine.Open(QString());
    QElapsedTimer wait;
    wait.start();
    while (!open && wait.elapsed() < 60000) Wait(20);
    engine.Configure(StoredVoiceSettings(OptionStore::ForRun()));
    // The engine's own: the second utterance is given in the engine's thread as the first ends.
    quint64 done = 0;
    QObject::connect(
        host, &SpeechEngineHost::StateChanged, host,
        [&, host](int engineState, quint64 id) {
            if (engineState != QTextToSpeech::Ready) return;
            if (id == 1) host->Say(second, 2);
            if (id == 2 || id == 3) done = id;
        },
        Qt::DirectConnection);

    DispatcherClient dispatcher(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) +
                                QStringLiteral("/speech-dispatcher/speechd.sock"));
    const bool dispatcherReady = dispatcher.Connected() && dispatcher.ChooseVoice(voice.toStdString());

    QTimer busy;
    busy.setInterval(50);
    QObject::connect(&busy, &QTimer::timeout, [] {
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 40) {
        }
    });
    if (state.range(0) != 0) busy.start();

    std::vector<double> byReader, oneUtterance, twoUtterances, queued, spoken;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            Sound().Begin();
            reader.Start();
            wait.start();
            while (reader.Active() && wait.elapsed() < 20000) Wait(5);
            const Silence read = InnerSilence(Sound().End());
            byReader.push_back(read.longestMs);
            spoken.push_back(read.soundMs);

            done = 0;
            Sound().Begin();
            engine.Say(first + second, 3);
            wait.start();
            while (done != 3 && wait.elapsed() < 20000) Wait(5);
            oneUtterance.push_back(InnerSilence(Sound().End()).longestMs);

            done = 0;
            Sound().Begin();
            engine.Say(first, 1);
            wait.start();
            while (done != 2 && wait.elapsed() < 20000) Wait(5);
            twoUtterances.push_back(InnerSilence(Sound().End()).longestMs);
        }
        // Last: what this client leaves set in the service's speech module may change how the
        // others' speech sounds.
        for (int round = 0; dispatcherReady && round < 5; ++round) {
            Sound().Begin();
            dispatcher.Speak(first.toStdString());
            dispatcher.Speak(second.toStdString());
            Wait(static_cast<int>(Median(spoken) * 2) + 1000);
            queued.push_back(InnerSilence(Sound().End()).longestMs);
        }
    }
    state.counters["reader_ms"] = Median(byReader);
    state.counters["one_utterance_ms"] = Median(oneUtterance);
    state.counters["two_utterances_ms"] = Median(twoUtterances);
    state.counters["reader_minus_two_ms"] = Median(byReader) - Median(twoUtterances);
    state.counters["reader_minus_one_ms"] = Median(byReader) - Median(oneUtterance);
    state.counters["queued_in_service_ms"] = Median(queued);
    state.counters["reader_minus_queued_ms"] = Median(byReader) - Median(queued);
    state.SetLabel("voice " + voice.toStdString() +
                   (dispatcherReady ? std::string() : ", speech-dispatcher's own socket not reached"));
    state.counters["sound_ms"] = Median(spoken);
    r.form->OpenChosenBook(r.path);
}
BENCHMARK(BM_SilenceBetweenSentences)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CutSentences(benchmark::State& state)
{
    const std::u16string text = SampleText();
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const SentenceCut cut =
                NextSpokenSentence(std::u16string_view(text).substr(pos, 4096), pos + 4096 >= text.size());
            pos += cut.start + cut.length;
            if (cut.length) ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["sentences"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_CutSentences)->Unit(benchmark::kMillisecond);

// Baseline: counting the stops of the same text.
void BM_CountStops(benchmark::State& state)
{
    const std::u16string text = SampleText();
    for (auto _ : state) {
        const auto n = std::count_if(text.begin(), text.end(), [](char16_t c) {
            return c == u'。' || c == u'！' || c == u'？' || c == u'；' || c == u'\n';
        });
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_CountStops)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SoundServer server;
    sound = &server;
    server.Start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
