// The first window's hint: while no book is open, the middle of the text view says what to do
// (open a book with Ctrl+O, drop a .txt file on the window, or pick one of the books read last),
// drawn in the view's own colours so that it follows the theme. It goes when a book opens (or
// any text is on show).
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "reader/open_book.h"
#include "reader/reader_parts.h"

namespace txt {

class FirstWindowHint : public QWidget {
    Q_OBJECT
public:
    // `openRecent` opens a book of 最近阅读 as its menu does (a missing file is asked about there).
    FirstWindowHint(const ReaderParts& parts, std::function<void(const QString&)> openRecent);

    // The books offered, newest first (at most three), and where each one's link is drawn.
    const std::vector<QString>& Books() const { return books_; }
    QRect LinkArea(std::size_t i) const { return i < links_.size() ? links_[i] : QRect(); }

    static constexpr std::size_t kBooksShown = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadBooks();
    void Follow();  // shown while no book is open, over the whole viewport
    int LinkAt(const QPoint& point) const;

    ReaderParts parts_;
    std::function<void(const QString&)> openRecent_;
    OpenBook::Subscription listener_;
    std::vector<QString> books_;     // paths
    std::vector<QString> captions_;  // "红楼梦（42%）"
    mutable std::vector<QRect> links_;
};

}  // namespace txt
