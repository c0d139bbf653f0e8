// The reader's hot paths on a 100 MB synthetic book and on the real books: the heading scan
// (JIT against the interpreter in the same run), the whole open path, the last chapter's cut,
// and the peak memory with the book open.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/book.h"
#include "reader/chapter.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

// The book is generated and put through the loading rule on the first call only; later calls
// return the same static copy, and each caller takes it before its timed loop, so no timing pays
// for the generation.
const Text& SyntheticText()
{
    static const Text text =
        ApplyLoadingRule(bench::SyntheticBook(bench::kSyntheticBytes, bench::kSyntheticChapterBytes));
    return text;
}

const Text& CorpusText(const char* name)
{
    // Each corpus file is read once and kept for the whole run. A request is matched by a linear
    // search over the names already loaded; a new name is read from TXT_CORPUS_DIR and appended.
    static std::vector<std::pair<std::string, Text>> cache;
    for (const auto& [n, t] : cache)
        if (n == name) return t;
    cache.emplace_back(name, LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + name));
    return cache.back().second;
}

void Scan(benchmark::State& state, const Text& text, HeadingScanner::Engine engine)
{
    std::size_t headings = 0;
    for (auto _ : state) {
        // A fresh scanner on each pass puts its setup inside the timing.
        HeadingScanner scanner(engine);
        // Reset on each pass, so the counter reports the headings of one scan, not the sum over
        // all passes.
        headings = 0;
        scanner.Scan(text, [&](std::string_view) {
            ++headings;
            return true;
        });
        benchmark::DoNotOptimize(headings);
    }
    // Throughput is passes times the text's size: three passes over 100 MB count as 300 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["headings"] = static_cast<double>(headings);
}

void BM_ScanJit(benchmark::State& state)
{
    // The JIT and interpreter pairs scan the same text in the same run, so their times compare
    // directly.
    Scan(state, SyntheticText(), HeadingScanner::Engine::Jit);
}
void BM_ScanInterpreter(benchmark::State& state)
{
    Scan(state, SyntheticText(), HeadingScanner::Engine::Interpreter);
}
void BM_ScanJitCorpus(benchmark::State& state)
{
    Scan(state, CorpusText("shuihu-gbk.txt"), HeadingScanner::Engine::Jit);
}
void BM_ScanInterpreterCorpus(benchmark::State& state)
{
    Scan(state, CorpusText("shuihu-gbk.txt"), HeadingScanner::Engine::Interpreter);
}

// Read, loading rule, scan and the first chapter's cut: the open command without a window.
void BM_OpenPath(benchmark::State& state)
{
    const std::string& path = bench::SyntheticBookFile();
    std::size_t size = 0;
    for (auto _ : state) {
        bench::OpenedBook book = bench::OpenBook(path);
        // The size comes from the loaded text, after the loading rule, not from the file on disk.
        size = book.book.text.size();
        benchmark::DoNotOptimize(book.first.chapterText.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_OpenPathCorpus(benchmark::State& state)
{
    for (auto _ : state) {
        bench::OpenedBook book = bench::OpenBook(std::string(TXT_CORPUS_DIR) + "/hongloumeng-gbk.txt");
        benchmark::DoNotOptimize(book.first.chapterText.data());
    }
}

void BM_ReadFile(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(bench::SyntheticBookFile()).data());
}

// The loading rule alone, in place on a buffer whose pages are already there.
void BM_LoadingRule(benchmark::State& state)
{
    const std::string file = ReadWholeFile(bench::SyntheticBookFile());
    std::string buffer;
    // Room for twice the file is reserved once, so assign never reallocates between passes.
    buffer.reserve(file.size() * 2);
    for (auto _ : state) {
        state.PauseTiming();
        // Refilling the buffer with the unmodified file is paused, so only the rule's own work is
        // timed.
        buffer.assign(file);
        state.ResumeTiming();
        ApplyLoadingRuleInPlace(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The last chapter: each showing searches the book from its start.
void BM_ShowLastChapter(benchmark::State& state)
{
    const Text& text = SyntheticText();
    static const std::vector<Text> entries = ScanHeadings(text);
    const int count = static_cast<int>(entries.size());
    // Hands out heading i, and an empty Text for any index outside the list. Index count - 1 is
    // the last heading: with 10,000 headings it asks for 9,999.
    const auto entry = [&](int i) { return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : Text(); };
    for (auto _ : state) {
        ChapterCut cut = CutChapter(text, entry, count, count - 1);
        benchmark::DoNotOptimize(cut.chapterText.data());
    }
    state.counters["chapters"] = count;
}

// Peak memory with the synthetic book open, against the file's size: measured in a fresh
// child process, so nothing the other benchmarks hold counts.
void BM_PeakMemoryOpen(benchmark::State& state)
{
    const std::string& path = bench::SyntheticBookFile();
    std::size_t peak = 0;
    std::size_t fileSize = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        // The child opens the book and reads its own peak, so nothing the parent holds counts. It
        // sends the peak and the text size as two raw size_t values through the pipe, then leaves
        // by _exit, which skips the exit handlers and static destructors copied from the parent.
        if (child == 0) {
            bench::OpenedBook book = bench::OpenBook(path);
            const std::size_t values[2] = {bench::PeakResidentBytes(), book.book.text.size()};
            const ssize_t written = write(fds[1], values, sizeof values);
            _exit(written == sizeof values ? 0 : 1);
        }
        std::size_t values[2] = {};
        const ssize_t got = read(fds[0], values, sizeof values);
        close(fds[0]);
        close(fds[1]);
        // Reaps the child so no zombie stays for the rest of the run.
        waitpid(child, nullptr, 0);
        if (got != sizeof values) {
            state.SkipWithError("child");
            return;
        }
        peak = values[0];
        fileSize = values[1];
    }
    state.counters["file_MB"] = static_cast<double>(fileSize) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    // The peak divided by the loaded size: a 250 MB peak for a 100 MB book reads 2.5.
    state.counters["peak_x_file"] = static_cast<double>(peak) / static_cast<double>(fileSize);
}

}  // namespace

// By default benchmarks run in registration order, so this fork happens before any other benchmark
// here has built SyntheticText's static copy.
BENCHMARK(BM_PeakMemoryOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInterpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanJitCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInterpreterCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadingRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPathCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLastChapter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
