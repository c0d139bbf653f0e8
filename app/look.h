// The look the windows share: group-box titles on the frame line, as the small frames of the
// windows' layout expect (the default style puts the title above the frame and clips it).
#pragma once

class QWidget;

namespace txt {
void ApplyFrameStyle(QWidget* window);
}
