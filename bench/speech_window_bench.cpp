// Reading aloud on the real main window (offscreen) with the real speech service: the time from
// the command to the engine's state "speaking" (the goal: under 0.5 s), the reader's own share
// of a core while it speaks (the goal: under 5 %), and cutting sentences. The share is compared
// with the same window sitting idle for as long, measured in the same run; the cutting with a
// plain scan of the same text for its stops.
//
// Needs speech-dispatcher with a voice, and a sound server (tools/test-all.sh starts one with a
// null sink); without them the speech benchmarks report an error and the rest runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/tform1.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "reader/sentences.h"
#include "shell/read_aloud.h"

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

// The window with a book of many short sentences, and the engine connected (the first
// connection lists the service's voices, which takes seconds; it is reported, not timed).
struct Reading {
    QTemporaryDir folder;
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
        const QString path = folder.filePath(QStringLiteral("book.txt"));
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
        form->readAloud->Prepare();
        while (!form->readAloud->EngineReady() && form->readAloud->Problem().isEmpty() && connect.elapsed() < 120000)
            Wait(20);
        if (form->readAloud->EngineReady()) connectSeconds = connect.elapsed() / 1000.0;
    }
    ~Reading()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
    bool Ready() const { return form->readAloud->EngineReady(); }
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
    ReadAloud& reader = *r.form->readAloud;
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
    ReadAloud& reader = *r.form->readAloud;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
