// The sleep timer (定时停止): after 15, 30 or 60 minutes, or at the end of the chapter being read
// aloud, the voice fades out and stops, the background music stops, and the reading place is
// stored, so that a listener who falls asleep finds the place again. In 查看 and the tray menu.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "reader/reader_parts.h"

class QAction;
class QActionGroup;
class QMenu;

namespace txt {

class ReadAloud;

class SleepTimer : public QObject {
    Q_OBJECT
public:
    enum class Choice { Off, Minutes15, Minutes30, Minutes60, ChapterEnd };

    // Adds the submenus to the view menu and the tray menu.
    SleepTimer(ReaderParts parts, ReadAloud* reader);

    void Choose(Choice choice);
    Choice Current() const { return choice_; }
    // A countdown of any length (the menu's choices are in minutes).
    void StartCountdown(int ms);
    int RemainingMs() const { return countdown_.isActive() ? countdown_.remainingTime() : -1; }
    bool Fading() const { return fade_.isActive(); }
    // How long the voice takes to fade out.
    static constexpr int kFadeMs = 4000;
    static constexpr int kFadeSteps = 8;

signals:
    // Everything stopped and the place stored.
    void Stopped();

private:
    void BeginFade();
    void FadeStep();
    void Finish();
    void Show();

    ReaderParts parts_;
    QPointer<ReadAloud> reader_;
    Choice choice_ = Choice::Off;
    QTimer countdown_;
    QTimer fade_;
    int fadeStep_ = 0;
    QList<QMenu*> menus_;
    QList<QActionGroup*> groups_;
};

}  // namespace txt
