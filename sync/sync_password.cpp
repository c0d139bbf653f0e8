#include "sync/sync_password.h"

#include <qt6keychain/keychain.h>

#include <QHash>

namespace txt {
namespace {

const QString kService = QStringLiteral("txtreader-webdav");

QHash<QString, QString>& Session()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

}  // namespace

QString PasswordAccount(const QString& user, const QString& url)
{
    return user + QLatin1Char('@') + url;
}

std::optional<QString> SyncPassword::SessionPassword(const QString& account)
{
    const auto found = Session().constFind(account);
    if (found == Session().constEnd()) return std::nullopt;
    return *found;
}

void SyncPassword::Remember(const QString& account, const QString& password)
{
    Session().insert(account, password);
}

void SyncPassword::Load(const QString& account, std::function<void(std::optional<QString>, bool)> done)
{
    if (const auto known = SessionPassword(account)) {
        done(known, true);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setAutoDelete(true);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this, [job, account, done](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError) {
            Remember(account, job->textData());
            done(job->textData(), true);
        } else {
            done(std::nullopt, job->error() == QKeychain::EntryNotFound);
        }
    });
    job->start();
}

void SyncPassword::Save(const QString& account, const QString& password, std::function<void(bool)> done)
{
    Remember(account, password);
    auto* job = new QKeychain::WritePasswordJob(kService, this);
    job->setAutoDelete(true);
    job->setKey(account);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [job, done](QKeychain::Job*) {
        if (done) done(job->error() == QKeychain::NoError);
    });
    job->start();
}

}  // namespace txt
