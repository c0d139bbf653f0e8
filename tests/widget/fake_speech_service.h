// A stand-in speech-dispatcher for tests: a socket in a folder of its own that answers in the
// service's protocol, writes down every command and the text of every message, and reports each
// message begun at once and ended a little later. It can also hang (answer nothing), list no
// voice, or list its voices slowly.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace txt::test {

// speech-dispatcher's espeak-ng voices, in part, in the order it lists them.
inline const char* const kFakeVoices[] = {
    "Afrikaans\taf\tnone",
    "Afrikaans+Adam\taf\tAdam",
    "Chinese (Cantonese)\tyue\tnone",
    "Chinese (Mandarin, latin as English)+Adam\tcmn\tAdam",
    "English (Great Britain)\ten-gb\tnone",
    "Chinese (Mandarin, latin as English)\tcmn\tnone",
    "Russian\tru\tnone",
};

class FakeSpeechService {
public:
    enum class Mode { Normal, Hung, NoVoices, SlowList };

    explicit FakeSpeechService(Mode mode = Mode::Normal) : mode_(mode)
    {
        path_ = dir_.filePath(QStringLiteral("speechd.sock"));
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const QByteArray path = path_.toLocal8Bit();
        std::memcpy(name.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&name), sizeof(name));
        ::listen(listener_, 8);
        thread_ = std::thread([this] { Serve(); });
    }

    ~FakeSpeechService()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        {
            std::lock_guard lock(mutex_);
            for (int client : clients_) ::shutdown(client, SHUT_RDWR);
        }
        thread_.join();
        for (std::thread& t : clientThreads_) t.join();
    }

    QByteArray Address() const { return "unix_socket:" + path_.toLocal8Bit(); }

    QList<QByteArray> Commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    int Count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& c : Commands())
            if (c.startsWith(prefix)) ++n;
        return n;
    }
    // The texts of the messages, in the order given.
    QStringList Spoken() const
    {
        std::lock_guard lock(mutex_);
        return spoken_;
    }
    int IndexOf(const QByteArray& command) const { return static_cast<int>(Commands().indexOf(command)); }

private:
    void Serve()
    {
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            clients_.push_back(client);
            clientThreads_.emplace_back([this, client] { Talk(client); });
        }
    }

    static void Write(int client, const QByteArray& data)
    {
        ::send(client, data.constData(), static_cast<std::size_t>(data.size()), MSG_NOSIGNAL);
    }

    void Talk(int client)
    {
        QByteArray in;
        bool inMessage = false;
        char buffer[4096];
        // The messages begun and when each ends, ended by this thread alone.
        std::vector<std::pair<std::chrono::steady_clock::time_point, QByteArray>> ending;
        for (;;) {
            pollfd p{client, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            const auto now = std::chrono::steady_clock::now();
            while (!ending.empty() && ending.front().first <= now) {
                const QByteArray number = ending.front().second;
                ending.erase(ending.begin());
                Write(client, "702-" + number + "\r\n702-1\r\n702 END\r\n");
            }
            if (ready < 0) break;
            if (ready == 0) continue;
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            in.append(buffer, n);
            for (qsizetype end; (end = in.indexOf("\r\n")) >= 0;) {
                const QByteArray line = in.left(end);
                in.remove(0, end + 2);
                if (inMessage) {
                    if (line != ".") {
                        std::lock_guard lock(mutex_);
                        spoken_.last() += QString::fromUtf8(line.startsWith("..") ? line.mid(1) : line);
                        continue;
                    }
                    inMessage = false;
                    const QByteArray number = QByteArray::number(++messages_);
                    Write(client, "225-" + number + "\r\n225 OK MESSAGE QUEUED\r\n");
                    // Begun at once, ended a little later.
                    Write(client, "701-" + number + "\r\n701-1\r\n701 BEGIN\r\n");
                    ending.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(100), number);
                    continue;
                }
                if (line == "CANCEL SELF") {
                    for (const auto& [when, number] : ending)
                        Write(client, "703-" + number + "\r\n703-1\r\n703 CANCELED\r\n");
                    ending.clear();
                }
                {
                    std::lock_guard lock(mutex_);
                    commands_.append(line);
                }
                if (mode_ == Mode::Hung) continue;
                if (line == "LIST SYNTHESIS_VOICES") {
                    if (mode_ == Mode::SlowList) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    QByteArray reply;
                    if (mode_ != Mode::NoVoices)
                        for (const char* voice : kFakeVoices) reply += QByteArray("249-") + voice + "\r\n";
                    Write(client, reply + "249 OK VOICE LIST SENT\r\n");
                } else if (line == "SPEAK") {
                    inMessage = true;
                    {
                        std::lock_guard lock(mutex_);
                        spoken_.append(QString());
                    }
                    Write(client, "230 OK RECEIVING DATA\r\n");
                } else if (line == "CANCEL SELF") {
                    Write(client, "210 OK CANCELED\r\n");
                } else {
                    Write(client, "200 OK\r\n");
                }
            }
        }
        ::close(client);
    }

    Mode mode_;
    QTemporaryDir dir_;
    QString path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> clientThreads_;
    QList<QByteArray> commands_;
    QStringList spoken_;
    std::atomic<int> messages_{0};
};

}  // namespace txt::test
