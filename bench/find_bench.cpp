// Finding in the 100 MB synthetic book: the first hit of a two-character word, all its hits, a
// word with no hit, a Latin word folded by case and width, a character on every line (capped),
// and finding a bookmark's place again. The baseline in the same run is a plain byte search for
// the same word (which may find false hits across characters; the reader's search may not).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/book_search.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

const Text& Book()
{
    static const Text text =
        ApplyLoadingRule(bench::SyntheticBook(bench::kSyntheticBytes, bench::kSyntheticChapterBytes));
    return text;
}

const SearchLimits kUncapped{.maxHits = std::size_t(1) << 40};

void ByteSearchBaseline(benchmark::State& state, const char* utf8)
{
    const std::string needle = Utf8ToGbk(utf8);
    Book();  // made before the timing
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (std::size_t at = Book().find(needle); at != std::string::npos; at = Book().find(needle, at + 1)) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Book().size()));
}

void AllHits(benchmark::State& state, const char* utf8, SearchLimits limits = kUncapped)
{
    const std::string needle = Utf8ToGbk(utf8);
    Book();
    std::size_t hits = 0;
    bool capped = false;
    for (auto _ : state) {
        const SearchOutcome outcome = SearchBook(
            Book(), needle, std::stop_token(), [](std::span<const SearchHit>) {}, limits);
        hits = outcome.hits;
        capped = outcome.capped;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["capped"] = capped ? 1 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Book().size()));
}

// From the query to the first block of hits in hand (as the find bar lists it).
void BM_FirstHitTwoCharacterWord(benchmark::State& state)
{
    const std::string needle = Utf8ToGbk("英雄");
    Book();
    for (auto _ : state) {
        std::stop_source stop;
        std::size_t first = 0;
        SearchBook(Book(), needle, stop.get_token(), [&](std::span<const SearchHit> hits) {
            first = hits.front().offset;
            stop.request_stop();
        });
        benchmark::DoNotOptimize(first);
    }
}
BENCHMARK(BM_FirstHitTwoCharacterWord)->Unit(benchmark::kMillisecond);

void BM_AllHitsTwoCharacterWord(benchmark::State& state)
{
    AllHits(state, "英雄");
}
BENCHMARK(BM_AllHitsTwoCharacterWord)->Unit(benchmark::kMillisecond);
void BM_ByteSearchBaselineTwoCharacterWord(benchmark::State& state)
{
    ByteSearchBaseline(state, "英雄");
}
BENCHMARK(BM_ByteSearchBaselineTwoCharacterWord)->Unit(benchmark::kMillisecond);

void BM_AllHitsThreeCharacterWord(benchmark::State& state)
{
    AllHits(state, "第一次");
}
BENCHMARK(BM_AllHitsThreeCharacterWord)->Unit(benchmark::kMillisecond);

void BM_NoHit(benchmark::State& state)
{
    AllHits(state, "宝藏");
}
BENCHMARK(BM_NoHit)->Unit(benchmark::kMillisecond);
void BM_ByteSearchBaselineNoHit(benchmark::State& state)
{
    ByteSearchBaseline(state, "宝藏");
}
BENCHMARK(BM_ByteSearchBaselineNoHit)->Unit(benchmark::kMillisecond);

// Every character start is tried: a word that starts with a letter.
void BM_LatinWordFolded(benchmark::State& state)
{
    AllHits(state, "ab");
}
BENCHMARK(BM_LatinWordFolded)->Unit(benchmark::kMillisecond);

// 。 ends every line: the list stops at its cap, saying so.
void BM_CharacterOnEveryLineCapped(benchmark::State& state)
{
    AllHits(state, "。", SearchLimits{});
}
BENCHMARK(BM_CharacterOnEveryLineCapped)->Unit(benchmark::kMillisecond);

void BM_ChapterMap(benchmark::State& state)
{
    const std::vector<Text> entries = ScanHeadings(Book());
    const auto entry = [&](int i) { return i >= 0 && i < static_cast<int>(entries.size()) ? entries[i] : Text(); };
    for (auto _ : state) {
        const ChapterMap map(Book(), entry, static_cast<int>(entries.size()));
        benchmark::DoNotOptimize(map.Count());
    }
    state.counters["chapters"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_ChapterMap)->Unit(benchmark::kMillisecond);

// A bookmark near the end: at its byte guess, and (the book changed before it) by its text.
void BM_FindBookmarkAtItsGuess(benchmark::State& state)
{
    const BookPlace place = PlaceAt(Book(), CharacterStartAtOrBefore(Book(), Book().size() - 1000));
    for (auto _ : state) benchmark::DoNotOptimize(FindPlace(Book(), place).offset);
}
BENCHMARK(BM_FindBookmarkAtItsGuess)->Unit(benchmark::kMillisecond);
void BM_FindBookmarkMoved(benchmark::State& state)
{
    BookPlace place = PlaceAt(Book(), CharacterStartAtOrBefore(Book(), Book().size() - 1000));
    place.byteGuess += 7;
    place.characters += 3;
    for (auto _ : state) benchmark::DoNotOptimize(FindPlace(Book(), place).offset);
}
BENCHMARK(BM_FindBookmarkMoved)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
