// Finding in the 100 MB synthetic book: the first hit of a two-character word, all its hits, a
// word with no hit, a Latin word folded by case and width, a character on every line (capped),
// and finding a bookmark's place again; then a word typed in simplified characters found in the
// same book in traditional characters (简繁通搜), against the plain search for its traditional form. The baseline in
// the same run is a plain byte search for the same word (which may find false hits across characters; the reader's
// search may not).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/book_search.h"
#include "reader/script_forms.h"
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

// 简繁通搜: the 100 MB book in traditional characters, the word typed in simplified ones.
const Text& TraditionalBook()
{
    static const Text text = ApplyLoadingRule(
        bench::SyntheticBook(bench::kSyntheticBytes, bench::kSyntheticChapterBytes, /*traditional=*/true));
    return text;
}

const ScriptForms& Forms()
{
    static const std::shared_ptr<const ScriptForms> forms = ScriptForms::Shared();
    return *forms;
}

void AllHitsInTraditional(benchmark::State& state, const char* utf8, const ScriptForms* forms)
{
    const std::string needle = Utf8ToGb18030(utf8);
    TraditionalBook();
    if (forms) Forms();
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = SearchBook(
                   TraditionalBook(), needle, std::stop_token(), [](std::span<const SearchHit>) {}, kUncapped, forms)
                   .hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TraditionalBook().size()));
}

// Reading OpenCC's tables and conversions (once a run, before the first such search).
void BM_AnyScriptLoad(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ScriptForms::Load());
}
BENCHMARK(BM_AnyScriptLoad)->Unit(benchmark::kMillisecond);

void BM_AnyScriptFirstHit(benchmark::State& state)
{
    const std::string needle = Utf8ToGb18030("时候");
    TraditionalBook();
    Forms();
    for (auto _ : state) {
        std::stop_source stop;
        std::size_t first = 0;
        SearchBook(
            TraditionalBook(), needle, stop.get_token(),
            [&](std::span<const SearchHit> hits) {
                first = hits.front().offset;
                stop.request_stop();
            },
            {}, &Forms());
        benchmark::DoNotOptimize(first);
    }
}
BENCHMARK(BM_AnyScriptFirstHit)->Unit(benchmark::kMillisecond);

// Both characters have other forms (时: 時, 候 none): every 時 is tried.
void BM_AnyScriptAllHits(benchmark::State& state)
{
    AllHitsInTraditional(state, "时候", &Forms());
}
BENCHMARK(BM_AnyScriptAllHits)->Unit(benchmark::kMillisecond);
void BM_AnyScriptBaselinePlainTraditionalWord(benchmark::State& state)
{
    AllHitsInTraditional(state, "時候", nullptr);
}
BENCHMARK(BM_AnyScriptBaselinePlainTraditionalWord)->Unit(benchmark::kMillisecond);

// A word that starts with a character written the same in both scripts (found by bytes first).
void BM_AnyScriptAllHitsLiteralStart(benchmark::State& state)
{
    AllHitsInTraditional(state, "心里", &Forms());
}
BENCHMARK(BM_AnyScriptAllHitsLiteralStart)->Unit(benchmark::kMillisecond);

// One character with three forms (里: 裏 裡), on many lines.
void BM_AnyScriptOneCharacter(benchmark::State& state)
{
    AllHitsInTraditional(state, "里", &Forms());
}
BENCHMARK(BM_AnyScriptOneCharacter)->Unit(benchmark::kMillisecond);

// A word with no hit whose first character has other forms: the whole book is walked.
void BM_AnyScriptNoHit(benchmark::State& state)
{
    AllHitsInTraditional(state, "国王", &Forms());
}
BENCHMARK(BM_AnyScriptNoHit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
