// Opening a book that is not GBK: a 100 MB UTF-8 novel against the same novel in GBK, in one
// run (detect, convert, loading rule, heading scan, first chapter), and the peak memory of the
// UTF-8 open against the file's size.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

struct Twins {
    std::string gbkPath;
    std::string utf8Path;
    std::size_t utf8Bytes = 0;
};

// The synthetic novel in GBK, sized so that its UTF-8 twin is about 100 MB, and the twin.
const Twins& TwinFiles()
{
    static const Twins twins = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = tmp ? tmp : "/tmp";
        Twins t{folder + "/txt-encoding-bench-gbk.txt", folder + "/txt-encoding-bench-utf8.txt", 0};
        const std::string gbk = bench::SyntheticBook(bench::kSyntheticBytes * 2 / 3, bench::kSyntheticChapterBytes);
        const std::string utf8 = GbkToUtf8(gbk);
        t.utf8Bytes = utf8.size();
        for (const auto& [path, bytes] : {std::pair{t.gbkPath, &gbk}, std::pair{t.utf8Path, &utf8}}) {
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes->data(), 1, bytes->size(), f);
                std::fclose(f);
            }
        }
        return t;
    }();
    return twins;
}

double gbkSeconds = 0;

void Open(benchmark::State& state, const std::string& path, bool baseline)
{
    std::size_t headings = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench::OpenedBook o = bench::OpenBook(path);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        headings = o.entries.size();
        benchmark::DoNotOptimize(o.first.chapterText.data());
    }
    const double mean = total / static_cast<double>(state.iterations());
    if (baseline) gbkSeconds = mean;
    state.counters["headings"] = static_cast<double>(headings);
    if (!baseline && gbkSeconds > 0) state.counters["x_gbk"] = mean / gbkSeconds;
}

void BM_OpenGbkTwin(benchmark::State& state)
{
    Open(state, TwinFiles().gbkPath, true);
}
void BM_OpenUtf8(benchmark::State& state)
{
    Open(state, TwinFiles().utf8Path, false);
}

// Peak memory of the UTF-8 open in a fresh child process, against the file's size.
void BM_PeakMemoryOpenUtf8(benchmark::State& state)
{
    const Twins& twins = TwinFiles();
    std::size_t peak = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            bench::OpenedBook o = bench::OpenBook(twins.utf8Path);
            benchmark::DoNotOptimize(o.first.chapterText.data());
            const std::size_t value = bench::PeakResidentBytes();
            const ssize_t written = write(fds[1], &value, sizeof value);
            _exit(written == sizeof value ? 0 : 1);
        }
        std::size_t value = 0;
        const ssize_t got = read(fds[0], &value, sizeof value);
        close(fds[0]);
        close(fds[1]);
        waitpid(child, nullptr, 0);
        if (got != sizeof value) {
            state.SkipWithError("child");
            return;
        }
        peak = value;
    }
    state.counters["file_MB"] = static_cast<double>(twins.utf8Bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak_x_file"] = static_cast<double>(peak) / static_cast<double>(twins.utf8Bytes);
}

}  // namespace

// The GBK twin first: the UTF-8 open reports its time as a multiple of it (x_gbk).
BENCHMARK(BM_OpenGbkTwin)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OpenUtf8)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PeakMemoryOpenUtf8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
