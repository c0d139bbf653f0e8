#include "comfort/full_screen.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>

#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>

#include "reader/book_view.h"

namespace txt {

namespace {
// How close to the top edge the mouse brings the menu back, in pixels.
constexpr int kMenuEdge = 3;
}  // namespace

FullScreenMode::FullScreenMode(ReaderParts parts)
    : QObject(parts.window),
      parts_(parts),
      form_(parts.window),
      menu_(parts.window->menuBar()),
      central_(parts.window->centralWidget())
{
    leave_ = new QAction(form_);
    leave_->setObjectName(QStringLiteral("FullScreenLeave"));
    leave_->setShortcut(QKeySequence(Qt::Key_Escape));
    leave_->setShortcutContext(Qt::WindowShortcut);
    leave_->setEnabled(false);
    connect(leave_, &QAction::triggered, this, &FullScreenMode::Leave);
    form_->addAction(leave_);
    // The menus' keys work while the menu bar is hidden.
    for (QAction* menu : form_->menuBar()->actions()) {
        if (menu->menu()) form_->addActions(menu->menu()->actions());
    }
}

void FullScreenMode::Toggle()
{
    active_ ? Leave() : Enter();
}

void FullScreenMode::Enter()
{
    if (active_) return;
    active_ = true;
    wasMaximized_ = form_->isMaximized();
    parts_.listFrame->hide();
    parts_.statusBar->hide();
    form_->menuBar()->hide();
    viewFrame_ = parts_.view->frameShape();
    parts_.view->setFrameShape(QFrame::NoFrame);
    parts_.view->viewport()->setMouseTracking(true);
    parts_.view->viewport()->installEventFilter(this);
    form_->menuBar()->installEventFilter(this);
    form_->centralWidget()->installEventFilter(this);
    leave_->setEnabled(true);
    form_->showFullScreen();
    Layout();
}

void FullScreenMode::Leave()
{
    if (!active_) return;
    active_ = false;
    leave_->setEnabled(false);
    parts_.view->viewport()->removeEventFilter(this);
    form_->menuBar()->removeEventFilter(this);
    form_->centralWidget()->removeEventFilter(this);
    parts_.view->viewport()->setMouseTracking(false);
    parts_.view->setFrameShape(static_cast<QFrame::Shape>(viewFrame_));
    form_->menuBar()->show();
    parts_.statusBar->show();
    parts_.listFrame->show();
    if (wasMaximized_)
        form_->showMaximized();
    else
        form_->showNormal();
    parts_.commands.Relayout();
}

bool FullScreenMode::Layout()
{
    if (!active_ || !form_->centralWidget()) return false;
    // The view's group box reaches past the window's edges by its margins, so that its frame and
    // title lie outside and the view alone fills the screen.
    // The menu that comes back at the top edge pushes the central widget down: the box reaches
    // up under it by as much, so the menu lies over the text and the text does not move.
    QGroupBox* box = parts_.textFrame;
    box->layout()->activate();
    const QRect view = parts_.view->geometry();
    const int under = form_->centralWidget()->y();
    const QMargins margins(view.left(), view.top() + under, box->width() - view.right() - 1,
                           box->height() - view.bottom() - 1);
    box->setGeometry(form_->centralWidget()->rect().marginsAdded(margins));
    return true;
}

bool FullScreenMode::eventFilter(QObject* watched, QEvent* event)
{
    if (active_ && watched == central_ && event->type() == QEvent::Resize) {
        Layout();  // the menu came or went at the top
    } else if (active_ && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        const int y = int(move->globalPosition().y()) - form_->mapToGlobal(QPoint(0, 0)).y();
        QMenuBar* menu = menu_;
        if (watched == parts_.view->viewport()) {
            if (y < kMenuEdge && !menu->isVisible())
                menu->show();
            else if (menu->isVisible() && y > menu->height() + kMenuEdge && !menu->activeAction())
                menu->hide();
        }
    } else if (active_ && watched == menu_ && event->type() == QEvent::Leave) {
        if (!menu_->activeAction()) menu_->hide();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace txt
