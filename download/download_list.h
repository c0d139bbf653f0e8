// The download window's list boxes of entries from the novel site.
#pragma once

#include <QListWidget>

#include "base/text_utils.h"

namespace txt {

// A list box of download entries: each line keeps the entry's GBK bytes exactly as the site
// gave them, and the window hears of every mouse release and double-click on it.
class DownloadList : public QListWidget {
    Q_OBJECT
public:
    explicit DownloadList(QWidget* parent);
    void AddEntry(const Text& entry);
    Text EntryAt(int row) const;
    // The chosen line's entry; throws Error when no line is chosen.
    Text ChosenEntry() const;
    bool HasChosenLine() const;

signals:
    void mouseUp();
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool ShowPlainToolTip(QEvent* event);
};

}  // namespace txt
