// Takes a window off the screen and brings it back without Qt knowing: a modal dialog hidden the
// Qt way would end its own loop, so a dialog that must return as it was is taken off natively.
#pragma once

class QWidget;

namespace txt {

// False when this window system offers no way (the window then stays where it is).
bool CloakWindow(QWidget* window);
void UncloakWindow(QWidget* window);

}  // namespace txt
