// Going to a place in the real main window (offscreen) with the 100 MB synthetic book open: a hit
// in chapter mode and in full-text mode, a percentage, a bookmark; each timed from the command
// to the view drawn. The baseline in the same run is drawing the view where it already is.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/book_places.h"
#include "reader/book_search.h"
#include "places/find_bar.h"
#include "places/place_commands.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

struct Window {
    QTemporaryDir folder;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    explicit Window(const std::string& book)
    {
        SetProgramFolderForTesting(QFile::encodeName(folder.path()).toStdString());
        Dialogs::SetScript(&script);
        form = std::make_unique<TForm1>();
        form->resize(700, 540);
        form->show();
        form->OpenChosenBook(QFile::decodeName(QByteArray::fromStdString(book)));
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        form.reset();
        Dialogs::SetScript(nullptr);
        SetProgramFolderForTesting(std::string());
    }
    void Draw() { form->redt1()->viewport()->repaint(); }
};

// Made at the first use, gone before the application object.
std::unique_ptr<Window> window;
Window& ChapterWindow()
{
    if (!window) window = std::make_unique<Window>(bench::SyntheticBookFile());
    return *window;
}

// Offsets of hits of a two-character word spread over the whole book.
std::vector<SearchHit> Hits(const Text& book)
{
    std::vector<SearchHit> hits;
    SearchBook(book, FromQ(QStringLiteral("英雄")), std::stop_token(),
               [&](std::span<const SearchHit> block) { hits.insert(hits.end(), block.begin(), block.end()); });
    std::shuffle(hits.begin(), hits.end(), std::mt19937(7));
    return hits;
}

void BM_DrawInPlaceBaseline(benchmark::State& state)
{
    Window& w = ChapterWindow();
    for (auto _ : state) w.Draw();
}
BENCHMARK(BM_DrawInPlaceBaseline)->Unit(benchmark::kMillisecond);

void BM_GoToHitChapterMode(benchmark::State& state)
{
    Window& w = ChapterWindow();
    const std::vector<SearchHit> hits = Hits(w.form->BookText());
    w.form->places()->Chapters();  // made once per book, at the first use
    std::size_t i = 0;
    for (auto _ : state) {
        const SearchHit hit = hits[i++ % hits.size()];
        w.form->places()->GoToOffset(hit.offset, hit.length);
        w.Draw();
    }
}
BENCHMARK(BM_GoToHitChapterMode)->Unit(benchmark::kMillisecond);

void BM_GoToHitFullText(benchmark::State& state)
{
    Window& w = ChapterWindow();
    w.form->A3Click();
    const std::vector<SearchHit> hits = Hits(w.form->BookText());
    std::size_t i = 0;
    for (auto _ : state) {
        const SearchHit hit = hits[i++ % hits.size()];
        w.form->places()->GoToOffset(hit.offset, hit.length);
        w.Draw();
    }
    w.form->ShowChapter(0);
}
BENCHMARK(BM_GoToHitFullText)->Unit(benchmark::kMillisecond);

void BM_GoToPercentage(benchmark::State& state)
{
    Window& w = ChapterWindow();
    int percent = 0;
    for (auto _ : state) {
        percent = (percent + 37) % 100;
        w.form->places()->GoToText(QStringLiteral("%1%").arg(percent));
        w.Draw();
    }
}
BENCHMARK(BM_GoToPercentage)->Unit(benchmark::kMillisecond);

void BM_GoToBookmark(benchmark::State& state)
{
    Window& w = ChapterWindow();
    const Text& book = w.form->BookText();
    std::vector<NamedBookmark> marks;
    for (int i = 1; i <= 9; ++i)
        marks.push_back({"m", PlaceAt(book, CharacterStartAtOrBefore(book, book.size() / 10 * i))});
    std::size_t i = 0;
    for (auto _ : state) {
        w.form->places()->GoToBookmark(marks[i++ % marks.size()]);
        w.Draw();
    }
}
BENCHMARK(BM_GoToBookmark)->Unit(benchmark::kMillisecond);

// A key typed in the find bar while a search runs and the list holds its 20,000 hits: the new
// query cancels the old search, empties the list and starts again; timed to the key's return.
void BM_KeyWhileSearching(benchmark::State& state)
{
    Window& w = ChapterWindow();
    w.form->places()->FindClick();
    FindBar* bar = w.form->places()->findBar;
    for (auto _ : state) {
        state.PauseTiming();
        bar->Search(QStringLiteral("。"));
        while (bar->Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bar->Search(QStringLiteral("英"));  // running again
        state.ResumeTiming();
        bar->Search(QStringLiteral("英雄"));
    }
    bar->Close();
}
BENCHMARK(BM_KeyWhileSearching)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}
