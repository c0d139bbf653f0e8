// The WebDAV password: in the desktop's secret store (QtKeychain), never in Config.ini. Where no
// secret store runs, it is kept in memory for this session only, and asked for once.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace txt {

class SyncPassword : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The password for an account: from this session's memory, or from the secret store;
    // nullopt when neither holds one. `storeRuns` says whether a secret store answered.
    void Load(const QString& account, std::function<void(std::optional<QString> password, bool storeRuns)> done);
    // Keeps it for this session and in the secret store when one runs; `stored` says where.
    void Save(const QString& account, const QString& password, std::function<void(bool stored)> done = {});

    // This session's copy, set by Save or Remember (no secret store).
    static std::optional<QString> SessionPassword(const QString& account);
    static void Remember(const QString& account, const QString& password);
};

// The account's name in the secret store: user and server.
QString PasswordAccount(const QString& user, const QString& url);

}  // namespace txt
