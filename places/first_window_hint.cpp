#include "places/first_window_hint.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "places/recent_books.h"
#include "platform/qtext.h"
#include "reader/book_places.h"
#include "reader/book_view.h"

namespace txt {

namespace {
const QString kTitle = QStringLiteral("打开一本小说，开始阅读");
const QString kOpenLine = QStringLiteral("文件 → 打开（Ctrl+O），选择一个 TXT 文件");
const QString kDropLine = QStringLiteral("或者把 .txt 文件拖到这里");
const QString kRecentLine = QStringLiteral("最近阅读：");
}  // namespace

FirstWindowHint::FirstWindowHint(const ReaderParts& parts, std::function<void(const QString&)> openRecent)
    : QWidget(parts.view->viewport()), parts_(parts), openRecent_(std::move(openRecent))
{
    setObjectName(QStringLiteral("firstWindowHint"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    parts_.view->installEventFilter(this);
    parts_.view->viewport()->installEventFilter(this);
    // Any text on show hides it, also one put there without a book.
    connect(parts_.view, &BookView::textReplaced, this, &FirstWindowHint::Follow);
    listener_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Book || change == BookChange::Opened) Follow();
    });
    LoadBooks();
    Follow();
}

void FirstWindowHint::LoadBooks()
{
    books_.clear();
    captions_.clear();
    for (const RecentBook& book : LoadRecentBooks(OptionStore::ForRun())) {
        if (books_.size() == kBooksShown) break;
        const QString path = GbkToFileName(book.path);
        books_.push_back(path);
        captions_.push_back(
            QStringLiteral("%1（%2）").arg(QFileInfo(path).completeBaseName(), ToQ(PercentText(book.permille / 10.0))));
    }
    links_.assign(books_.size(), QRect());
}

void FirstWindowHint::Follow()
{
    const bool wanted = !parts_.book.IsOpen() && parts_.view->IsEmpty();
    if (wanted) setGeometry(parts_.view->viewport()->rect());
    if (wanted && isHidden()) LoadBooks();  // 最近阅读 may have changed while it was away
    setVisible(wanted);
    update();
}

bool FirstWindowHint::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == parts_.view->viewport()) Follow();
            break;
        case QEvent::PaletteChange:
        case QEvent::FontChange:
            update();  // the theme or the font changed: drawn again in the new ones
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FirstWindowHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette palette = parts_.view->palette();
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    QFont body = parts_.view->font();
    if (body.pixelSize() > 0)
        body.setPixelSize(std::max(body.pixelSize(), 14));
    else
        body.setPointSizeF(std::max(body.pointSizeF(), 10.5));
    QFont title = body;
    if (title.pixelSize() > 0)
        title.setPixelSize(title.pixelSize() * 3 / 2);
    else
        title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    QFont link = body;
    link.setUnderline(true);

    // The lines, top to bottom, with the font each is drawn in; a link's index, or -1.
    struct Line {
        QString text;
        const QFont* font;
        int link;
        int gapBefore;
    };
    std::vector<Line> lines = {{kTitle, &title, -1, 0}, {kOpenLine, &body, -1, 12}, {kDropLine, &body, -1, 4}};
    if (!captions_.empty()) {
        lines.push_back({kRecentLine, &body, -1, 18});
        for (std::size_t i = 0; i < captions_.size(); ++i) lines.push_back({captions_[i], &link, int(i), 4});
    }
    int height = 0;
    for (const Line& line : lines) height += line.gapBefore + QFontMetrics(*line.font).height();
    int y = std::max(0, (this->height() - height) / 2);
    painter.setPen(text);
    for (const Line& line : lines) {
        const QFontMetrics metrics(*line.font);
        y += line.gapBefore;
        const int width = metrics.horizontalAdvance(line.text);
        const QRect box((this->width() - width) / 2, y, width, metrics.height());
        painter.setFont(*line.font);
        painter.drawText(box, Qt::AlignCenter, line.text);
        if (line.link >= 0) links_[std::size_t(line.link)] = box;
        y += metrics.height();
    }
}

int FirstWindowHint::LinkAt(const QPoint& point) const
{
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i].contains(point)) return int(i);
    return -1;
}

void FirstWindowHint::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(LinkAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void FirstWindowHint::mouseReleaseEvent(QMouseEvent* event)
{
    const int i = LinkAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i >= 0 && openRecent_) {
        const QString path = books_[std::size_t(i)];
        openRecent_(path);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace txt
