// Hands an address to another program of the desktop: a web address to the web browser, a
// "mailto:" address to the mail handler, a local HTML document to the browser. The calls return
// at once; whether a program took the address is known only for a document.
#pragma once

#include <QString>
#include <QUrl>

#include <vector>

namespace txt {

enum class ShellTarget { WebBrowser, MailHandler, Document };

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
    // Opens a local HTML file (a file: address) in the desktop's browser; false when the desktop
    // has no program for it.
    static bool Document(const QUrl& file);

    // Tests: while a recorder is installed, calls are recorded and nothing is started; Document
    // answers `documentsOpen` (a desktop with or without a browser).
    static void SetRecorder(std::vector<ShellOpenCall>* recorder, bool documentsOpen = true);
};

}  // namespace txt
