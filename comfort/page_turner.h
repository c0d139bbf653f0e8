// Auto-reading by pages: the view turns a page (as Page Down does) every few seconds, on into the
// next chapter, and stops at the book's end. "+" and "−" shorten and lengthen the interval while
// it runs, any other key, a click or the wheel in the text pauses it; it holds still with the
// session's activities (the boss key, a question).
#pragma once

#include <QObject>
#include <QTimer>

#include "reader/activities.h"
#include "reader/reader_parts.h"

namespace txt {

class PageTurner : public QObject {
    Q_OBJECT
public:
    explicit PageTurner(ReaderParts parts, QObject* parent = nullptr);

    bool Running() const { return timer_.isActive(); }
    void Start();
    void Stop();

    int Seconds() const { return seconds_; }
    // Clamped to the setting's range; with `keep`, also stored (the keys while it runs).
    void SetSeconds(int seconds, bool keep = false);

    // Turns one page now, as the timer does: Page Down, or the next chapter at a chapter's end;
    // false (and it stops) at the book's end.
    bool Turn();

    // For tests: the milliseconds a second of the interval lasts (1000 for users).
    void SetSecondLength(int milliseconds);

signals:
    void RunningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IntervalMs() const { return seconds_ * secondLength_; }

    ReaderParts parts_;
    Activities::Registration activity_;
    QTimer timer_;
    int seconds_ = 15;
    int secondLength_ = 1000;
    bool turning_ = false;  // its own Page Down is on the way
};

}  // namespace txt
