// Tray, clock and tips, music, About, update check and links (not built yet).
#include <QEvent>

#include "app/tform1.h"

namespace txt {

void TForm1::AddTrayIcon() {}
void TForm1::RemoveTrayIcon() {}
void TForm1::HandleSysCommand(unsigned) {}
void TForm1::HandleTrayCallback(unsigned) {}
void TForm1::S1Click() {}
void TForm1::D3Click() {}
void TForm1::A2Click() {}
void TForm1::X1Click() {}
void TForm1::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }
void TForm1::WriteClock() {}
void TForm1::tmr1Timer() {}
void TForm1::tmr4Timer() {}
void TForm1::O1Click() {}
void TForm1::tmr3Timer() {}
void TForm1::S2Click() {}
void TForm1::A1Click() {}
void TForm1::U1Click() {}
void TForm1::O2Click() {}
void TForm1::C1Click() {}
void TForm1::M1Click() {}
void TForm1::mniM2Click() {}

}  // namespace txt
