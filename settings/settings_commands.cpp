// Settings file, bookmark and appearance commands of the main window (not built yet).
#include "app/tform1.h"

namespace txt {

Text TForm1::ReadConfig(const Text&, const Text&) { return {}; }
void TForm1::WriteConfig(const Text&, const Text&, const Text&) {}
void TForm1::tmr2Timer() {}
void TForm1::btn1Click() {}
void TForm1::F1Click() {}
void TForm1::B1Click() {}
void TForm1::ApplyStoredAppearance() {}

}  // namespace txt
