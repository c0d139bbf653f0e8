// Hot keys on Wayland desktops: a session of the desktop's GlobalShortcuts portal in which the
// reader's keys are bound, each activation delivered as the Windows hot-key message.
//
// Every call is asynchronous: the portal frontend waits without a limit on its backend, and
// the window must never wait on it. A session, a bind that the desktop refuses, cancels or
// answers without the key, or a portal that is missing altogether all end the same way as a
// refused grab on X11: the key never arrives, and nothing reports it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

#include "platform/hotkeys.h"

namespace txt {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of the shortcut list that BindShortcuts takes: a(sa{sv}).
struct ShortcutRequest {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutRequest& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutRequest& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace txt

Q_DECLARE_METATYPE(txt::ShortcutRequest)

namespace txt {
namespace {

// The preferred trigger in the XDG shortcuts format: modifiers, then the key's keysym name.
QString XdgTrigger(unsigned modifiers, unsigned virtualKey)
{
    QString trigger;
    if (modifiers & kModControl) trigger += QLatin1String("CTRL+");
    if (modifiers & kModAlt) trigger += QLatin1String("ALT+");
    if (modifiers & kModShift) trigger += QLatin1String("SHIFT+");
    if (modifiers & kModWin) trigger += QLatin1String("LOGO+");
    const std::string name = KeySymName(virtualKey);
    return name.empty() ? QString() : trigger + QString::fromLatin1(name.c_str());
}

// A handle arrives as an object path, or as a string from the 1.16 frontend.
QString HandleText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    return value.toString();
}

class PortalHotKeys final : public QObject, public GlobalHotKeys {
    Q_OBJECT
public:
    explicit PortalHotKeys(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The request paths the portal will use are known in advance from this connection's name,
        // so each answer is listened for before the call that causes it is made.
        sender_ = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    ~PortalHotKeys() override { CloseSession(); }

    HotKeyStatus Bind(int id, unsigned modifiers, unsigned virtualKey, const char* name,
                      const char* description) override
    {
        Key key{QString(), QString(), XdgTrigger(modifiers, virtualKey), modifiers, virtualKey, false};
        // The id names the meaning, so a key the user rebinds in the desktop's settings still
        // does the same.
        if (!name || !*name) return HotKeyStatus::NoSuchKey;
        key.name = QString::fromUtf8(name);
        key.description = QString::fromUtf8(description ? description : name);
        // A session binds once: a key asked for after the bind is sent cannot join it.
        if (keys_.count(id) || (state_ != State::Idle && state_ != State::Creating)) return HotKeyStatus::Refused;
        for (const auto& [otherId, other] : keys_) {
            if (other.name == key.name) return HotKeyStatus::Refused;
        }
        keys_[id] = key;
        if (state_ == State::Idle) CreateSession();
        return state_ != State::Failed ? HotKeyStatus::Registered : HotKeyStatus::NotAvailable;
    }

    void Unregister(int id) override
    {
        keys_.erase(id);
        if (keys_.empty()) CloseSession();
    }

private slots:
    void RequestAnswered(const QDBusMessage& message)
    {
        const auto it = answers_.find(message.path());
        if (it == answers_.end()) return;
        const auto handler = std::move(it->second);
        answers_.erase(it);
        bus_.disconnect(kPortalService, message.path(), kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(RequestAnswered(QDBusMessage)));
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() < 2) return handler(2, {});
        handler(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1)));
    }

    void ShortcutActivated(const QDBusMessage& message)
    {
        // The frontend sends every client's activations to every client: only this session counts.
        const QList<QVariant> arguments = message.arguments();
        if (state_ != State::Bound || arguments.size() < 2) return;
        if (HandleText(arguments.at(0)) != session_) return;
        const QString shortcutId = arguments.at(1).toString();
        for (const auto& [id, key] : keys_) {
            if (key.bound && shortcutId == key.name) {
                Deliver(id, HotKeyParam(key.modifiers, key.virtualKey));
                return;
            }
        }
    }

    void SessionClosed()
    {
        // The desktop ended the session: its keys are gone.
        Disconnect();
        state_ = State::Closed;
        for (auto& [id, key] : keys_) key.bound = false;
    }

private:
    enum class State { Idle, Creating, Binding, Bound, Failed, Closed };
    struct Key {
        QString name;
        QString description;
        QString trigger;
        unsigned modifiers;
        unsigned virtualKey;
        bool bound;
    };
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;

