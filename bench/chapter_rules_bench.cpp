// Opening the 100 MB synthetic book with each chapter rule against opening it with 默认 (read,
// loading rule, scan, first chapter), measured in the same run. Goals: 自动 at most 1.3x, a
// built-in or one's own rule at most 2x; each benchmark reports its ratio as x_default.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "reader/book.h"
#include "reader/chapter_rules.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

using Clock = std::chrono::steady_clock;

// The opening with a rule: what the open command does before the view shows the first chapter.
std::size_t OpenWith(const std::string& path, const RuleChoice& choice, bool deduplicate)
{
    if (choice.IsDefault() && !deduplicate) {
        const bench::OpenedBook book = bench::OpenBook(path);
        benchmark::DoNotOptimize(book.first.chapterText.data());
        return book.entries.size();
    }
    const BookFile book = ReadBookFile(path);
    const ChapterList list = ScanWithChoice(book.text, choice, deduplicate);
    const ChapterCut first = CutChapterAt(book.text, list.entries, 0);
    benchmark::DoNotOptimize(first.chapterText.data());
    return list.entries.size();
}

double Seconds(const std::string& path, const RuleChoice& choice, bool deduplicate)
{
    const auto start = Clock::now();
    OpenWith(path, choice, deduplicate);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 默认's opening, the fastest of three.
double BaselineSeconds()
{
    static const double seconds = [] {
        const std::string& path = bench::SyntheticBookFile();
        double best = 1e9;
        for (int i = 0; i < 3; ++i) best = std::min(best, Seconds(path, {}, false));
        return best;
    }();
    return seconds;
}

void Open(benchmark::State& state, const RuleChoice& choice, bool deduplicate)
{
    const std::string& path = bench::SyntheticBookFile();
    const double baseline = BaselineSeconds();
    double best = 1e9;
    std::size_t chapters = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        chapters = OpenWith(path, choice, deduplicate);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["chapters"] = static_cast<double>(chapters);
    state.counters["x_default"] = best / baseline;
}

void BM_OpenDefault(benchmark::State& state)
{
    Open(state, {}, false);
}
void BM_OpenAuto(benchmark::State& state)
{
    Open(state, {std::string(kAutoRuleId), {}}, false);
}
void BM_OpenAutoDeduplicated(benchmark::State& state)
{
    Open(state, {std::string(kAutoRuleId), {}}, true);
}
void BM_OpenChapterRule(benchmark::State& state)
{
    Open(state, {"chapter", {}}, false);
}
void BM_OpenNumberedRule(benchmark::State& state)
{
    Open(state, {"numbered", {}}, false);
}
void BM_OpenOwnPattern(benchmark::State& state)
{
    Open(state, {std::string(kCustomRuleId), "^第.{1,9}章"}, false);
}

}  // namespace

BENCHMARK(BM_OpenDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAuto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAutoDeduplicated)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenChapterRule)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenNumberedRule)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenOwnPattern)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
