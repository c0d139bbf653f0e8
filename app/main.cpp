// Program start: the application, the main window, the hidden download window, the message loop.
// A book named on the command line (the file manager's "Open with") opens once the loop runs.
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/application.h"
#include "app/session_end.h"
#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/program_folder.h"
#include "places/place_commands.h"

int main(int argc, char** argv)
{
    txt::ReaderApplication app(argc, argv);
    // The desktop entry and the icon of an installed reader (the theme has none for a build).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(txt::kApplicationId));
    if (const QIcon icon = QIcon::fromTheme(QString::fromLatin1(txt::kApplicationId)); !icon.isNull())
        QApplication::setWindowIcon(icon);
    txt::RunStorage();  // where Config.ini and downloads live is decided once, here
    txt::TForm1 form1;
    txt::TForm3 form3(&form1);
    form1.SetDownloadWindow(&form3);
    // The session ending (a signal, logging out, the display gone) keeps what 退出 would keep.
    const txt::SessionEnd sessionEnd([&form1] { form1.SaveState(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form1.move(area.center() - form1.rect().center());
    }
    form1.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QUrl url(arguments.at(1));
        const QString book = QFileInfo(url.isLocalFile() ? url.toLocalFile() : arguments.at(1)).absoluteFilePath();
        QTimer::singleShot(0, &form1, [&form1, book] { form1.OpenChosenBook(book); });
    } else {
        QTimer::singleShot(0, &form1, [&form1] { form1.places()->ReopenLastBookIfChosen(); });
    }
    return app.exec();
}
