// Program start: the application, the main window, the hidden download window, the message loop.
#include <QGuiApplication>
#include <QScreen>

#include "app/application.h"
#include "app/tform1.h"
#include "download/tform3.h"

int main(int argc, char** argv)
{
    txt::ReaderApplication app(argc, argv);
    txt::TForm1 form1;
    txt::TForm3 form3(&form1);
    form1.SetDownloadWindow(&form3);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form1.move(area.center() - form1.rect().center());
    }
    form1.show();
    return app.exec();
}
