#include "platform/status_panels.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace txt {

StatusPanels::StatusPanels(QWidget* parent, std::vector<int> widths) : QWidget(parent), widths_(std::move(widths))
{
    // The panels touch: with widths 200 and 150, their right edges lie at 200 and 350.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::size_t count = widths_.size() + 1;
    for (std::size_t i = 0; i < count; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        if (i < widths_.size()) {
            panel->setFixedWidth(widths_[i]);
            layout->addWidget(panel);
        } else {
            panel->setMinimumWidth(0);
            layout->addWidget(panel, 1);
        }
        panels_.push_back(panel);
    }
    setFixedHeight(19);
}

QString StatusPanels::PanelText(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= panels_.size()) return {};
    return panels_[index]->text();
}

void StatusPanels::SetPanelText(int index, const QString& text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= panels_.size()) return;
    panels_[index]->setText(text);
    // A text wider than its panel in the font that draws it (a tip, the clock in a long date
    // format) widens the panel rather than being cut; otherwise its own width holds.
    if (static_cast<std::size_t>(index) >= widths_.size()) return;
    QLabel* panel = panels_[index];
    panel->setMinimumWidth(0);  // the size hint is measured without the width fixed before
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    panel->setFixedWidth(std::max(widths_[index], panel->sizeHint().width()));
}

}  // namespace txt
