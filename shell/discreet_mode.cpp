#include "shell/discreet_mode.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QWindow>

#include <algorithm>

#include "platform/qtext.h"
#include "reader/book_view.h"
#include "reader/open_book.h"
#include "shell/key_bindings.h"

namespace txt {

namespace {
constexpr int kEdge = 6;     // pixels from the window's edge where the edge lies
constexpr int kCorner = 20;  // along the edge from a corner, where a press resizes

// The thin edge: a frame drawn over the window, letting every mouse event through.
class EdgeFrame : public QWidget {
public:
    explicit EdgeFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("discreetEdge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = palette().color(QPalette::Highlight);
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};
}  // namespace

std::optional<QRect> ParseDiscreetGeometry(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (values[2] < 40 || values[3] < 20 || values[2] > 20000 || values[3] > 20000) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString FormatDiscreetGeometry(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString NeutralTitle(const QString& text)
{
    for (const QString& line : text.left(4000).split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString words = line.simplified();
        if (!words.isEmpty()) return words.left(12);
    }
    return QStringLiteral("无标题");
}

DiscreetMode::DiscreetMode(ReaderParts parts) : QObject(parts.window), parts_(parts), window_(parts.window)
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
    edge_ = new EdgeFrame(window_);
    // A move or a resize is stored once it has come to rest.
    storeGeometry_.setSingleShot(true);
    storeGeometry_.setInterval(300);
    connect(&storeGeometry_, &QTimer::timeout, this, &DiscreetMode::StoreGeometry);
    // Left in the mode last time: back in it once the window is up.
    if (OptionStore::ForRun().Get(kDiscreetActive)) {
        QTimer::singleShot(0, this, [this] {
            if (!active_) Enter();
        });
    }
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

bool DiscreetMode::Layout()
{
    if (!active_ || !window_->centralWidget()) return false;
    // The text's group box reaches past the window's edges by its margins, so that its frame and
    // title lie outside and the text alone fills the window.
    QGroupBox* box = parts_.textFrame;
    box->layout()->activate();
    const QRect view = parts_.view->geometry();
    const QMargins margins(view.left(), view.top(), box->width() - view.right() - 1, box->height() - view.bottom() - 1);
    box->setGeometry(window_->centralWidget()->rect().marginsAdded(margins));
    edge_->setGeometry(window_->rect());
    edge_->raise();
    return true;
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

void DiscreetMode::StoreGeometry()
{
    if (!active_) return;
    try {
        OptionStore::ForRun().Set(kDiscreetGeometry, FormatDiscreetGeometry(window_->geometry()).toStdString());
    } catch (...) {
        // Not written: the place serves this run all the same.
    }
}

void DiscreetMode::Enter()
{
    // From full screen the mode starts from the window as it is without it, so that leaving the
    // mode does not hand back a screen with the menu coming at its top edge.
    std::optional<QRect> beforeFullScreen;
    if (QAction* full = window_->findChild<QAction*>(QStringLiteral("FullScreen1")); full && full->isChecked()) {
        // The window manager may not have given the normal size back when this goes on.
        if (window_->normalGeometry().isValid()) beforeFullScreen = window_->normalGeometry();
        full->trigger();
    }
    active_ = true;
    flags_ = window_->windowFlags();
    state_ = window_->windowState();
    geometry_ = beforeFullScreen                      ? *beforeFullScreen
                : window_->normalGeometry().isValid() ? window_->normalGeometry()
                                                      : window_->geometry();
    const QRect shown = window_->geometry();
    title_ = window_->windowTitle();
    menuVisible_ = window_->menuBar()->isVisible();
    window_->menuBar()->hide();
    parts_.listFrame->hide();
    parts_.statusBar->hide();
    scrollBarPolicy_ = parts_.view->verticalScrollBarPolicy();
    parts_.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewFrame_ = parts_.view->frameShape();
    parts_.view->setFrameShape(QFrame::NoFrame);
    tracking_ = parts_.view->viewport()->hasMouseTracking();
    parts_.view->viewport()->setMouseTracking(true);
    window_->setWindowTitle(NeutralTitle(ToQ(parts_.book.ShownText().substr(0, 400))));
    // From maximised, the mode starts from the window's normal place and size; a place kept from
    // the last time comes first, where a screen still shows it.
    window_->setWindowState(Qt::WindowNoState);
    window_->setWindowFlags(flags_ | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QRect place = beforeFullScreen || state_ & (Qt::WindowFullScreen | Qt::WindowMaximized) ? geometry_ : shown;
    const QString stored = QString::fromStdString(OptionStore::ForRun().Get(kDiscreetGeometry));
    if (const std::optional<QRect> kept = ParseDiscreetGeometry(stored)) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry().intersects(*kept)) {
                place = *kept;
                break;
            }
        }
    }
    window_->setGeometry(place);
    Apply(Opacity());
    window_->show();
    Relayout();
    moreOpaque_->setEnabled(true);
    lessOpaque_->setEnabled(true);
    qApp->installEventFilter(this);
    try {
        OptionStore::ForRun().Set(kDiscreetActive, true);
    } catch (...) {
    }
}

void DiscreetMode::Leave()
{
    storeGeometry_.stop();
    StoreGeometry();
    active_ = false;
    qApp->removeEventFilter(this);
    edge_->hide();
    window_->unsetCursor();
    moreOpaque_->setEnabled(false);
    lessOpaque_->setEnabled(false);
    parts_.view->setVerticalScrollBarPolicy(static_cast<Qt::ScrollBarPolicy>(scrollBarPolicy_));
    parts_.view->setFrameShape(static_cast<QFrame::Shape>(viewFrame_));
    parts_.view->viewport()->setMouseTracking(tracking_);
    parts_.listFrame->show();
    parts_.statusBar->show();
    window_->setWindowTitle(title_);
    window_->setWindowFlags(flags_);
    window_->setWindowOpacity(1.0);
    window_->menuBar()->setVisible(menuVisible_);
    window_->setGeometry(geometry_);
    window_->setWindowState(state_);
    window_->show();
    Relayout();
    try {
        OptionStore::ForRun().Set(kDiscreetActive, false);
    } catch (...) {
    }
}

Qt::Edges DiscreetMode::EdgesAt(const QPoint& at) const
{
    const QRect r = window_->rect();
    if (!r.contains(at)) return {};
    const bool left = at.x() < kEdge, right = at.x() >= r.width() - kEdge;
    const bool top = at.y() < kEdge, bottom = at.y() >= r.height() - kEdge;
    if (!left && !right && !top && !bottom) return {};
    // Near a corner, both of its edges.
    Qt::Edges edges;
    if (at.x() < kCorner) edges |= Qt::LeftEdge;
    if (at.x() >= r.width() - kCorner) edges |= Qt::RightEdge;
    if (at.y() < kCorner) edges |= Qt::TopEdge;
    if (at.y() >= r.height() - kCorner) edges |= Qt::BottomEdge;
    const bool corner = (edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge));
    return corner ? edges : Qt::Edges(Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
}

bool DiscreetMode::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        storeGeometry_.start();
        return false;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((!press && event->type() != QEvent::MouseMove) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_ || !window_->windowHandle() || widget == edge_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = widget->mapTo(window_, mouse->position().toPoint());
    const Qt::Edges edges = EdgesAt(at);
    const bool all = edges == (Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
    if (!press) {
        // The edge shows while the mouse is on it, with the cursor of what a press does.
        edge_->setVisible(bool(edges));
        if (edges) {
            edge_->raise();
            const bool falling =
                (edges & Qt::TopEdge && edges & Qt::LeftEdge) || (edges & Qt::BottomEdge && edges & Qt::RightEdge);
            window_->setCursor(all ? Qt::SizeAllCursor : falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            window_->unsetCursor();
        }
        return false;
    }
    if (mouse->button() != Qt::LeftButton) return false;
    if (edges)
        return all ? window_->windowHandle()->startSystemMove() : window_->windowHandle()->startSystemResize(edges);
    // The text selects, the lists open, the scroll bars scroll: everything else drags the window.
    for (QWidget* w = widget; w && w != window_; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QScrollBar*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return false;
    }
    return window_->windowHandle()->startSystemMove();
}

}  // namespace txt
