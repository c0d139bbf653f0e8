// Test servers on 127.0.0.1 for the download tests: a scripted raw-socket HTTP server that
// records every request byte for byte and answers with scripted bytes, and a launcher for the
// stand-in novel site (tools/novelsite) on a free port. Real sockets, no mocked transport.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// posix_spawnp needs the environment passed in explicitly, so the child python3 gets the same
// environment as the test process, including its PATH.
extern char** environ;

namespace txt::test {

class ScriptedServer {
public:
    struct Reply {
        std::string bytes;   // sent as they stand
        bool close = false;  // close the connection after sending
    };
    // Given the request head (up to and including the empty line) and the number of the
    // connection it came on (from 1), the bytes to answer.
    using Handler = std::function<Reply(const std::string& request, int connection)>;

    // The order matters: bind to port 0 so the system picks a free port, then read the port back
    // with getsockname. The acceptor thread starts last, so listener_ and port_ are already set
    // when it first reads them.
    explicit ScriptedServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    // stop_ is set first. Both loops wake from poll every 20 ms and see it, so each join returns
    // shortly after. The acceptor is joined before connections_ is walked, because only the
    // acceptor pushes to that vector.
    ~ScriptedServer()
    {
        stop_ = true;
        acceptor_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Counts every accepted connection, including ones whose thread has already ended.
    int Connections() const { return connectionCount_.load(); }

    // A plain answer with a Content-Length.
    static Reply Ok(const std::string& body, const std::string& extraHeaders = std::string())
    {
        // extraHeaders must end each header with CR LF. For example, body "hi" gives
        // "Content-Length: 2\r\n\r\nhi" after the fixed headers.
        return {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + extraHeaders +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    }
    static Reply Status(int status, const std::string& reason, const std::string& body = "gone",
                        const std::string& extraHeaders = std::string())
    {
        return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraHeaders +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    }
    // The request target of a request head.
    static std::string Target(const std::string& request)
    {
        // For "GET /a/b HTTP/1.1\r\n...", first is 3 and second is 8, so the call is substr(4, 4),
        // which gives "/a/b".
        const std::size_t first = request.find(' ');
        const std::size_t second = request.find(" HTTP/", first + 1);
        return request.substr(first + 1, second - first - 1);
    }

private:
    void AcceptLoop()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms timeout lets the loop recheck stop_ even when no client connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // Pre-increment on the atomic returns the new value, so the first connection is
            // numbered 1.
            const int number = ++connectionCount_;
            connections_.emplace_back([this, fd, number] { Serve(fd, number); });
        }
    }

    void Serve(int fd, int number)
    {
        std::string buffer;
        char chunk[4096];
        while (!stop_) {
            // The buffer is checked before reading again. Pipelined heads that already arrived are
            // answered in order, without waiting for more bytes.
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string request = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                // The handler runs without mutex_ held. Requests() can read the log while a reply
                // is being built.
                const Reply reply = handler_(request, number);
                SendAll(fd, reply.bytes);
                if (reply.close) break;
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            // A return of 0 means the peer closed its end, and a negative value is an error.
            // Either one ends this connection.
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    static void SendAll(int fd, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
            // SIGPIPE, which would end the test process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connectionCount_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // only the acceptor thread adds; joined after it ends
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A port on 127.0.0.1 where nothing listens (a connection to it is refused).
inline int ClosedPort()
{
    // Binds to port 0 to get a free port from the system and then closes the socket, so nothing is
    // left listening on that port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The stand-in novel site (tools/novelsite/novelsite.py) serving a folder, on a free port of
// 127.0.0.1, for as long as this object lives.
class NovelSite {
public:
    NovelSite(const std::string& sourceDir, const std::string& folder, int pageSize = 10)
    {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes stdout. The read end is closed in the child
        // so that the parent holds the only reader.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = sourceDir + "/tools/novelsite/novelsite.py";
        const std::string size = std::to_string(pageSize);
        // "-u" unbuffers python's output, so the address line arrives at once instead of sitting
        // in a pipe buffer. "--port 0" leaves the choice of port to the site.
        std::vector<std::string> args = {"python3", "-u", script, "--port", "0", "--page-size", size, folder};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start python3");
        }
        // The first line names the address: "... at http://127.0.0.1:PORT/".
        std::string line;
        char c;
        // Reads one byte at a time up to the newline, with a cap of 1000 bytes and up to 30
        // seconds of waiting for each byte.
        while (line.size() < 1000) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            if (::read(out[0], &c, 1) != 1 || c == '\n') break;
            line.push_back(c);
        }
        ::close(out[0]);
        const std::size_t at = line.rfind(" at ");
        if (at == std::string::npos) {
            // The destructor does not run when the constructor throws, so the started child is
            // stopped here.
            Stop();
            throw std::runtime_error("the stand-in site did not start: " + line);
        }
        base_ = line.substr(at + 4);
    }
    ~NovelSite() { Stop(); }
    NovelSite(const NovelSite&) = delete;
    NovelSite& operator=(const NovelSite&) = delete;

    // "http://127.0.0.1:PORT/"
    const std::string& Base() const { return base_; }

private:
    void Stop()
    {
        // waitpid reaps the child after SIGTERM. Resetting pid_ to -1 makes a second call do
        // nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace txt::test
