#include "comfort/page_turner.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <tuple>

#include "comfort/reading_comfort.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "settings/option_table.h"

namespace txt {

PageTurner::PageTurner(ReaderParts parts, QObject* parent) : QObject(parent), parts_(parts)
{
    seconds_ = OptionStore::ForRun().Get(kPageTurnSeconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Turn(); });
    activity_ = parts_.activities.Register(
        {"page-turn", [this] { return Running(); }, [this] { Stop(); }, [this] { Start(); }});
}

void PageTurner::Start()
{
    if (timer_.isActive()) return;
    timer_.start(IntervalMs());
    // Its keys work wherever the focus is in the window (the chapter list too).
    qApp->installEventFilter(this);
    emit RunningChanged(true);
}

void PageTurner::Stop()
{
    const bool was = timer_.isActive();
    timer_.stop();
    qApp->removeEventFilter(this);
    if (was) emit RunningChanged(false);
}

void PageTurner::SetSeconds(int seconds, bool keep)
{
    seconds_ = std::clamp(seconds, kPageTurnSeconds.min, kPageTurnSeconds.max);
    if (timer_.isActive()) timer_.start(IntervalMs());
    if (!keep) return;
    try {
        OptionStore::ForRun().Set(kPageTurnSeconds, seconds_);
    } catch (...) {
        // The interval holds for this run even where Config.ini cannot be written.
    }
}

void PageTurner::SetSecondLength(int milliseconds)
{
    secondLength_ = std::max(milliseconds, 1);
    if (timer_.isActive()) timer_.start(IntervalMs());
}

bool PageTurner::Turn()
{
    BookView* view = parts_.view;
    const auto where = [&] {
        return std::tuple(parts_.chapterList->currentIndex(), view->TopPosition(), view->TopOffset(),
                          view->CharacterCount());
    };
    const auto before = where();
    turning_ = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    turning_ = false;
    if (where() != before) return true;
    // The chapter's end with continuous reading off: on to the next chapter all the same, as
    // Ctrl+Right goes.
    const int current = parts_.chapterList->currentIndex();
    if (parts_.book.ShowsChapter() && current >= 0 && current < parts_.chapterList->count() - 1) {
        parts_.commands.StepChapter(1);
        return true;
    }
    Stop();
    if (parts_.book.IsOpen()) parts_.commands.Say(QStringLiteral("已到书末，自动翻页停止"));
    return false;
}

bool PageTurner::eventFilter(QObject* watched, QEvent* event)
{
    if (turning_ || !timer_.isActive()) return QObject::eventFilter(watched, event);
    const int step = std::max(seconds_ / 5, 1);
    switch (AutoReadingEventOf(parts_, watched, event)) {
        case AutoScrollKey::Faster:
            SetSeconds(seconds_ - step, true);
            parts_.commands.Say(QStringLiteral("自动翻页：每 %1 秒一页").arg(seconds_));
            return true;
        case AutoScrollKey::Slower:
            SetSeconds(seconds_ + step, true);
            parts_.commands.Say(QStringLiteral("自动翻页：每 %1 秒一页").arg(seconds_));
            return true;
        case AutoScrollKey::Pause:
            Stop();
            break;
        case AutoScrollKey::Nothing:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace txt
