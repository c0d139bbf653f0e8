// The application object: its title, the CJK font fallback, and the general error report for
// every error that a command does not catch itself.
#pragma once

#include <QApplication>
#include <QLocale>

#include "platform/dialogs.h"

namespace txt {

class ReaderApplication : public QApplication {
    Q_OBJECT
public:
    ReaderApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};


// "宋体" and the other Windows CJK typefaces fall back to a Song/Ming-style font of this system.
void InstallFontSubstitutes();

// Qt's own texts (the buttons of message boxes, the file, font and colour dialogs) in the
// language of the given locale, from Qt's translations on this system. Under C or English
// locales nothing is loaded and they stay English. Returns true when a translation was loaded.
bool InstallQtTranslations(const QLocale& locale);

}  // namespace txt
