// A StatusNotifier host for the tray tests, as a desktop panel speaks it: owns
// org.kde.StatusNotifierWatcher on the session bus, reports each item that registers on its
// standard output ("registered SERVICE PATH"), and on a line "activate X Y" or "context X Y" on
// its standard input calls the last item's Activate or ContextMenu, as a panel does on a left
// click or a right click at X, Y.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    QStringList RegisteredStatusNotifierItems() const { return items_; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    // Calls a method of the last registered item without waiting for its answer.
    void CallItem(const QString& method, int x, int y)
    {
        if (service_.isEmpty()) {
            std::printf("no item\n");
            std::fflush(stdout);
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(service_, path_, QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << x << y;
        QDBusConnection::sessionBus().asyncCall(call);
        std::printf("sent %s\n", qPrintable(method));
        std::fflush(stdout);
    }

public slots:
    // The argument is the item's bus name, or an object path on the caller's own connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service_ = message().service();
            path_ = serviceOrPath;
        } else {
            service_ = serviceOrPath;
            path_ = QStringLiteral("/StatusNotifierItem");
        }
        items_ << service_ + path_;
        emit StatusNotifierItemRegistered(service_ + path_);
        std::printf("registered %s %s\n", qPrintable(service_), qPrintable(path_));
        std::fflush(stdout);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
    QString service_;
    QString path_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher on the session bus\n");
        return 1;
    }
    bus.registerService(QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        do {
            std::string line;
            if (!std::getline(std::cin, line)) {
                QCoreApplication::quit();  // the test has gone
                return;
            }
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() != 3) continue;
            const int x = words[1].toInt();
            const int y = words[2].toInt();
            if (words[0] == QLatin1String("activate"))
                watcher.CallItem(QStringLiteral("Activate"), x, y);
            else if (words[0] == QLatin1String("context"))
                watcher.CallItem(QStringLiteral("ContextMenu"), x, y);
        } while (std::cin.rdbuf()->in_avail() > 0);  // lines already read ahead into the buffer
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "sni_host.moc"
