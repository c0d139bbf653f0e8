// Hands an address to another program of the desktop: a web address to the web browser, a
// "mailto:" address to the mail handler. The calls return at once; their result is not known.
#pragma once

#include <QString>
#include <QUrl>

#include <vector>

namespace txt {

enum class ShellTarget { WebBrowser, MailHandler };

struct ShellOpenCall {
    ShellTarget target;
    QUrl address;
};

class ShellOpen {
public:
    // Opens an http(s) address in the desktop's web browser.
    static void WebPage(const QString& address);
    // Opens a "mailto:" address in the desktop's mail handler.
    static void Mail(const QUrl& address);

    // Tests: while a recorder is installed, calls are recorded and nothing is started.
    static void SetRecorder(std::vector<ShellOpenCall>* recorder);
};

}  // namespace txt
