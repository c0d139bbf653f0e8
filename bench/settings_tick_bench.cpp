// The bookmark auto-save tick: two writes of Config.ini ("markid", then "startid") against a
// file that holds 1,000 book sections. Compared with a plain rewrite of the same file in place
// (no temporary file, no flush), measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "settings/profile_file.h"

namespace {

constexpr int kBooks = 1000;

std::string MakeConfig()
{
    std::string s = "[BackColor]\r\nbgcolor=16777215\r\n[font]\r\nfont-size=12\r\nfont-color=0\r\nfont-name=" +
                    txt::Utf8ToGbk("宋体") + "\r\n";
    for (int i = 0; i < kBooks; ++i) {
        s += "[" + txt::Utf8ToGbk("小说") + std::to_string(i) + "]\r\nmarkid=" + std::to_string(i % 97) +
             "\r\nstartid=" + std::to_string(i * 131) + "\r\n";
    }
    return s;
}

struct Folder {
    std::string path;
    std::string config;
    Folder()
    {
        char pattern[] = "/tmp/settings_bench_XXXXXX";
        path = ::mkdtemp(pattern);
        config = path + "/Config.ini";
        std::ofstream(config, std::ios::binary) << MakeConfig();
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Seconds per plain in-place rewrite of the file's bytes.
double PlainRewriteSeconds(const std::string& path)
{
    const std::string bytes = txt::ReadProfileContent(path);
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// The baseline's time and the ratio of a tick (two writes) to two plain rewrites.
void Report(benchmark::State& state, std::chrono::steady_clock::time_point start, double plainSeconds)
{
    const double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    state.counters["plain_rewrite_ms"] = plainSeconds * 1e3;
    state.counters["ratio_to_2_plain"] = tick / (2 * plainSeconds);
}

const std::string kBook = txt::Utf8ToGbk("小说500");

// The common case while someone reads: chapter and caret unchanged since the last tick.
void BM_TickUnchanged(benchmark::State& state)
{
    Folder folder;
    txt::WriteProfileString(folder.config, kBook, "markid", "3");
    txt::WriteProfileString(folder.config, kBook, "startid", "1234");
    const double plain = PlainRewriteSeconds(folder.config);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        txt::WriteProfileString(folder.config, kBook, "markid", "3");
        txt::WriteProfileString(folder.config, kBook, "startid", "1234");
    }
    Report(state, start, plain);
}

// A tick after the caret moved: both values new, each write a full atomic replacement (temporary
// file, flush to disk, rename).
void BM_TickChanged(benchmark::State& state)
{
    Folder folder;
    const double plain = PlainRewriteSeconds(folder.config);
    long n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++n;
        txt::WriteProfileString(folder.config, kBook, "markid", std::to_string(n % 50));
        txt::WriteProfileString(folder.config, kBook, "startid", std::to_string(n));
    }
    Report(state, start, plain);
}

// The rules alone, without the disk: two replacements of the value in memory.
void BM_TickInMemory(benchmark::State& state)
{
    std::string content = MakeConfig();
    long n = 0;
    for (auto _ : state) {
        ++n;
        content = txt::ProfileReplace(content, kBook, "markid", std::to_string(n % 50));
        content = txt::ProfileReplace(content, kBook, "startid", std::to_string(n));
        benchmark::DoNotOptimize(content.data());
    }
}

}  // namespace

BENCHMARK(BM_TickUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TickInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
