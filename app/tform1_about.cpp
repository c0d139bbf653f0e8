// The About window, the update check and the outside links.
#include <QAction>
#include <QUrl>

#include "app/tform1.h"
#include "download/anti_freeze.h"
#include "download/http_client.h"
#include "platform/dialogs.h"
#include "platform/qtext.h"
#include "platform/shell_open.h"
#include "shell/outside_links.h"
#include "shell/tform2.h"

namespace txt {

void TForm1::A1Click()
{
    // A new window each time; the call returns when it is closed.
    TForm2 form(this);
    form.exec();
}

void TForm1::U1Click()
{
    // The client carries one request at a time: a check already waiting keeps it.
    if (updateCheckRunning_) return;
    updateCheckRunning_ = true;
    const QString title = QStringLiteral("检测更新");
    try {
        if (!idhtp1_) idhtp1_ = std::make_shared<HttpClient>();
        const std::shared_ptr<HttpClient> client = idhtp1_;
        const Text page = FetchPageAntiFrozen(*client, Addresses().updatePage);
        if (IsLatestVersion(page, versionTitle_)) {
            Dialogs::Message(this, QStringLiteral("您使用的是最新版本，无需更新！"), title, MessageIcon::Warning);
        } else if (Dialogs::Message(this, QStringLiteral("发现新版本，是否升级？"), title, MessageIcon::Question,
                                    MessageButtons::YesNo) == MessageAnswer::Yes) {
            ShellOpen::WebPage(QString::fromUtf8(Addresses().updatePage));
        }
    } catch (...) {
        updateCheckRunning_ = false;
        Dialogs::Message(this, QStringLiteral("检测更新失败！"), title, MessageIcon::Error);
        return;
    }
    updateCheckRunning_ = false;
}

void TForm1::O2Click()
{
    ShellOpen::WebPage(QString::fromUtf8(Addresses().updatePage));
}

void TForm1::C1Click()
{
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QString::fromUtf8(Addresses().contactMail));
    // The subject travels percent-encoded in UTF-8, as mail handlers here expect.
    mail.setQuery(QStringLiteral("subject=") + QStringLiteral("小说阅读器问题提交"));
    ShellOpen::Mail(mail);
}

void TForm1::M1Click()
{
    ShellOpen::WebPage(QString::fromUtf8(Addresses().sponsorPage));
}

void TForm1::mniM2Click()
{
    Item("M1")->trigger();
}

}  // namespace txt
