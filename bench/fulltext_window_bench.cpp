// Full-text mode and saving on the real main window (offscreen) with the 100 MB synthetic book:
// the command to the first screen drawn, scrolling, the save's write, and the peak memory.
// Ratios are against baselines measured in the same run: the old quadratic line-break rewrite
// for the view's text, and a plain write of the book's bytes for the save.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/book.h"
#include "reader/file_replace.h"
#include "reader/line_breaks.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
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
};

const Text& Book()
{
    static const Text text = LoadBookFile(bench::SyntheticBookFile());
    return text;
}

// Draws the view now, as the first screen after a command.
void DrawView(TForm1& form)
{
    form.redt1()->viewport()->repaint();
}

// The old way to the view's text: the conversion, then "\r\n" -> "\n" by QString::replace.
void BM_ViewTextOldReplace(benchmark::State& state)
{
    for (auto _ : state) {
        QString s = ToQ(Book());
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        benchmark::DoNotOptimize(s.constData());
    }
}

// The new way: the conversion, then one linear pass over the line breaks.
void BM_ViewTextLinear(benchmark::State& state)
{
    for (auto _ : state) {
        std::u16string s = GbkToUtf16(Book());
        DropCrBeforeLf(s);
        benchmark::DoNotOptimize(s.data());
    }
}

// The standard control taking a whole book's text, the view's share of full-text mode.
void BM_ViewSetPlainText(benchmark::State& state)
{
    std::u16string s = GbkToUtf16(Book());
    DropCrBeforeLf(s);
    const QString text =
        QString::fromRawData(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
    QPlainTextEdit edit;
    for (auto _ : state) {
        edit.setPlainText(text);
        state.PauseTiming();
        edit.clear();
        state.ResumeTiming();
    }
}

// The save's text back from the view: the control's plain text, the conversion, the line breaks.
void BM_SaveTextFromView(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.form->A3Click();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString plain = w.form->redt1()->toPlainText();
        state.counters["toPlainText_ms"] = Seconds(start) * 1000;
        Text text = FromQ(plain);
        state.counters["fromQ_ms"] = Seconds(start) * 1000;
        LfToCrLf(text);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_FullTextFirstScreen(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.form->A3Click();
        DrawView(*w.form);
        state.SetIterationTime(Seconds(start));
        state.PauseTiming();
        w.form->SetViewText(Text("x"));
        state.ResumeTiming();
    }
    // The process's peak so far: the book (and, before it, its generation) plus the view.
    state.counters["peak_MB"] = static_cast<double>(bench::PeakResidentBytes()) / (1 << 20);
    state.counters["file_MB"] = static_cast<double>(Book().size()) / (1 << 20);
}

void BM_FullTextScroll(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    w.form->A3Click();
    DrawView(*w.form);
    QScrollBar* bar = w.form->redt1()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        switch (step++ % 3) {
            case 0:  // Ctrl+End
                w.form->redt1()->moveCursor(QTextCursor::End);
                break;
            case 1:  // the scroll bar dragged to the middle
                bar->setValue(bar->maximum() / 2);
                break;
            default:  // Page Down
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                break;
        }
        DrawView(*w.form);
        state.SetIterationTime(Seconds(start));
    }
}

// The floor of a save: the book's bytes written to a file, and (Arg 1) synced to the disk.
void BM_SaveFloorWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("floor.txt"))).toStdString();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, Book().data(), Book().size()));
        if (state.range(0) != 0) fsync(fd);
        close(fd);
    }
}

