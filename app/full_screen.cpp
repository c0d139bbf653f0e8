#include "app/full_screen.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>

#include "app/tform1.h"

namespace txt {

namespace {
// How close to the top edge the mouse brings the menu back, in pixels.
constexpr int kMenuEdge = 3;
}  // namespace

FullScreenMode::FullScreenMode(TForm1* form)
    : QObject(form), form_(form), menu_(form->menuBar()), central_(form->centralWidget())
{
    leave_ = new QAction(form);
    leave_->setObjectName(QStringLiteral("FullScreenLeave"));
    leave_->setShortcut(QKeySequence(Qt::Key_Escape));
    leave_->setShortcutContext(Qt::WindowShortcut);
    leave_->setEnabled(false);
    connect(leave_, &QAction::triggered, this, &FullScreenMode::Leave);
    form->addAction(leave_);
    // The menus' keys work while the menu bar is hidden.
    for (QAction* menu : form->menuBar()->actions()) {
        if (menu->menu()) form->addActions(menu->menu()->actions());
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
    form_->grp1->hide();
    form_->stat1->hide();
    form_->menuBar()->hide();
    viewFrame_ = form_->redt1->frameShape();
    form_->redt1->setFrameShape(QFrame::NoFrame);
    form_->redt1->viewport()->setMouseTracking(true);
    form_->redt1->viewport()->installEventFilter(this);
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
    form_->redt1->viewport()->removeEventFilter(this);
    form_->menuBar()->removeEventFilter(this);
    form_->centralWidget()->removeEventFilter(this);
    form_->redt1->viewport()->setMouseTracking(false);
    form_->redt1->setFrameShape(static_cast<QFrame::Shape>(viewFrame_));
    form_->menuBar()->show();
    form_->stat1->show();
    form_->grp1->show();
    if (wasMaximized_)
        form_->showMaximized();
    else
        form_->showNormal();
    form_->FormResize();
}

bool FullScreenMode::Layout()
{
    if (!active_ || !form_->centralWidget()) return false;
    // The view's group box reaches past the window's edges by its margins, so that its frame and
    // title lie outside and the view alone fills the screen.
    QGroupBox* box = form_->grp2;
    box->layout()->activate();
    const QRect view = form_->redt1->geometry();
    const QMargins margins(view.left(), view.top(), box->width() - view.right() - 1, box->height() - view.bottom() - 1);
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
        if (watched == form_->redt1->viewport()) {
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
