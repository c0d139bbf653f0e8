// Reading in the other script (繁简转换) on the real main window (offscreen): a 30 KB chapter
// converted and drawn, and the 100 MB synthetic book in full-text mode with conversion on (the
// first screen, Page Down, memory while paging through), and Save of a long book in full-text
// mode with conversion on (the window's longest stall while it converts). Ratios are against the
// same steps with the book's own characters, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "app/tform1.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/script_choice.h"
#include "reader/script_convert.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

std::size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * 4096;
}

struct Window {
    QTemporaryDir folder;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    Window()
    {
        SetProgramFolderForTesting(QFile::encodeName(folder.path()).toStdString());
        Dialogs::SetScript(&script);
        form = std::make_unique<TForm1>();
        form->resize(700, 540);
        form->show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
    // Arg 0: the book's own characters; 1: traditional (s2t), loaded before the timing.
    void UseScript(int arg) { form->scripts()->Choose(arg == 0 ? Script::Original : Script::Traditional); }
};

// A chapter of about 30 KB from a real novel of the corpus.
const Text& Chapter()
{
    static const Text text = [] {
        const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/sanguo-gbk.txt");
        return book.substr(book.size() / 3, 30 * 1024);
    }();
    return text;
}

const Text& Book()
{
    static const Text text = LoadBookFile(bench::SyntheticBookFile());
    return text;
}

void Draw(TForm1& form)
{
    form.redt1()->viewport()->repaint();
}

void BM_LoadDictionary(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ScriptConverter::Load(Script::Traditional).get());
}

// The whole 30 KB converted at once (what Save and txtbook do), for scale.
void BM_ConvertChapterWhole(benchmark::State& state)
{
    const auto converter = ScriptConverter::Load(Script::Traditional);
    const std::u16string text = GbkToUtf16(Chapter());
    for (auto _ : state) benchmark::DoNotOptimize(converter->Convert(text).text.data());
    state.counters["chars"] = static_cast<double>(text.size());
}

// A chapter shown and drawn, the view converting what is on screen.
void BM_ChapterShownAndDrawn(benchmark::State& state)
{
    Window w;
    w.UseScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.form->redt1()->SetText(Chapter());
        Draw(*w.form);
        state.SetIterationTime(Seconds(start));
    }
}

void BM_FullTextFirstScreen(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.UseScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.form->A3Click();
        Draw(*w.form);
        state.SetIterationTime(Seconds(start));
        state.PauseTiming();
        w.form->SetViewText(Text("x"));
        state.ResumeTiming();
    }
}

// Page Down from places all over the book, each page drawn; the memory after paging through the
// book against the memory after the first page.
void BM_FullTextPageDown(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.UseScript(static_cast<int>(state.range(0)));
    w.form->A3Click();
    Draw(*w.form);
    QScrollBar* bar = w.form->redt1()->verticalScrollBar();
    const std::size_t before = ResidentBytes();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (step++ % 20 == 0) {
            // Another part of the book now and then.
            bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * (step * 7919 % 1000) / 1000));
            Draw(*w.form);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(w.form->redt1(), &key);
        Draw(*w.form);
        state.SetIterationTime(Seconds(start));
    }
    state.counters["rss_growth_MB"] = (static_cast<double>(ResidentBytes()) - static_cast<double>(before)) / (1 << 20);
}

// Save (保存当前) of a 20 MB part of the synthetic book in full-text mode: Arg 0 its own
// characters (written from its bytes), Arg 1 converted (s2t) off the window's thread. The
// window's longest stall is the longest gap between ticks of a 1 ms timer of its thread;
// sync_ms is how long the same conversion takes when done at once on the window's thread (what
// Save did before), for scale.
void BM_SaveLongBookConverted(benchmark::State& state)
{
    Window w;
    std::string part = Book().substr(0, 20u << 20);
    part.resize(part.rfind('\n') + 1);
    w.form->Book().ReplaceBook(part, {}, {}, TextEncoding{});
    w.form->A3Click();
    w.UseScript(static_cast<int>(state.range(0)));
    const QString path = w.folder.filePath(QStringLiteral("saved.txt"));
    double longest = 0;
    auto last = std::chrono::steady_clock::now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, Seconds(last));
        last = std::chrono::steady_clock::now();
    });
    for (auto _ : state) {
        w.script.files.push_back(path);
        longest = 0;
        tick.start();
        last = std::chrono::steady_clock::now();
        const auto start = std::chrono::steady_clock::now();
        w.form->Save1Click();
        state.SetIterationTime(Seconds(start));
        longest = std::max(longest, Seconds(last));
        tick.stop();
    }
    state.counters["longest_stall_ms"] = longest * 1000;
    state.counters["MB"] = static_cast<double>(part.size()) / (1 << 20);
    if (state.range(0) == 1) {
        const auto start = std::chrono::steady_clock::now();
        Text buffer;
        benchmark::DoNotOptimize(w.form->ViewBytes(buffer).size());
        state.counters["sync_ms"] = Seconds(start) * 1000;
        QFile saved(path);
        state.counters["same_bytes"] = saved.open(QIODevice::ReadOnly) && saved.readAll().toStdString() == buffer;
    }
}

BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertChapterWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChapterShownAndDrawn)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextFirstScreen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullTextPageDown)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_SaveLongBookConverted)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
