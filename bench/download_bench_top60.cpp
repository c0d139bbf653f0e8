// A TOP60 listing of 60 novels from the stand-in site on loopback, from the click to the last
// line, against the bare exchanges (the rankings page and 60 detail pages fetched one after
// another by one client, no window) measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "app/tform1.h"
#include "download/http_client.h"
#include "download/site.h"
#include "download/tform3.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "tests/unit/download_test_server.h"

namespace {

struct Setup {
    QTemporaryDir books;
    QTemporaryDir program;
    std::unique_ptr<txt::test::NovelSite> site;
    std::unique_ptr<txt::TForm1> form1;
    std::unique_ptr<txt::TForm3> form3;
    double baselineSeconds = 0;
};
Setup* setup = nullptr;

void MakeBooks(const QString& folder)
{
    const std::string chapter = txt::Utf8ToGbk("第一章 开始\r\n这是一本用来测量下载窗口的小说。\r\n");
    for (int i = 1; i <= 60; ++i) {
        QFile f(folder + QStringLiteral("/测试小说第%1部.txt").arg(i, 2, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        for (int k = 0; k < 50; ++k) f.write(chapter.data(), static_cast<qint64>(chapter.size()));
    }
}

// The bare exchanges of one listing: the rankings page, then every detail page in order.
double BareListingSeconds(txt::HttpClient& pages, txt::HttpClient& details, const std::string& base)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string page = pages.FetchPage(base + "top.aspx");
    int entries = 0;
    txt::ListNovels(
        txt::Listing::Newest, page, base, [&](const std::string& address) { return details.FetchPage(address); },
        [&](const txt::Text&) { ++entries; });
    if (entries != 60) throw txt::Error("expected 60 entries");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Top60BareExchanges(benchmark::State& state)
{
    txt::HttpClient pages;
    txt::HttpClient details;
    for (auto _ : state) state.SetIterationTime(BareListingSeconds(pages, details, setup->site->Base()));
}
BENCHMARK(BM_Top60BareExchanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Top60ClickToLastLine(benchmark::State& state)
{
    txt::TForm3& form3 = *setup->form3;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form3.btn4Click();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (form3.lst1->count() != 60) state.SkipWithError("the list did not fill");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (setup->baselineSeconds > 0 && state.iterations() > 0)
        state.counters["x_bare"] = total / static_cast<double>(state.iterations()) / setup->baselineSeconds;
}
BENCHMARK(BM_Top60ClickToLastLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup s;
    setup = &s;
    txt::SetProgramFolderForTesting(QFile::encodeName(s.program.path()).toStdString());
    MakeBooks(s.books.path());
    s.site = std::make_unique<txt::test::NovelSite>(TXT_SOURCE_DIR, QFile::encodeName(s.books.path()).toStdString());
    s.form1 = std::make_unique<txt::TForm1>();
    s.form3 = std::make_unique<txt::TForm3>(s.form1.get());
    s.form3->UseSiteBase(s.site->Base());
    {
        // The baseline of the ratio: the mean of the bare exchanges, measured here first.
        txt::HttpClient pages;
        txt::HttpClient details;
        double sum = 0;
        for (int i = 0; i < 10; ++i) sum += BareListingSeconds(pages, details, s.site->Base());
        s.baselineSeconds = sum / 10;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.form3.reset();
    s.form1.reset();
    s.site.reset();
    txt::SetProgramFolderForTesting(std::string());
    return 0;
}
