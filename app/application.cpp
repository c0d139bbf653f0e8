#include "app/application.h"

#include <QFont>

#include "app/error_text.h"
#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/qtext.h"

namespace txt {

ReaderApplication::ReaderApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(ApplicationTitle());
    setApplicationDisplayName(QString());
    InstallFontSubstitutes();
}

bool ReaderApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unknown error");
    }
    return false;
}

void ReportError(const std::string& gbkMessage)
{
    Dialogs::Message(QApplication::activeWindow(), ToQ(WithFullStop(gbkMessage)), ApplicationTitle(),
                     MessageIcon::Error);
}

void InstallFontSubstitutes()
{
    const QStringList song = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("WenQuanYi Zen Hei")};
    for (const QString& family :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"), QStringLiteral("NSimSun")}) {
        QFont::insertSubstitutions(family, song);
    }
}

}  // namespace txt
