// A status bar of panels side by side, standing in for the platform's status-bar control.
#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace txt {

// Sunken panels named "panel0", "panel1", ... that touch one another: each but the last of a
// width of its own, the last running to the right end. A text wider than its panel widens it
// rather than being cut; the last panel takes what room is left.
class StatusPanels : public QWidget {
    Q_OBJECT
public:
    // `widths`: the panels before the last one; none gives one panel across the whole bar. The
    // default is the reader window's bar: 200 and 150 pixels, then the rest.
    explicit StatusPanels(QWidget* parent, std::vector<int> widths = {200, 150});

    // Beyond the last panel, the text is "" and setting one does nothing.
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    std::vector<int> widths_;
    std::vector<QLabel*> panels_;
};

}  // namespace txt
