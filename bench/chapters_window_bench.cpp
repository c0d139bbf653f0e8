// The chapters' helpers on the 100 MB synthetic book (about 10,000 chapters): the check behind the
// rule advice bar against the open path it follows (the goal: at most a tenth more), and the
// chapter panel filling its 10,000 chapters and filtering as one types (the goal: 50 ms each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/tform1.h"
#include "chapters/chapter_panel.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "reader/chapter_advice.h"
#include "reader/chapter_rules.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

void BM_OpenPath(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(bench::OpenBook(bench::SyntheticBookFile()));
}
BENCHMARK(BM_OpenPath)->Unit(benchmark::kMillisecond);

// What the opening adds: the flaws of 默认's list (and 自动's scan, were the list poor).
void BM_AdviceCheck(benchmark::State& state)
{
    const bench::OpenedBook opened = bench::OpenBook(bench::SyntheticBookFile());
    const ChapterList list = ScanWithRule(opened.book.text, ChapterRules().front(), false);
    bool offered = false;
    for (auto _ : state) {
        const RuleAdvice advice = AdviseRule(opened.book.text, list, true);
        offered = advice.offerAuto;
        benchmark::DoNotOptimize(advice);
    }
    state.counters["entries"] = static_cast<double>(list.entries.size());
    state.counters["offered"] = offered ? 1 : 0;
}
BENCHMARK(BM_AdviceCheck)->Unit(benchmark::kMillisecond);

struct Window {
    QTemporaryDir folder;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    Window()
    {
        SetProgramFolderForTesting(QFile::encodeName(folder.path()).toStdString());
        Dialogs::SetScript(&script);
        form = std::make_unique<TForm1>();
        form->resize(900, 600);
        form->show();
        form->OpenChosenBook(QFile::decodeName(QByteArray::fromStdString(bench::SyntheticBookFile())));
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
    ChapterPanel* Panel() const { return form->findChild<ChapterPanel*>(); }
};

std::unique_ptr<Window> window;
Window& OpenWindow()
{
    if (!window) {
        window = std::make_unique<Window>();
        window->Panel()->show();
        QCoreApplication::processEvents();
    }
    return *window;
}

void BM_PanelFill(benchmark::State& state)
{
    Window& w = OpenWindow();
    for (auto _ : state) {
        w.Panel()->Refill();
        w.Panel()->Tree()->viewport()->repaint();
    }
    state.counters["chapters"] = static_cast<double>(w.form->cbb1()->count());
}
BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond);

// One key typed into the filter: a number, then a word, then nothing, drawn each time.
void BM_PanelFilterKey(benchmark::State& state)
{
    Window& w = OpenWindow();
    const QString typed[] = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("第"),
                             QString()};
    std::size_t i = 0;
    for (auto _ : state) {
        w.Panel()->Filter()->setText(typed[i++ % std::size(typed)]);
        w.Panel()->Tree()->viewport()->repaint();
    }
}
BENCHMARK(BM_PanelFilterKey)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    benchmark::Shutdown();
    return 0;
}
