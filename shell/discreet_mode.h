// 摸鱼模式: the main window without frame or menus, above the others, at the opacity the user
// chose; moved by dragging and resized from its edges. Leaving it restores the window as it was.
#pragma once

#include <QObject>
#include <QRect>

class QAction;
class QMainWindow;

namespace txt {

class DiscreetMode : public QObject {
    Q_OBJECT
public:
    explicit DiscreetMode(QMainWindow* window);

    void Toggle();
    bool Active() const { return active_; }
    // Percent, as stored in [discreet] Opacity.
    int Opacity() const;
    // Steps the opacity by kDiscreetOpacityStep per step, stores it and applies it.
    void ChangeOpacity(int steps);
    // The keys that change the opacity, live only in the mode (added to the window).
    QAction* MoreOpaque() const { return moreOpaque_; }
    QAction* LessOpaque() const { return lessOpaque_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enter();
    void Leave();
    void Apply(int opacity);
    void Relayout();

    QMainWindow* window_;
    QAction* moreOpaque_ = nullptr;
    QAction* lessOpaque_ = nullptr;
    bool active_ = false;
    // The normal window, as it comes back.
    Qt::WindowFlags flags_;
    Qt::WindowStates state_;
    QRect geometry_;
    bool menuVisible_ = true;
};

}  // namespace txt
