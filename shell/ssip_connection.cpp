#include "shell/ssip_connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace txt {

namespace {
constexpr int kSpawnMs = 15000;

int Remaining(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}
}  // namespace

SsipConnection::Address SsipConnection::ServiceAddress()
{
    Address address;
    const QString given = qEnvironmentVariable("SPEECHD_ADDRESS").trimmed();
    if (given.startsWith(QLatin1String("unix_socket:"))) {
        address.path = given.mid(12);
        return address;
    }
    if (given.startsWith(QLatin1String("inet_socket:"))) {
        const QString rest = given.mid(12);
        const int colon = rest.lastIndexOf(QLatin1Char(':'));
        address.local = false;
        address.host = colon > 0 ? rest.left(colon) : rest;
        address.port = colon > 0 ? rest.mid(colon + 1).toInt() : 6560;
        if (address.host.isEmpty()) address.host = QStringLiteral("127.0.0.1");
        return address;
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QDir::homePath() + QStringLiteral("/.cache");
    address.path = runtime + QStringLiteral("/speech-dispatcher/speechd.sock");
    address.own = true;
    return address;
}

SsipConnection::SsipConnection(QObject* parent) : QObject(parent) {}

SsipConnection::~SsipConnection()
{
    Close();
}

void SsipConnection::Close()
{
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
    eventLines_.clear();
}

bool SsipConnection::Connect(const Address& address)
{
    Close();
    if (address.local) {
        sockaddr_un name{};
        const QByteArray path = QFile::encodeName(address.path);
        if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof(name.sun_path))) return false;
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address.host.toUtf8().constData(), QByteArray::number(address.port).constData(), &hints,
                          &found) != 0)
            return false;
        for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
                fd_ = fd;
            else
                ::close(fd);
        }
        ::freeaddrinfo(found);
        if (fd_ < 0) return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (waiting_) return;
        if (!Fill(0)) {
            Gone();
            return;
        }
        TakeEvents();
    });
    return true;
}

QString SsipConnection::Open(const Address& address, int timeoutMs)
{
    if (Connect(address)) return {};
    if (!address.own) return QStringLiteral("无法连接语音服务（请安装 speech-dispatcher）：") + address.Key();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
    if (program.isEmpty()) return QStringLiteral("没有语音服务（请安装 speech-dispatcher）");
    // The user's own service, started as its clients start it: it forks and the first process
    // ends when the socket is there.
    QDir().mkpath(QFileInfo(address.path).absolutePath());
    QProcess spawn;
    spawn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    spawn.setStandardOutputFile(QProcess::nullDevice());
    spawn.start(program, {QStringLiteral("--spawn"), QStringLiteral("--communication-method"),
                          QStringLiteral("unix_socket"), QStringLiteral("--socket-path"), address.path});
    const QDeadlineTimer deadline(std::min(timeoutMs, kSpawnMs));
    if (!spawn.waitForStarted(Remaining(deadline)))
        return QStringLiteral("无法启动语音服务（请安装 speech-dispatcher）");
    spawn.waitForFinished(Remaining(deadline));
    if (spawn.state() != QProcess::NotRunning) {
        spawn.kill();
        spawn.waitForFinished(1000);
    }
    // Another client may have started it meanwhile: its socket counts as much.
    while (!Connect(address)) {
        if (deadline.hasExpired()) return QStringLiteral("语音服务没有启动（speech-dispatcher）");
        QThread::msleep(50);
    }
    return {};
}

bool SsipConnection::Send(const QByteArray& data, int timeoutMs)
{
    if (fd_ < 0) return false;
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd_, data.constData() + sent, static_cast<std::size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0 && deadline.hasExpired()) return false;
    }
    return true;
}

bool SsipConnection::Fill(int timeoutMs)
{
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;  // nothing yet
    char buffer[65536];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            in_.append(buffer, n);
            any = true;
            continue;
        }
        if (n == 0) return false;  // closed by the service
        if (errno == EINTR) continue;
        return any || errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool SsipConnection::TakeLine(QByteArray* line)
{
    for (;;) {
        const qsizetype end = in_.indexOf('\n');
        if (end < 0) return false;
        QByteArray one = in_.left(end);
        in_.remove(0, end + 1);
        if (one.endsWith('\r')) one.chop(1);
        if (one.size() >= 4 && one[0] == '7') {
            // An event of a message, in the middle of anything: "7xx-message", "7xx-client",
            // ..., "7xx NAME".
            eventLines_.append(one);
            if (one[3] == ' ') {
                const int code = one.left(3).toInt();
                const quint64 message = eventLines_.size() > 1 ? eventLines_.first().mid(4).toULongLong() : 0;
                eventLines_.clear();
                PostEvent(code, message);
            }
            continue;
        }
        *line = one;
        return true;
    }
}

void SsipConnection::TakeEvents()
{
    // Outside a call only events come unasked; anything else is dropped.
    QByteArray line;
    while (TakeLine(&line)) {
    }
}

void SsipConnection::PostEvent(int code, quint64 message)
{
    QMetaObject::invokeMethod(
        this, [this, code, message] { emit Event(code, message); }, Qt::QueuedConnection);
}

void SsipConnection::Gone()
{
    const bool was = fd_ >= 0;
    Close();
    if (was)
        QMetaObject::invokeMethod(
            this, [this] { emit Lost(); }, Qt::QueuedConnection);
}

SsipConnection::Reply SsipConnection::Await(int timeoutMs)
{
    Reply reply;
    const QDeadlineTimer deadline(timeoutMs);
    waiting_ = true;
    QByteArray line;
    for (;;) {
        while (TakeLine(&line)) {
            if (line.size() < 4) continue;
            if (line[3] == '-') {
                reply.lines.append(line.mid(4));
                continue;
            }
            reply.code = line.left(3).toInt();
            if (reply.code == 0) reply.code = -1;  // not a reply at all
            reply.lines.append(line.mid(4));       // the reply's own text, last
            waiting_ = false;
            // Events read with the reply would wait for the next data otherwise.
            TakeEvents();
            return reply;
        }
        if (deadline.hasExpired()) break;
        if (!Fill(Remaining(deadline))) {
            waiting_ = false;
            Gone();
            return {};
        }
    }
    waiting_ = false;
    return {};
}

SsipConnection::Reply SsipConnection::Command(const QByteArray& line, int timeoutMs)
{
    if (!Send(line + "\r\n", timeoutMs)) {
        if (fd_ >= 0) Gone();
        return {};
    }
    return Await(timeoutMs);
}

QByteArray SsipConnection::MessageData(const QString& text)
{
    QByteArray data;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : normal.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.'))) data += '.';
        data += line.toUtf8();
        data += "\r\n";
    }
    data += ".\r\n";
    return data;
}

SsipConnection::Reply SsipConnection::Speak(const QString& text, int timeoutMs)
{
    const Reply ready = Command("SPEAK", timeoutMs);
    if (!ready.Ok()) return ready;
    if (!Send(MessageData(text), timeoutMs)) {
        if (fd_ >= 0) Gone();
        return {};
    }
    return Await(timeoutMs);
}

}  // namespace txt
