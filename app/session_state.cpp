// What the reader keeps when the session ends it: the recent list with the progress of the book
// on show, and the reading place once more.
#include <QTimer>

#include "app/tform1.h"
#include "reader/place_commands.h"

namespace txt {

void TForm1::SaveState()
{
    places->RememberProgress();
    if (tmr2->isActive()) tmr2Timer();
}

}  // namespace txt
