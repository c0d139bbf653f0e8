// Reading comfort in the main window: continuous reading across chapters, auto-scroll (F9),
// full screen (F11), typesetting and themes, with their pages 排版 and 主题 in the settings dialog.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "comfort/reading_options.h"
#include "reader/activities.h"
#include "reader/reader_parts.h"

class QAction;

namespace txt {

class FullScreenMode;
class PageTurner;

// What a key does to auto-scroll while it runs.
enum class AutoScrollKey { Faster, Slower, Nothing, Pause };
AutoScrollKey AutoScrollKeyOf(int qtKey, const QString& text);
// What an event in the window means to a running auto-reading (scrolling or page turns): a key of
// the window by AutoScrollKeyOf, a click or the wheel in the view a pause, anything else nothing.
AutoScrollKey AutoReadingEventOf(const ReaderParts& parts, QObject* watched, QEvent* event);

class ReadingComfort : public QObject {
    Q_OBJECT
public:
    // Adds the menu items and pages to the window and applies the stored typesetting and theme.
    explicit ReadingComfort(ReaderParts parts);

    FullScreenMode& FullScreen() const { return *fullScreen_; }

    // Continuous reading: on by the setting, and only where the view shows a chapter.
    bool Continuous() const { return continuous_; }
    void SetContinuous(bool on) { continuous_ = on; }
    // Goes on to the next chapter (direction 1, shown from its top) or back to the previous one
    // (-1, shown at its end); false where there is none or the view shows no chapter.
    bool GoOn(int direction);

    // Auto-scroll.
    bool AutoScrolling() const { return scroll_.isActive(); }
    void StartAutoScroll();
    void StopAutoScroll();
    void ToggleAutoScroll();
    int AutoScrollSpeed() const { return speed_; }
    // With `keep`, the speed is also stored (the speed keys while it runs).
    void SetAutoScrollSpeed(int pixelsPerSecond, bool keep = false);

    // What F9 starts: moving text, or a page turned every few seconds (自动翻页). Changing it
    // stops the one that runs.
    bool ByPages() const { return byPages_; }
    void SetByPages(bool byPages);
    PageTurner& Pages() const { return *pages_; }
    // F9: stops whichever runs, or starts the chosen one.
    void ToggleAutoReading();

    // Typesetting of the view, applied at once.
    void ApplyTypesetting(const Typesetting& typesetting);
    const Typesetting& CurrentTypesetting() const { return typesetting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step();
    bool ShowsChapter() const;

    ReaderParts parts_;
    Activities::Registration activity_;
    FullScreenMode* fullScreen_ = nullptr;
    QAction* autoScrollAction_ = nullptr;
    QTimer scroll_;
    QElapsedTimer clock_;
    double pending_ = 0;  // pixels due but not yet scrolled
    int speed_ = 30;
    bool continuous_ = true;
    bool byPages_ = false;
    PageTurner* pages_ = nullptr;
    Typesetting typesetting_;
};

}  // namespace txt
