// The settings page 同步: the WebDAV server, the account, the folder, 测试连接 and 立即同步.
#pragma once

#include "settings/options.h"
#include "settings/settings_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace txt {

class SyncService;
class SyncPassword;

class SyncPage : public SettingsPage {
    Q_OBJECT
public:
    SyncPage(QWidget* parent, SyncService* service, OptionStore store = OptionStore::ForRun());
    QString Title() const override { return QStringLiteral("同步"); }
    void Load() override;
    void Save() override;
    QString Problem() const override;

    // 测试连接 with the values on the page; the answer comes in Result().
    void TestConnection();
    void SyncNow();

    QLineEdit* Url() const { return url_; }
    QLineEdit* User() const { return user_; }
    QLineEdit* Password() const { return password_; }
    QLineEdit* Folder() const { return folder_; }
    QCheckBox* AllowHttp() const { return allowHttp_; }
    QPushButton* TestButton() const { return test_; }
    QPushButton* SyncButton() const { return now_; }
    QLabel* Result() const { return result_; }

signals:
    // 测试连接 ended.
    void Tested(bool ok);

private:
    void ShowResult(bool ok, const QString& text);

    SyncService* service_;
    OptionStore store_;
    SyncPassword* passwords_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QCheckBox* allowHttp_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* now_ = nullptr;
    QLabel* result_ = nullptr;
};

}  // namespace txt
