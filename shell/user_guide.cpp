#include "shell/user_guide.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include "platform/dialogs.h"
#include "platform/menu_registry.h"
#include "platform/shell_open.h"

namespace txt {

namespace {
const QString kGuideName = QStringLiteral("用户手册.html");
const QString kTitle = QStringLiteral("用户手册");
}  // namespace

UserGuide::UserGuide(const ReaderParts& parts) : QObject(parts.window), parts_(parts)
{
    command_ = new QAction(QStringLiteral("用户手册(&U)"), parts.window);
    command_->setObjectName(QStringLiteral("Guide1"));
    command_->setShortcut(QKeySequence(Qt::Key_F1));
    command_->setShortcutContext(Qt::ApplicationShortcut);
    connect(command_, &QAction::triggered, this, &UserGuide::Open);
    parts.menus.Add("H1", command_);
    // The key works also while 摸鱼模式 or full screen hides the menu bar.
    parts.window->addAction(command_);
}

QStringList UserGuide::Places(const QString& programFolder)
{
    const QDir folder(programFolder);
    return {QDir::cleanPath(folder.filePath(QStringLiteral("../share/doc/txtreader/zh/") + kGuideName)),
            QDir::cleanPath(folder.filePath(QStringLiteral("../docs/zh/") + kGuideName)),
            QDir::cleanPath(folder.filePath(QStringLiteral("docs/zh/") + kGuideName))};
}

QString UserGuide::File()
{
    for (const QString& place : Places(QCoreApplication::applicationDirPath()))
        if (QFileInfo(place).isFile()) return place;
    return {};
}

void UserGuide::Open()
{
    const QString file = File();
    if (file.isEmpty()) {
        Dialogs::Message(parts_.window, QStringLiteral("没有找到用户手册（%1）。\n请重新安装本程序。").arg(kGuideName),
                         kTitle, MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file);
    if (ShellOpen::Document(url)) return;
    // No browser: the reader's own plain window.
    if (!window_) {
        window_ = new QTextBrowser(parts_.window);
        window_->setWindowFlag(Qt::Window);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->setObjectName(QStringLiteral("userGuideWindow"));
        window_->setWindowTitle(kTitle + QStringLiteral(" - 澜舟墨影TXT小说阅读器"));
        // A web address goes to the desktop as the About window's links do; the guide's own
        // anchors and pages stay here.
        window_->setOpenLinks(false);
        connect(window_, &QTextBrowser::anchorClicked, window_, [browser = window_.data()](const QUrl& link) {
            if (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https"))
                ShellOpen::WebPage(link.toString());
            else if (link.isLocalFile() || link.isRelative())
                browser->setSource(browser->source().resolved(link));
        });
        window_->resize(960, 720);  // the pictures (900 pixels wide) fit
    }
    window_->setSource(url);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace txt
