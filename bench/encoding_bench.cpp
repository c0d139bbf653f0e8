// Opening a book that is not GBK: 100 MB novels in UTF-8, UTF-16 and Big5 against the same
// text in GBK, in one run (detect, convert, loading rule, heading scan, first chapter); the peak
// memory of each open against the file's size; and saving each book unchanged from full text
// (line breaks, conversion back to its encoding a block at a time, writing the file), a GBK
// book with a cut last character too.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/encoding.h"
#include "reader/file_replace.h"
#include "reader/line_breaks.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

std::string TempPath(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

void Write(const std::string& path, const std::string& bytes)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// A book and the same text in GBK.
struct Twin {
    std::string path;
    std::string gbkPath;
    std::size_t bytes = 0;
};

const Twin& MakeTwin(const std::string& name)
{
    static std::map<std::string, Twin> twins;
    if (auto it = twins.find(name); it != twins.end()) return it->second;
    Twin t{TempPath(("txt-encoding-bench-" + name + ".txt").c_str()), bench::SyntheticBookFile(), 0};
    std::string out;
    if (name == "utf8") {
        // Two thirds of the size in GBK: about 100 MB in UTF-8.
        t.gbkPath = TempPath("txt-encoding-bench-gbk-small.txt");
        const std::string gbk = bench::SyntheticBook(bench::kSyntheticBytes * 2 / 3, bench::kSyntheticChapterBytes);
        Write(t.gbkPath, gbk);
        out = Gb18030ToUtf8(gbk);
    } else {
        const std::string gbk = ReadWholeFile(bench::SyntheticBookFile());
        if (name == "utf16") {
            out = "\xFF\xFE" + Gb18030ToUtf16Bytes(gbk, false);
        } else if (name == "big5") {
            // The same book in traditional characters, in GBK and in Big5.
            const std::string traditional =
                bench::SyntheticBook(bench::kSyntheticBytes, bench::kSyntheticChapterBytes, true);
            out = Gb18030ToBig5(traditional);
            t.gbkPath = TempPath("txt-encoding-bench-gbk-traditional.txt");
            Write(t.gbkPath, traditional);
        } else if (name == "gbk-cut") {
            out = gbk + "\xB5";  // a last character cut off
        }
    }
    t.bytes = out.size();
    Write(t.path, out);
    return twins.emplace(name, t).first->second;
}

std::map<std::string, double> gbkSeconds;

// The processor time this process has used: on a busy machine the wall clock counts the
// waiting for a core too.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double OpenSeconds(const std::string& path, std::size_t* headings, double* cpu)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    bench::OpenedBook o = bench::OpenBook(path);
    *cpu += CpuSeconds() - cpuStart;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *headings = o.entries.size();
    benchmark::DoNotOptimize(o.first.chapterText.data());
    return s;
}

// Opens the GBK twin and the book in turn; the book's time is also given as a multiple of the
// twin's (x_gbk).
void Open(benchmark::State& state, const std::string& name)
{
    const Twin& twin = MakeTwin(name);
    std::size_t headings = 0;
    double book = 0;
    double gbk = 0;
    double bookCpu = 0;
    double gbkCpu = 0;
    for (auto _ : state) {
        gbk += OpenSeconds(twin.gbkPath, &headings, &gbkCpu);
        book += OpenSeconds(twin.path, &headings, &bookCpu);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(twin.bytes) / (1 << 20);
    state.counters["headings"] = static_cast<double>(headings);
    state.counters["gbk_ms"] = gbk / n * 1000;
    state.counters["book_ms"] = book / n * 1000;
    state.counters["x_gbk"] = book / gbk;
    state.counters["gbk_cpu_ms"] = gbkCpu / n * 1000;
    state.counters["book_cpu_ms"] = bookCpu / n * 1000;
    state.counters["x_gbk_cpu"] = bookCpu / gbkCpu;
}

// Peak memory of opening the book and saving it unchanged, in a fresh child process, against
// the file's size; and the save's time.
void OpenAndSave(benchmark::State& state, const std::string& name)
{
    const Twin& twin = MakeTwin(name);
    struct Result {
        std::size_t openPeak;
        std::size_t savePeak;
        double saveSeconds;
        double saveWallSeconds;
        double convertSeconds;
    } result{};
    const std::string savedPath = TempPath(("txt-encoding-bench-saved-" + name + ".txt").c_str());
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            Result r{};
            bench::OpenedBook o = bench::OpenBook(twin.path);
            benchmark::DoNotOptimize(o.first.chapterText.data());
            r.openPeak = bench::PeakResidentBytes();
            // What Save writes in full-text mode: the book's text with CR LF line breaks, in
            // its own encoding, converted a block at a time as the file is written.
            std::string breaks;
            const std::string_view shown = CrLfLineBreaks(o.book.text, breaks);
            // The conversion alone, then the whole save: converted again as it is written to a
            // new file, synced to the disk and renamed.
            const double convertStart = CpuSeconds();
            std::size_t bytes = 0;
            WriteFromBookBytes(shown, o.book.encoding, [&bytes](std::string_view block) { bytes += block.size(); });
            benchmark::DoNotOptimize(bytes);
            r.convertSeconds = CpuSeconds() - convertStart;
            const double cpuStart = CpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            ReplaceFile(savedPath,
                        [&](const BlockWriter& write) { WriteFromBookBytes(shown, o.book.encoding, write); });
            r.saveSeconds = CpuSeconds() - cpuStart;
            r.saveWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            r.savePeak = bench::PeakResidentBytes();
            const ssize_t written = write(fds[1], &r, sizeof r);
            _exit(written == sizeof r ? 0 : 1);
        }
        const ssize_t got = read(fds[0], &result, sizeof result);
        close(fds[0]);
        close(fds[1]);
        waitpid(child, nullptr, 0);
        if (got != sizeof result) {
            state.SkipWithError("child");
            return;
        }
    }
    const auto mb = static_cast<double>(twin.bytes);
    state.counters["file_MB"] = mb / (1 << 20);
    state.counters["open_peak_x_file"] = static_cast<double>(result.openPeak) / mb;
    state.counters["save_peak_x_file"] = static_cast<double>(result.savePeak) / mb;
    state.counters["convert_cpu_ms"] = result.convertSeconds * 1000;
    state.counters["save_cpu_ms"] = result.saveSeconds * 1000;
    state.counters["save_wall_ms"] = result.saveWallSeconds * 1000;
    std::remove(savedPath.c_str());
}

void BM_OpenUtf8(benchmark::State& state)
{
    Open(state, "utf8");
}
void BM_OpenUtf16(benchmark::State& state)
{
    Open(state, "utf16");
}
void BM_OpenBig5(benchmark::State& state)
{
    Open(state, "big5");
}
void BM_OpenGbkWithCutEnd(benchmark::State& state)
{
    Open(state, "gbk-cut");
}
void BM_PeakAndSaveUtf8(benchmark::State& state)
{
    OpenAndSave(state, "utf8");
}
void BM_PeakAndSaveUtf16(benchmark::State& state)
{
    OpenAndSave(state, "utf16");
}
void BM_PeakAndSaveBig5(benchmark::State& state)
{
    OpenAndSave(state, "big5");
}
void BM_PeakAndSaveGbkWithCutEnd(benchmark::State& state)
{
    OpenAndSave(state, "gbk-cut");
}

}  // namespace

BENCHMARK(BM_OpenUtf8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenUtf16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenBig5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenGbkWithCutEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakAndSaveUtf8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakAndSaveUtf16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakAndSaveBig5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakAndSaveGbkWithCutEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
