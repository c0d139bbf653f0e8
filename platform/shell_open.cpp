#include "platform/shell_open.h"

#include <QDesktopServices>

namespace txt {

namespace {
std::vector<ShellOpenCall>* g_recorder = nullptr;
bool g_documentsOpen = true;

bool Open(ShellTarget target, const QUrl& address)
{
    if (g_recorder) {
        g_recorder->push_back({target, address});
        return target != ShellTarget::Document || g_documentsOpen;
    }
    return QDesktopServices::openUrl(address);
}
}  // namespace

void ShellOpen::WebPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses go to the browser; anything else would start an arbitrary handler.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return;
    Open(ShellTarget::WebBrowser, url);
}

void ShellOpen::Mail(const QUrl& address)
{
    if (!address.isValid() || address.scheme() != QLatin1String("mailto")) return;
    Open(ShellTarget::MailHandler, address);
}

bool ShellOpen::Document(const QUrl& file)
{
    // Only a local HTML file: nothing that could start another kind of program.
    const QString path = file.toLocalFile();
    if (!file.isLocalFile() || !(path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm"))))
        return false;
    return Open(ShellTarget::Document, file);
}

void ShellOpen::SetRecorder(std::vector<ShellOpenCall>* recorder, bool documentsOpen)
{
    g_recorder = recorder;
    g_documentsOpen = documentsOpen;
}

}  // namespace txt
