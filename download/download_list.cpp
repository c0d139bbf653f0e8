/*
 * Each line shows the entry converted for display but keeps the entry's own bytes in its user-role
 * data, and EntryAt and ChosenEntry read those bytes back, so the shown text is never the source
 * of an entry. Tooltips reach both the widget and its viewport and go through one escaping path. A
 * right-button press leaves the selection alone. Every mouse release and double-click becomes a
 * signal after the base handling.
 */
#include "download/download_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "platform/qtext.h"

namespace txt {

namespace {
constexpr int kItemHeight = 12;
}  // namespace

DownloadList::DownloadList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setMouseTracking(false);
}

void DownloadList::AddEntry(const Text& entry)
{
    auto* item = new QListWidgetItem(ToQ(entry));
    // The bytes are stored beside the display string so that EntryAt returns them unchanged,
    // whatever ToQ made of them.
    item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    item->setSizeHint(QSize(0, kItemHeight));
    addItem(item);
}

Text DownloadList::EntryAt(int row) const
{
    const QListWidgetItem* it = item(row);
    // A row outside the list gives an empty entry rather than an error.
    if (!it) return {};
    return it->data(Qt::UserRole).toByteArray().toStdString();
}

bool DownloadList::HasChosenLine() const
{
    const QListWidgetItem* it = currentItem();
    // A current item may exist without being selected, so both are checked.
    return it && it->isSelected();
}

Text DownloadList::ChosenEntry() const
{
    if (!HasChosenLine()) throw Error("List index out of bounds (-1)");
    return EntryAt(currentRow());
}

bool DownloadList::ShowPlainToolTip(QEvent* event)
{
    // Any other event returns false, so the caller hands it to the base class.
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty()) return false;
    // The hint holds a line from the site: shown as plain text, whatever markup it holds.
    QToolTip::showText(
        static_cast<QHelpEvent*>(event)->globalPos(),
        QStringLiteral("<p style='white-space:pre'>") + toolTip().toHtmlEscaped() + QStringLiteral("</p>"), this);
    return true;
}

bool DownloadList::event(QEvent* event)
{
    return ShowPlainToolTip(event) || QListWidget::event(event);
}

bool DownloadList::viewportEvent(QEvent* event)
{
    return ShowPlainToolTip(event) || QListWidget::viewportEvent(event);
}

void DownloadList::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the menu and leaves the chosen line alone, as a list box does.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void DownloadList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        event->accept();
    else
        QListWidget::mouseReleaseEvent(event);
    // Emitted for every button, the right one included.
    emit mouseUp();
}

void DownloadList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

}  // namespace txt
