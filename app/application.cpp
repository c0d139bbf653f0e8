#include "app/application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/error_text.h"
#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/qtext.h"

namespace txt {

ReaderApplication::ReaderApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(ApplicationTitle());
    setApplicationDisplayName(QString());
    InstallFontSubstitutes();
    InstallQtTranslations(QLocale::system());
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

bool InstallQtTranslations(const QLocale& locale)
{
    // "qt" loads qtbase and the other modules' catalogues that Debian's qt6-translations-l10n
    // ships for the language; the translator lives as long as the application.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace txt
