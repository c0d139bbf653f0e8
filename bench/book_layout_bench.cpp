// The text view's layout on its own against the view (offscreen) with the 100 MB synthetic book,
// the same work both ways in the same run: the book indexed and its first screen laid out, then
// page after page down from the start, and jumps to places spread over the whole book with a few
// pages down and up at each. The ratio (layout / view) is what the layout costs without the
// widget around it: at most about 1, the widget adding only its events and its scroll bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <string>

#include "reader/book_layout.h"
#include "reader/book_view.h"
#include "synthetic_book.h"

using namespace txt;

namespace {

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

const std::string& Book()
{
    static const std::string book = bench::SyntheticBook(bench::kSyntheticBytes, bench::kSyntheticChapterBytes);
    return book;
}

constexpr int kPagesFromStart = 300;
constexpr int kJumps = 60;
constexpr int kPagesAtJump = 4;

// The place of jump `i` of kJumps, spread over the text.
int JumpTarget(int units, int i)
{
    return static_cast<int>(static_cast<long long>(units) * (2 * i + 1) / (2 * kJumps));
}

// The work through the layout alone.
struct LayoutRun {
    BookLayout layout;
    int caret = 0;
    qreal column = -1;
    int pageY = -1;

    LayoutRun(const QFont& font, QSize size)
    {
        layout.SetFont(font);
        layout.SetViewportSize(size);
    }
    void Show(const std::string& book)
    {
        layout.SetBytes(book);
        layout.FitScrollSteps();
        caret = 0;
    }
    void Page(int direction)
    {
        bool scrolled = false;
        caret = layout.PageMove(caret, direction, column, pageY, scrolled);
        layout.ShowPosition(caret);
    }
    void Jump(int position)
    {
        caret = position;
        column = -1;
        pageY = -1;
        layout.ShowPosition(caret);
    }
    int Top() const { return layout.TopPosition(); }
    int Units() const { return layout.Units(); }
};

// The same through the view: keys sent to it, the caret set as the window sets it.
struct ViewRun {
    BookView& view;
    void Show(const std::string& book) { view.ShowBorrowed(book); }
    void Page(int direction)
    {
        QKeyEvent key(QEvent::KeyPress, direction > 0 ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &key);
    }
    void Jump(int position)
    {
        BookView::Cursor c;
        c.setPosition(position);
        view.setTextCursor(c);
    }
    int Top() const { return view.TopPosition(); }
    int Units() const { return view.CharacterCount() - 1; }
};

struct Times {
    double open = 0;
    double steps = 0;
    long long checksum = 0;  // the tops reached: the two runs must agree
};

template <class Run>
Times Work(Run& run)
{
    Times t;
    auto start = std::chrono::steady_clock::now();
    run.Show(Book());
    t.open = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPagesFromStart; ++i) {
        run.Page(1);
        t.checksum += run.Top();
    }
    const int units = run.Units();
    for (int i = 0; i < kJumps; ++i) {
        run.Jump(JumpTarget(units, i));
        for (int k = 0; k < kPagesAtJump; ++k) run.Page(1);
        run.Page(-1);
        t.checksum += run.Top();
    }
    t.steps = Seconds(start);
    return t;
}

void BM_LayoutAgainstView(benchmark::State& state)
{
    BookView view;
    view.resize(700, 540);
    view.show();
    QCoreApplication::processEvents();
    double layoutOpen = 0, layoutSteps = 0, viewOpen = 0, viewSteps = 0;
    bool agree = true;
    for (auto _ : state) {
        // The layout first in one iteration, the view first in the next: neither gets a warmer cache.
        const bool layoutFirst = state.iterations() % 2 == 0;
        Times byLayout, byView;
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == layoutFirst) {
                LayoutRun run(view.font(), view.viewport()->size());
                byLayout = Work(run);
            } else {
                view.clear();
                ViewRun run{view};
                byView = Work(run);
            }
        }
        agree = agree && byLayout.checksum == byView.checksum;
        layoutOpen += byLayout.open;
        layoutSteps += byLayout.steps;
        viewOpen += byView.open;
        viewSteps += byView.steps;
        view.clear();
        QCoreApplication::processEvents();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["layout_open_ms"] = layoutOpen / n * 1000;
    state.counters["view_open_ms"] = viewOpen / n * 1000;
    state.counters["layout_steps_ms"] = layoutSteps / n * 1000;
    state.counters["view_steps_ms"] = viewSteps / n * 1000;
    state.counters["steps_ratio"] = layoutSteps / viewSteps;
    state.counters["total_ratio"] = (layoutOpen + layoutSteps) / (viewOpen + viewSteps);
    state.counters["same_tops"] = agree ? 1 : 0;
    if (!agree) state.SkipWithError("the layout and the view reached different places");
}

}  // namespace

BENCHMARK(BM_LayoutAgainstView)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Book();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
