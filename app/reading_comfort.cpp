#include "app/reading_comfort.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

#include "app/full_screen.h"
#include "app/tform1.h"
#include "settings/theme.h"
#include "settings/theme_page.h"
#include "settings/typesetting_page.h"

namespace txt {

ReadingComfort::ReadingComfort(TForm1* form) : QObject(form), form_(form)
{
    const OptionStore store = OptionStore::ForRun();
    continuous_ = store.Get(kContinuousReading);
    speed_ = store.Get(kAutoScrollSpeed);

    QMenu* view = form->findChild<QMenu*>(QStringLiteral("V1"));
    QAction* settings = form->Item("Settings1");
    const auto add = [&](const char* name, const QString& caption, const QKeySequence& key) {
        auto* action = new QAction(caption, view);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        view->insertAction(settings, action);
        return action;
    };
    autoScrollAction_ = add("AutoScroll1", QStringLiteral("自动滚屏(&O)"), QKeySequence(Qt::Key_F9));
    autoScrollAction_->setCheckable(true);
    connect(autoScrollAction_, &QAction::triggered, this, [this] { ToggleAutoScroll(); });
    QAction* full = add("FullScreen1", QStringLiteral("全屏(&U)"), QKeySequence(Qt::Key_F11));
    full->setCheckable(true);
    view->insertSeparator(settings);
    fullScreen_ = new FullScreenMode(form);
    connect(full, &QAction::triggered, this, [this, full] {
        fullScreen_->Toggle();
        full->setChecked(fullScreen_->Active());
    });
    connect(form->findChild<QAction*>(QStringLiteral("FullScreenLeave")), &QAction::triggered, full,
            [full] { full->setChecked(false); });

    // Page Down, Space, Down and the wheel at a chapter's end (and their opposites at its top).
    form->redt1->SetContinuation([this](int direction) { return GoOn(direction); });

    scroll_.setTimerType(Qt::PreciseTimer);
    connect(&scroll_, &QTimer::timeout, this, &ReadingComfort::Step);

    form->AddSettingsPage([this](QWidget* parent) { return new TypesettingPage(parent, this); });
    form->AddSettingsPage([form](QWidget* parent) { return new ThemePage(parent, form); });

    ApplyTypesetting(ReadTypesetting(store));
    ApplyStoredTheme(*form);
}

bool ReadingComfort::ShowsChapter() const
{
    return form_->redt1->Borrows(form_->ChapterText) || form_->redt1->Borrows(form_->RestoredText);
}

bool ReadingComfort::GoOn(int direction)
{
    if (!continuous_ || !ShowsChapter()) return false;
    const int current = form_->cbb1->currentIndex();
    if (direction > 0) {
        if (current >= form_->cbb1->count() - 1) return false;
        form_->HandleHotKey(0, (kVkRight << 16) | kModControl);
    } else {
        if (current <= 0) return false;
        form_->HandleHotKey(0, (kVkLeft << 16) | kModControl);
        form_->redt1->moveCursor(QTextCursor::End);
    }
    return true;
}

void ReadingComfort::StartAutoScroll()
{
    if (scroll_.isActive()) return;
    pending_ = 0;
    clock_.start();
    // A pixel at a time, never more often than the screen can show.
    scroll_.start(std::max(16, 1000 / std::max(speed_, 1)));
    form_->redt1->installEventFilter(this);
    form_->redt1->viewport()->installEventFilter(this);
    autoScrollAction_->setChecked(true);
}

void ReadingComfort::StopAutoScroll()
{
    scroll_.stop();
    form_->redt1->removeEventFilter(this);
    form_->redt1->viewport()->removeEventFilter(this);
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
    if (form_->redt1->ScrollPixels(pixels)) return;
    // The end of the text: on into the next chapter, or the end of the book.
    if (!GoOn(1)) StopAutoScroll();
}

bool ReadingComfort::eventFilter(QObject* watched, QEvent* event)
{
    if (!scroll_.isActive()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // + and - change the speed while it runs; any other key pauses it.
            if (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal) {
                SetAutoScrollSpeed(speed_ + std::max(speed_ / 5, 1), true);
                return true;
            }
            if (key->key() == Qt::Key_Minus) {
                SetAutoScrollSpeed(speed_ - std::max(speed_ / 5, 1), true);
                return true;
            }
            if (key->key() != Qt::Key_F9) StopAutoScroll();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            StopAutoScroll();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void ReadingComfort::ApplyTypesetting(const Typesetting& typesetting)
{
    typesetting_ = typesetting;
    form_->redt1->SetTypesetting(typesetting);
}

}  // namespace txt