// Arg 0: a GBK book, written from its own bytes; Arg 1: the same text as a UTF-8 book, whose
// save converts it back to UTF-8.
void BM_SaveFullText(benchmark::State& state)
{
    Window w;
    w.form->Book().ReplaceBook(Book(), {}, {}, TextEncoding{});
    if (state.range(0) == 1) w.form->Book().SetEncoding(TextEncoding{TextEncoding::Kind::Utf8, false});
    w.form->A3Click();
    const QString path = w.folder.filePath(QStringLiteral("saved.txt"));
    for (auto _ : state) {
        w.script.files.push_back(path);
        w.form->Save1Click();
        // Its two steps on their own: the text to write, and the file's replacement.
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        Text buffer;
        const std::string_view text = w.form->ViewBytes(buffer);
        state.counters["text_ms"] = Seconds(start) * 1000;
        start = std::chrono::steady_clock::now();
        ReplaceFile(path.toStdString(), text);
        state.counters["replace_ms"] = Seconds(start) * 1000;
        state.ResumeTiming();
    }
    QFile f(path);
    if (state.range(0) == 0) state.counters["same_bytes"] = f.size() == static_cast<qint64>(Book().size()) ? 1 : 0;
}

// The open command on a book of one heading, which it shows whole, to the first screen drawn.
void BM_OpenFullText(benchmark::State& state)
{
    Window w;
    const QString file = QString::fromStdString(bench::SyntheticFullTextBookFile());
    for (auto _ : state) {
        w.script.files.push_back(file);
        const auto start = std::chrono::steady_clock::now();
        w.form->Open1Click();
        DrawView(*w.form);
        state.SetIterationTime(Seconds(start));
        state.PauseTiming();
        w.form->SetViewText(Text("x"));
        state.ResumeTiming();
    }
    state.counters["headings"] = w.form->ChapterCount();
}

// The whole process's peak memory in full-text mode, in a process of its own (the benchmark's
// own process holds a copy of the book): the window shown, the open command on a book it shows
// whole, the first screen drawn, then Ctrl+End drawn.
}  // namespace

int PeakOfOpening(const char* file)
{
    Window w;
    const std::size_t window = bench::PeakResidentBytes();
    w.form->OpenChosenBook(QString::fromLocal8Bit(file));
    DrawView(*w.form);
    w.form->redt1()->moveCursor(QTextCursor::End);
    DrawView(*w.form);
    std::printf("%zu %zu %d\n", window, bench::PeakResidentBytes(), w.form->ChapterCount());
    return 0;
}

namespace {

void BM_FullTextPeakMemory(benchmark::State& state)
{
    const std::string file = bench::SyntheticFullTextBookFile();
    double window = 0, peak = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-of-opening"), QString::fromStdString(file)});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() < 2) {
            state.SkipWithError("the measuring process gave no figures");
            return;
        }
        window = fields[0].toDouble() / (1 << 20);
        peak = fields[1].toDouble() / (1 << 20);
    }
    const double fileMb = static_cast<double>(QFile(QString::fromStdString(file)).size()) / (1 << 20);
    state.counters["window_MB"] = window;
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = fileMb;
    state.counters["peak_per_file"] = peak / fileMb;
}

// The open command to the first chapter drawn, with its ~10,000 headings listed one by one.
void BM_OpenFirstChapter(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        w.script.files.push_back(QString::fromStdString(bench::SyntheticBookFile()));
        const auto start = std::chrono::steady_clock::now();
        w.form->Open1Click();
        DrawView(*w.form);
        state.SetIterationTime(Seconds(start));
    }
    state.counters["headings"] = w.form->ChapterCount();
}

// Its baseline: reading the book and scanning its headings without a window.
void BM_OpenWithoutWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const Text text = LoadBookFile(bench::SyntheticBookFile());
        benchmark::DoNotOptimize(ScanHeadings(text).size());
    }
}

}  // namespace

BENCHMARK(BM_OpenWithoutWindow)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFirstChapter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewTextOldReplace)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewTextLinear)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSetPlainText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTextFromView)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFullText)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextFirstScreen)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextScroll)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloorWrite)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFullText)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak-of-opening") == 0) return PeakOfOpening(argv[2]);
    benchmark::Initialize(&argc, argv);
    Book();  // the synthetic book is made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
