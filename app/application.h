// The application object: its title, the CJK font fallback, and the general error report for
// every error that a command does not catch itself.
#pragma once

#include <QApplication>

namespace txt {

class ReaderApplication : public QApplication {
    Q_OBJECT
public:
    ReaderApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the general error report for a message in GBK.
void ReportError(const std::string& gbkMessage);

// "宋体" and the other Windows CJK typefaces fall back to a Song/Ming-style font of this system.
void InstallFontSubstitutes();

}  // namespace txt
