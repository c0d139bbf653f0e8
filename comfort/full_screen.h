// Full screen (F11): the text fills the screen with only the view showing; the menu comes back
// while the mouse is at the top edge; F11 or Esc leaves, back to the window as it was.
#pragma once

#include <QObject>
#include <QPointer>

#include "reader/reader_parts.h"

class QAction;
class QMenuBar;
class QMainWindow;

namespace txt {


class FullScreenMode : public QObject {
    Q_OBJECT
public:
    explicit FullScreenMode(ReaderParts parts);

    bool Active() const { return active_; }
    void Toggle();
    void Enter();
    void Leave();
    // Lays the view out over the whole window; the window's own layout when not in full screen.
    bool Layout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReaderParts parts_;
    QMainWindow* form_;
    // Kept: the window's own accessors are not to be called while it is being destroyed.
    QPointer<QMenuBar> menu_;
    QPointer<QWidget> central_;
    bool active_ = false;
    bool wasMaximized_ = false;
    int viewFrame_ = 0;
    QAction* leave_ = nullptr;
};

}  // namespace txt
