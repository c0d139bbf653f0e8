#include "platform/shell_open.h"

#include <QDesktopServices>

namespace txt {

namespace {
std::vector<ShellOpenCall>* g_recorder = nullptr;

void Open(ShellTarget target, const QUrl& address)
{
    if (g_recorder) {
        g_recorder->push_back({target, address});
        return;
    }
    QDesktopServices::openUrl(address);  // the result is not examined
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

void ShellOpen::SetRecorder(std::vector<ShellOpenCall>* recorder)
{
    g_recorder = recorder;
}

}  // namespace txt
