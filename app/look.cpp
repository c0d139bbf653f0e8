#include "app/look.h"

#include <QWidget>

namespace txt {

void ApplyFrameStyle(QWidget* window)
{
    window->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
}

}  // namespace txt
