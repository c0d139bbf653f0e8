// Reading comfort on the real main window (offscreen) with the 100 MB synthetic book: full-text
// mode's first screen and Page Down with every typesetting option and the night theme on, against
// the same without them in the same run; and what auto-scroll costs the processor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>

#include "comfort/reading_comfort.h"
#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "reader/book.h"
#include "comfort/theme.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The event loop, idle but for what it has to do, for a while.
void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const Text& Book()
{
    static const Text text = LoadBookFile(bench::SyntheticBookFile());
    return text;
}

struct Window {
    QTemporaryDir folder;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    // Arg 1: every option on.
    explicit Window(bool options)
    {
        SetProgramFolderForTesting(QFile::encodeName(folder.path()).toStdString());
        Dialogs::SetScript(&script);
        form = std::make_unique<TForm1>();
        form->resize(1000, 700);
        form->show();
        if (options) {
            Typesetting t;
            t.lineSpacingPercent = 160;
            t.paragraphSpacing = 8;
            t.leftMargin = 40;
            t.rightMargin = 40;
            t.maxWidth = 700;
            t.uniformIndent = true;
            t.hideBlankLines = true;
            form->Comfort()->ApplyTypesetting(t);
            ApplyTheme(form->Parts(), ThemeKind::Night, PresetColors(ThemeKind::Night));
        }
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
};

void BM_FullTextFirstScreen(benchmark::State& state)
{
    Window w(state.range(0) != 0);
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.form->A3Click();
        w.form->redt1()->viewport()->repaint();
        state.SetIterationTime(Seconds(start));
        state.PauseTiming();
        w.form->SetViewText(Text("x"));
        state.ResumeTiming();
    }
}

void BM_FullTextPageDown(benchmark::State& state)
{
    Window w(state.range(0) != 0);
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.form->A3Click();
    QScrollBar* bar = w.form->redt1()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    w.form->redt1()->viewport()->repaint();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        w.form->redt1()->viewport()->repaint();
        state.SetIterationTime(Seconds(start));
    }
}

// Auto-scroll at the default speed for three seconds of the event loop: the share of one core
// the whole process used meanwhile.
void BM_AutoScrollProcessor(benchmark::State& state)
{
    Window w(state.range(0) != 0);
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.form->A3Click();
    w.form->redt1()->viewport()->repaint();
    double share = 0;
    for (auto _ : state) {
        w.form->Comfort()->SetAutoScrollSpeed(30);
        w.form->Comfort()->StartAutoScroll();
        // A second of warming up (the window's first showing, the first layouts), then three.
        RunEventLoop(1000);
        const double cpu = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunEventLoop(3000);
        w.form->Comfort()->StopAutoScroll();
        share = (ProcessCpuSeconds() - cpu) / (wall.elapsed() / 1000.0);
    }
    state.counters["core_percent"] = share * 100;
}

}  // namespace

BENCHMARK(BM_FullTextFirstScreen)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextPageDown)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoScrollProcessor)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Book();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
