// 摸鱼模式: only the text of the main window shows (no frame, menus, chapter box, status bar or
// scroll bar, and a neutral title), above the others, at the opacity the user chose; a thin edge
// that shows under the mouse moves the window (its sides) and resizes it (its corners). The mode
// and the small window's place and size are remembered: a restart in the mode comes back in it.
// Leaving it restores the window as it was.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

#include "reader/reader_parts.h"

class QAction;
class QMainWindow;
class QWidget;

namespace txt {

// "X,Y,WIDTH,HEIGHT" as [discreet] geometry stores it; none for a damaged value or an empty size.
std::optional<QRect> ParseDiscreetGeometry(const QString& text);
QString FormatDiscreetGeometry(const QRect& rect);
// The neutral title: the first words of the book's first line of text, or "无标题".
QString NeutralTitle(const QString& text);

class DiscreetMode : public QObject {
    Q_OBJECT
public:
    explicit DiscreetMode(ReaderParts parts);

    void Toggle();
    bool Active() const { return active_; }
    // Percent, as stored in [discreet] Opacity.
    int Opacity() const;
    // Steps the opacity by kDiscreetOpacityStep per step, stores it and applies it.
    void ChangeOpacity(int steps);
    // The keys that change the opacity, live only in the mode (added to the window).
    QAction* MoreOpaque() const { return moreOpaque_; }
    QAction* LessOpaque() const { return lessOpaque_; }
    // Lays the text over the whole window in the mode (the window's resize asks); false outside it.
    bool Layout();
    // The edge shown under the mouse (for tests: whether it is on show).
    QWidget* Edge() const { return edge_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enter();
    void Leave();
    void Apply(int opacity);
    void Relayout();
    void StoreGeometry();
    // Which edges a point of the window lies on: a corner resizes, a side moves.
    Qt::Edges EdgesAt(const QPoint& at) const;

    ReaderParts parts_;
    QMainWindow* window_;
    QAction* moreOpaque_ = nullptr;
    QAction* lessOpaque_ = nullptr;
    QWidget* edge_ = nullptr;
    QTimer storeGeometry_;
    bool active_ = false;
    // The normal window, as it comes back.
    Qt::WindowFlags flags_;
    Qt::WindowStates state_;
    QRect geometry_;
    QString title_;
    bool menuVisible_ = true;
    int scrollBarPolicy_ = 0;
    int viewFrame_ = 0;
    bool tracking_ = false;
};

}  // namespace txt
