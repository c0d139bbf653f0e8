#include "comfort/reading_comfort.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QMainWindow>
#include "comfort/full_screen.h"
#include "comfort/page_turner.h"

#include "comfort/theme.h"
#include "comfort/theme_page.h"
#include "comfort/typesetting_page.h"
#include "platform/menu_registry.h"
#include "reader/activities.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "settings/settings_dialog.h"

namespace txt {

ReadingComfort::ReadingComfort(ReaderParts parts) : QObject(parts.window), parts_(parts)
{
    const OptionStore store = OptionStore::ForRun();
    continuous_ = store.Get(kContinuousReading);
    speed_ = store.Get(kAutoScrollSpeed);

    const auto add = [&](const char* name, const QString& caption, const QKeySequence& key) {
        auto* action = new QAction(caption, parts_.window);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        parts_.menus.Add("V1", action);
        return action;
    };
    autoScrollAction_ = add("AutoScroll1", QStringLiteral("自动滚屏(&O)"), QKeySequence(Qt::Key_F9));
    autoScrollAction_->setCheckable(true);
    connect(autoScrollAction_, &QAction::triggered, this, [this] { ToggleAutoReading(); });
    pages_ = new PageTurner(parts_, this);
    connect(pages_, &PageTurner::RunningChanged, autoScrollAction_, &QAction::setChecked);
    SetByPages(store.Get(kAutoReadingMode) == 1);
    QAction* full = add("FullScreen1", QStringLiteral("全屏(&U)"), QKeySequence(Qt::Key_F11));
    full->setCheckable(true);
    fullScreen_ = new FullScreenMode(parts_);
    connect(full, &QAction::triggered, this, [this, full] {
        fullScreen_->Toggle();
        full->setChecked(fullScreen_->Active());
    });
    connect(parts_.window->findChild<QAction*>(QStringLiteral("FullScreenLeave")), &QAction::triggered, full,
            [full] { full->setChecked(false); });

    // Page Down, Space, Down and the wheel at a chapter's end (and their opposites at its top).
    parts_.view->SetContinuation([this](int direction) { return GoOn(direction); });

    // Auto-scroll holds still with the session (the boss key, a question) and goes on after.
    activity_ = parts_.activities.Register({"auto-scroll", [this] { return AutoScrolling(); },
                                            [this] { StopAutoScroll(); }, [this] { StartAutoScroll(); }});
    scroll_.setTimerType(Qt::PreciseTimer);
    connect(&scroll_, &QTimer::timeout, this, &ReadingComfort::Step);

    parts_.pages.Add("typesetting", [this](QWidget* parent) { return new TypesettingPage(parent, this); });
    parts_.pages.Add("theme", [parts = parts_](QWidget* parent) { return new ThemePage(parent, parts); });

    ApplyTypesetting(ReadTypesetting(store));
    ApplyStoredTheme(parts_);
}

bool ReadingComfort::ShowsChapter() const
{
    return parts_.book.ShowsChapter();
}

bool ReadingComfort::GoOn(int direction)
{
    if (!continuous_ || !ShowsChapter()) return false;
    const int current = parts_.chapterList->currentIndex();
    if (direction > 0) {
        if (current >= parts_.chapterList->count() - 1) return false;
        parts_.commands.StepChapter(1);
    } else {
        if (current <= 0) return false;
        parts_.commands.StepChapter(-1);
        parts_.view->moveCursor(QTextCursor::End);
    }
    return true;
}

void ReadingComfort::SetByPages(bool byPages)
{
    if (byPages != byPages_) {
        StopAutoScroll();
        pages_->Stop();
    }
    byPages_ = byPages;
    autoScrollAction_->setText(byPages ? QStringLiteral("自动翻页(&O)") : QStringLiteral("自动滚屏(&O)"));
}

void ReadingComfort::ToggleAutoReading()
{
    if (AutoScrolling() || pages_->Running()) {
        StopAutoScroll();
        pages_->Stop();
        return;
    }
    byPages_ ? pages_->Start() : StartAutoScroll();
}

void ReadingComfort::StartAutoScroll()
{
    if (scroll_.isActive()) return;
    pages_->Stop();
    pending_ = 0;
    clock_.start();
    // A pixel at a time, never more often than the screen can show.
    scroll_.start(std::max(16, 1000 / std::max(speed_, 1)));
    // Its keys work wherever the focus is in the window (the chapter list too).
    qApp->installEventFilter(this);
    autoScrollAction_->setChecked(true);
}

void ReadingComfort::StopAutoScroll()
{
    scroll_.stop();
    qApp->removeEventFilter(this);
    autoScrollAction_->setChecked(false);
}

void ReadingComfort::ToggleAutoScroll()
{
    scroll_.isActive() ? StopAutoScroll() : StartAutoScroll();
}

void ReadingComfort::SetAutoScrollSpeed(int pixelsPerSecond, bool keep)
{
    speed_ = std::clamp(pixelsPerSecond, kAutoScrollSpeed.min, kAutoScrollSpeed.max);
    if (scroll_.isActive()) scroll_.setInterval(std::max(16, 1000 / speed_));
    if (!keep) return;
    try {
        OptionStore::ForRun().Set(kAutoScrollSpeed, speed_);
    } catch (...) {
        // The speed holds for this run even where Config.ini cannot be written.
    }
}

void ReadingComfort::Step()
{
    pending_ += clock_.restart() * speed_ / 1000.0;
    const int pixels = static_cast<int>(std::floor(pending_));
    if (pixels <= 0) return;
    pending_ -= pixels;
    if (parts_.view->ScrollPixels(pixels)) return;
    // The end of the text: on into the next chapter, or the end of the book.
    if (!GoOn(1)) StopAutoScroll();
}

AutoScrollKey AutoScrollKeyOf(int key, const QString& text)
{
    // "+" however it is typed: Shift+=, the keypad, a layout with a key of its own for it; "="
    // too, the same key without Shift.
    if (key == Qt::Key_Plus || key == Qt::Key_Equal || text == QLatin1String("+")) return AutoScrollKey::Faster;
    if (key == Qt::Key_Minus || key == Qt::Key_Underscore || text == QLatin1String("-") || text == QStringLiteral("−"))
        return AutoScrollKey::Slower;
    switch (key) {
        // A modifier pressed alone is the start of a combination (Shift for "+", the boss key's
        // Ctrl+Alt+B, the chapter keys), not a key of its own; F9 is auto-scroll's own key.
        case Qt::Key_F9:
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Mode_switch:
            return AutoScrollKey::Nothing;
        default:
            return AutoScrollKey::Pause;
    }
}

AutoScrollKey AutoReadingEventOf(const ReaderParts& parts, QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType()) return AutoScrollKey::Nothing;
    const auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (widget->window() != parts.window) return AutoScrollKey::Nothing;
            const auto* key = static_cast<QKeyEvent*>(event);
            return AutoScrollKeyOf(key->key(), key->text());
        }
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            return widget == parts.view || widget == parts.view->viewport() ? AutoScrollKey::Pause
                                                                            : AutoScrollKey::Nothing;
        default:
            return AutoScrollKey::Nothing;
    }
}

bool ReadingComfort::eventFilter(QObject* watched, QEvent* event)
{
    if (!scroll_.isActive()) return QObject::eventFilter(watched, event);
    switch (AutoReadingEventOf(parts_, watched, event)) {
        case AutoScrollKey::Faster:
            SetAutoScrollSpeed(speed_ + std::max(speed_ / 5, 1), true);
            return true;
        case AutoScrollKey::Slower:
            SetAutoScrollSpeed(speed_ - std::max(speed_ / 5, 1), true);
            return true;
        case AutoScrollKey::Pause:
            StopAutoScroll();
            break;
        case AutoScrollKey::Nothing:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void ReadingComfort::ApplyTypesetting(const Typesetting& typesetting)
{
    typesetting_ = typesetting;
    parts_.view->SetTypesetting(typesetting);
}

}  // namespace txt
