// A connection to speech-dispatcher in its own protocol (SSIP), over its socket: the commands
// and their replies, the events of the messages spoken (begun, ended, cancelled). Every call
// waits for its reply at most a given time, so it belongs on a thread of its own, never on the
// windows' thread. One voice list request gives every voice with its language at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace txt {

class SsipConnection : public QObject {
    Q_OBJECT
public:
    // Where the service listens: SPEECHD_ADDRESS ("unix_socket:PATH", "inet_socket:HOST:PORT"),
    // else the user's own socket in the runtime folder, which is started when it is not there.
    struct Address {
        bool local = true;
        QString path;  // the socket's path (local)
        QString host;
        int port = 0;
        bool own = false;  // the user's own service, started on demand
        QString Key() const { return local ? path : host + QLatin1Char(':') + QString::number(port); }
    };
    static Address ServiceAddress();

    struct Reply {
        int code = 0;             // 0: no reply in time, or the connection is gone
        QList<QByteArray> lines;  // the data lines, then the reply's own text
        bool Ok() const { return code >= 200 && code < 300; }
    };

    // The events of a message: 701 begun, 702 ended, 703 cancelled, 704 paused, 705 resumed.
    enum EventCode { kBegin = 701, kEnd = 702, kCancel = 703 };

    explicit SsipConnection(QObject* parent = nullptr);
    ~SsipConnection() override;

    // Connects (starting the user's own service first when it is not running); empty, or why not.
    QString Open(const Address& address, int timeoutMs);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    Reply Command(const QByteArray& line, int timeoutMs);
    // SPEAK with the text as its message; the reply's first line is the message's number.
    Reply Speak(const QString& text, int timeoutMs);

    // How a text is sent as a message: CR LF line ends, a line starting with a dot doubled, the
    // end marked by a line of one dot.
    static QByteArray MessageData(const QString& text);

signals:
    // Delivered from the event loop, never within a call.
    void Event(int code, quint64 message);
    void Lost();

private:
    bool Connect(const Address& address);
    bool Send(const QByteArray& data, int timeoutMs);
    Reply Await(int timeoutMs);
    // Reads what the socket has, waiting up to `timeoutMs` (0: not at all) for something.
    bool Fill(int timeoutMs);
    // One complete line out of the input, if there is one. Events are taken out on the way.
    bool TakeLine(QByteArray* line);
    void TakeEvents();
    void PostEvent(int code, quint64 message);
    void Gone();

    int fd_ = -1;
    QByteArray in_;
    QSocketNotifier* notifier_ = nullptr;
    bool waiting_ = false;
    QList<QByteArray> eventLines_;
};

}  // namespace txt