    // Calls a portal method that answers through a Request object; `answer` runs with the
    // Response, or with response 2 when the call itself fails (no portal, no such interface).
    void Call(const QString& method, const QList<QVariant>& arguments, const QString& token, Answer answer)
    {
        const QString requestPath = kPortalPath + QLatin1String("/request/") + sender_ + QLatin1Char('/') + token;
        answers_[requestPath] = std::move(answer);
        bus_.connect(kPortalService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(RequestAnswered(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, requestPath](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (!reply.isError() && reply.value().path() == requestPath) return;
            // An older frontend may choose its own request path: listen there instead.
            const auto it = answers_.find(requestPath);
            if (it == answers_.end()) return;
            Answer answer = std::move(it->second);
            answers_.erase(it);
            bus_.disconnect(kPortalService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(RequestAnswered(QDBusMessage)));
            if (reply.isError()) return answer(2, {});
            answers_[reply.value().path()] = std::move(answer);
            bus_.connect(kPortalService, reply.value().path(), kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(RequestAnswered(QDBusMessage)));
        });
    }

    // Tokens name request and session paths under this connection's name: unique in the process.
    static QString NextToken()
    {
        static unsigned tokens = 0;
        return QStringLiteral("txtreader%1").arg(++tokens);
    }

    void CreateSession()
    {
        if (!bus_.isConnected()) {
            state_ = State::Failed;
            return;
        }
        state_ = State::Creating;
        const QString token = NextToken();
        // Listen before binding, so no activation can come before the reader hears it.
        bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(ShortcutActivated(QDBusMessage)));
        const QVariantMap options{{QStringLiteral("handle_token"), token},
                                  {QStringLiteral("session_handle_token"), token}};
        Call(QStringLiteral("CreateSession"), {options}, token, [this](unsigned response, const QVariantMap& results) {
            const QString session = HandleText(results.value(QStringLiteral("session_handle")));
            if (state_ == State::Closed) {
                // Released while the portal was still creating it.
                if (response == 0 && !session.isEmpty()) SendClose(session);
                return;
            }
            if (response != 0 || session.isEmpty()) return Fail();
            session_ = session;
            bus_.connect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                         SLOT(SessionClosed()));
            BindShortcuts();
        });
    }

    void BindShortcuts()
    {
        state_ = State::Binding;
        QList<ShortcutRequest> shortcuts;
        for (const auto& [id, key] : keys_) {
            QVariantMap properties{{QStringLiteral("description"), key.description}};
            if (!key.trigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), key.trigger);
            shortcuts.append({key.name, properties});
        }
        const QString token = NextToken();
        const QVariantMap options{{QStringLiteral("handle_token"), token}};
        Call(QStringLiteral("BindShortcuts"),
             {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(), options},
             token, [this](unsigned response, const QVariantMap& results) {
                 if (state_ != State::Binding) return;
                 if (response != 0) return Fail();
                 // Only what the desktop lists as bound is registered; a desktop may bind one key
                 // and not the other.
                 const auto bound = qdbus_cast<QList<ShortcutRequest>>(results.value(QStringLiteral("shortcuts")));
                 for (auto& [id, key] : keys_) {
                     for (const ShortcutRequest& s : bound) {
                         if (s.id == key.name) key.bound = true;
                     }
                 }
                 state_ = State::Bound;
             });
    }

    void Fail()
    {
        state_ = State::Failed;
        for (auto& [id, key] : keys_) key.bound = false;
        CloseSession();
        state_ = State::Failed;
    }

    // Closing the session is the release of every key bound in it.
    void CloseSession()
    {
        if (state_ == State::Idle || state_ == State::Closed) return;
        const bool open = !session_.isEmpty();
        const QString session = session_;
        Disconnect();
        state_ = State::Closed;
        for (auto& [id, key] : keys_) key.bound = false;
        if (open) SendClose(session);
    }

    void SendClose(const QString& session)
    {
        // No answer is awaited; the message leaves at once, also when the program ends next.
        bus_.send(QDBusMessage::createMethodCall(kPortalService, session, kSessionInterface, QStringLiteral("Close")));
    }

    void Disconnect()
    {
        bus_.disconnect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                        SLOT(ShortcutActivated(QDBusMessage)));
        if (!session_.isEmpty()) {
            bus_.disconnect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                            SLOT(SessionClosed()));
        }
        session_.clear();
    }

    QDBusConnection bus_;
    QString sender_;
    State state_ = State::Idle;
    QString session_;
    std::map<int, Key> keys_;
    std::map<QString, Answer> answers_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::CreatePortal()
{
    qDBusRegisterMetaType<ShortcutRequest>();
    qDBusRegisterMetaType<QList<ShortcutRequest>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::make_unique<PortalHotKeys>(bus);
}

}  // namespace txt

#include "hotkeys_portal.moc"
