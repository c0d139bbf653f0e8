#include "shell/discreet_mode.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

#include "shell/key_bindings.h"

namespace txt {

namespace {
constexpr int kEdge = 6;  // pixels from the window's edge where a press resizes
}

DiscreetMode::DiscreetMode(QMainWindow* window) : QObject(window), window_(window)
{
    // On the window itself, not in a menu: the menu bar is hidden in the mode.
    moreOpaque_ = new QAction(QStringLiteral("更不透明"), window_);
    moreOpaque_->setObjectName(QStringLiteral("DiscreetMoreOpaque"));
    moreOpaque_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    lessOpaque_ = new QAction(QStringLiteral("更透明"), window_);
    lessOpaque_->setObjectName(QStringLiteral("DiscreetLessOpaque"));
    lessOpaque_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    for (QAction* action : {moreOpaque_, lessOpaque_}) {
        action->setEnabled(false);
        window_->addAction(action);
    }
    connect(moreOpaque_, &QAction::triggered, this, [this] { ChangeOpacity(1); });
    connect(lessOpaque_, &QAction::triggered, this, [this] { ChangeOpacity(-1); });
}

int DiscreetMode::Opacity() const
{
    return OptionStore::ForRun().Get(kDiscreetOpacity);
}

void DiscreetMode::ChangeOpacity(int steps)
{
    const int opacity =
        std::clamp(Opacity() + steps * kDiscreetOpacityStep, kDiscreetOpacity.min, kDiscreetOpacity.max);
    try {
        OptionStore::ForRun().Set(kDiscreetOpacity, opacity);
    } catch (...) {
        // A settings file that cannot be written: the value serves this run all the same.
    }
    if (active_) Apply(opacity);
}

void DiscreetMode::Relayout()
{
    // The menu bar came or went without the window's size changing: the window lays out its
    // client area again as on a resize.
    if (window_->layout()) window_->layout()->activate();
    QResizeEvent resize(window_->size(), window_->size());
    QCoreApplication::sendEvent(window_, &resize);
}

void DiscreetMode::Apply(int opacity)
{
    window_->setWindowOpacity(opacity / 100.0);
}

void DiscreetMode::Toggle()
{
    if (active_)
        Leave();
    else
        Enter();
}

void DiscreetMode::Enter()
{
    active_ = true;
    flags_ = window_->windowFlags();
    state_ = window_->windowState();
    geometry_ = window_->normalGeometry().isValid() ? window_->normalGeometry() : window_->geometry();
    const QRect shown = window_->geometry();
    menuVisible_ = window_->menuBar()->isVisible();
    window_->menuBar()->hide();
    // From full screen or maximised, the mode starts from the window's normal place and size.
    window_->setWindowState(Qt::WindowNoState);
    window_->setWindowFlags(flags_ | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setGeometry(state_ & (Qt::WindowFullScreen | Qt::WindowMaximized) ? geometry_ : shown);
    Apply(Opacity());
    window_->show();
    Relayout();
    moreOpaque_->setEnabled(true);
    lessOpaque_->setEnabled(true);
    qApp->installEventFilter(this);
}

void DiscreetMode::Leave()
{
    active_ = false;
    qApp->removeEventFilter(this);
    moreOpaque_->setEnabled(false);
    lessOpaque_->setEnabled(false);
    window_->setWindowFlags(flags_);
    window_->setWindowOpacity(1.0);
    window_->menuBar()->setVisible(menuVisible_);
    window_->setGeometry(geometry_);
    window_->setWindowState(state_);
    window_->show();
    Relayout();
}

bool DiscreetMode::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* press = static_cast<QMouseEvent*>(event);
    if (widget->window() != window_ || press->button() != Qt::LeftButton || !window_->windowHandle()) return false;
    const QPoint at = widget->mapTo(window_, press->position().toPoint());
    const QRect r = window_->rect();
    Qt::Edges edges;
    if (at.x() < kEdge) edges |= Qt::LeftEdge;
    if (at.x() >= r.width() - kEdge) edges |= Qt::RightEdge;
    if (at.y() < kEdge) edges |= Qt::TopEdge;
    if (at.y() >= r.height() - kEdge) edges |= Qt::BottomEdge;
    if (edges) return window_->windowHandle()->startSystemResize(edges);
    // The text selects, the lists open, the scroll bars scroll: everything else drags the window.
    for (QWidget* w = widget; w && w != window_; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QScrollBar*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return false;
    }
    return window_->windowHandle()->startSystemMove();
}

}  // namespace txt
