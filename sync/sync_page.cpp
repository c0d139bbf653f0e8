#include "sync/sync_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "settings/option_table.h"
#include "sync/sync_password.h"
#include "sync/sync_service.h"
#include "sync/webdav_client.h"

namespace txt {
namespace {

std::string Std(const QString& text)
{
    return text.trimmed().toStdString();
}

QString Qs(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

SyncPage::SyncPage(QWidget* parent, SyncService* service, OptionStore store)
    : SettingsPage(parent), service_(service), store_(std::move(store))
{
    passwords_ = new SyncPassword(this);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("通过 WebDAV（坚果云、Nextcloud、NAS 等）在几台电脑之间同步阅读位置和书签。"
                                            "书本身不会上传。地址留空则不同步。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout();
    url_ = new QLineEdit(this);
    url_->setObjectName(QStringLiteral("syncUrl"));
    url_->setPlaceholderText(QStringLiteral("https://dav.example.com/dav/"));
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("syncUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("syncPassword"));
    password_->setEchoMode(QLineEdit::Password);
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("syncFolder"));
    form->addRow(QStringLiteral("服务器地址："), url_);
    form->addRow(QStringLiteral("用户名："), user_);
    form->addRow(QStringLiteral("密码："), password_);
    form->addRow(QStringLiteral("文件夹："), folder_);
    layout->addLayout(form);
    allowHttp_ = new QCheckBox(QStringLiteral("允许不加密的 http:// 连接（密码和进度以明文传输）"), this);
    allowHttp_->setObjectName(QStringLiteral("syncAllowHttp"));
    layout->addWidget(allowHttp_);
    auto* buttons = new QHBoxLayout();
    test_ = new QPushButton(QStringLiteral("测试连接(&T)"), this);
    test_->setObjectName(QStringLiteral("syncTest"));
    now_ = new QPushButton(QStringLiteral("立即同步(&Y)"), this);
    now_->setObjectName(QStringLiteral("syncNow"));
    buttons->addWidget(test_);
    buttons->addWidget(now_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("syncResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(result_);
    auto* note =
        new QLabel(QStringLiteral("密码保存在系统的密钥环中，不写入 Config.ini；没有密钥环时，每次运行问一次。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(test_, &QPushButton::clicked, this, &SyncPage::TestConnection);
    connect(now_, &QPushButton::clicked, this, &SyncPage::SyncNow);
    if (service_) {
        connect(service_, &SyncService::Finished, this,
                [this](bool ok, const QString& message) { ShowResult(ok, message); });
    }
    const auto update = [this] { now_->setEnabled(!url_->text().trimmed().isEmpty()); };
    connect(url_, &QLineEdit::textChanged, this, update);
    update();
}

void SyncPage::Load()
{
    url_->setText(Qs(store_.Get(kSyncUrl)));
    user_->setText(Qs(store_.Get(kSyncUser)));
    folder_->setText(Qs(store_.Get(kSyncFolder)));
    allowHttp_->setChecked(store_.Get(kSyncAllowHttp));
    password_->clear();
    if (!url_->text().isEmpty()) {
        QPointer<QLineEdit> field(password_);
        passwords_->Load(PasswordAccount(user_->text().trimmed(), url_->text().trimmed()),
                         [field](std::optional<QString> password, bool) {
                             if (field && password && field->text().isEmpty()) field->setText(*password);
                         });
    }
}

void SyncPage::Save()
{
    const bool changed = Std(url_->text()) != store_.Get(kSyncUrl) || Std(user_->text()) != store_.Get(kSyncUser) ||
                         Std(folder_->text()) != store_.Get(kSyncFolder) ||
                         allowHttp_->isChecked() != store_.Get(kSyncAllowHttp);
    store_.Set(kSyncUrl, Std(url_->text()));
    store_.Set(kSyncUser, Std(user_->text()));
    store_.Set(kSyncFolder, folder_->text().trimmed().isEmpty() ? std::string("txtreader/") : Std(folder_->text()));
    store_.Set(kSyncAllowHttp, allowHttp_->isChecked());
    const QString account = PasswordAccount(user_->text().trimmed(), url_->text().trimmed());
    if (!url_->text().trimmed().isEmpty() && !password_->text().isEmpty() &&
        SyncPassword::SessionPassword(account) != std::optional<QString>(password_->text()))
        passwords_->Save(account, password_->text());
    if (service_ && changed) service_->SettingsChanged();
}

QString SyncPage::Problem() const
{
    const std::string url = Std(url_->text());
    if (url.empty()) return {};
    DavSettings settings;
    settings.url = url;
    settings.allowPlainHttp = allowHttp_->isChecked();
    try {
        WebDavClient client(settings);
    } catch (const DavError& error) {
        return QStringLiteral("同步：") + Qs(error.what());
    }
    return {};
}

void SyncPage::ShowResult(bool ok, const QString& text)
{
    result_->setText(text);
    result_->setStyleSheet(ok ? QStringLiteral("color: #1a7f37;") : QStringLiteral("color: #c62828;"));
}

void SyncPage::TestConnection()
{
    DavSettings settings;
    settings.url = Std(url_->text());
    settings.user = Std(user_->text());
    settings.password = password_->text().toStdString();
    settings.folder = folder_->text().trimmed().isEmpty() ? std::string("txtreader/") : Std(folder_->text());
    settings.allowPlainHttp = allowHttp_->isChecked();
    if (settings.url.empty()) {
        ShowResult(false, QStringLiteral("请先填写服务器地址"));
        emit Tested(false);
        return;
    }
    test_->setEnabled(false);
    ShowResult(true, QStringLiteral("正在连接……"));
    QPointer<SyncPage> self(this);
    QThread* thread = QThread::create([self, settings] {
        bool ok = true;
        QString message = QStringLiteral("连接成功：可以在 %1 读写").arg(Qs(settings.folder));
        try {
            WebDavClient client(settings);
            client.Check();
        } catch (const DavError& error) {
            ok = false;
            message = QStringLiteral("连接失败：") + Qs(error.what());
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, ok, message] {
                if (!self) return;
                self->test_->setEnabled(true);
                self->ShowResult(ok, message);
                emit self->Tested(ok);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void SyncPage::SyncNow()
{
    if (!Problem().isEmpty()) {
        ShowResult(false, Problem());
        return;
    }
    Save();
    ShowResult(true, QStringLiteral("正在同步……"));
    if (service_) service_->SyncNow();
}

}  // namespace txt
