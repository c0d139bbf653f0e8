// The HTTP client against a loopback server thread: two exchanges on one client, each on its own
// connection that the server answers with bytes of the input and closes. Whatever arrives, an
// exchange that succeeds had a whole head.
// Input: a flags byte (bit 0: the first exchange downloads into a file, bit 1: the second), then
// the first reply, "|NEXT|" and the second reply; without "|NEXT|" both replies are the same.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "download/http_client.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

int Listener(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) std::abort();
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Accepts one connection, reads the request head, sends the reply and closes.
void ServeOnce(int listener, std::string_view reply)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
}  // namespace

namespace {
constexpr std::string_view kNext = "|NEXT|";

// One exchange on the client; what a success got must have come from the reply.
void Exchange(HttpClient& client, const std::string& url, bool toFile, std::string_view reply)
{
    bool succeeded = false;
    std::size_t got = 0;
    std::FILE* file = toFile ? std::tmpfile() : nullptr;
    try {
        if (file) {
            client.FetchToFile(url, file);
            got = static_cast<std::size_t>(std::ftell(file));
        } else {
            got = client.FetchPage(url).size();
        }
        succeeded = true;
    } catch (const Error&) {
    }
    if (file) std::fclose(file);
    if (succeeded) {
        // The head ended with its empty line, and the body is no more than what followed it.
        FUZZ_CHECK(reply.find("\n\r\n") != std::string_view::npos || reply.find("\n\n") != std::string_view::npos);
        FUZZ_CHECK(reply.size() > 5 && (reply[0] | 0x20) == 'h' && (reply[1] | 0x20) == 't' &&
                   (reply[2] | 0x20) == 't' && (reply[3] | 0x20) == 'p' && reply[4] == '/');
        FUZZ_CHECK(got <= reply.size());
        FUZZ_CHECK(got <= (1u << 16));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int port = 0;
    static const int listener = Listener(port);
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view replies(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t next = replies.find(kNext);
    const std::string_view first = replies.substr(0, next);
    const std::string_view second = next == std::string_view::npos ? replies : replies.substr(next + kNext.size());

    std::thread server([&] {
        ServeOnce(listener, first);
        ServeOnce(listener, second);
    });
    HttpClient client;
    client.SetLimits(1 << 16, 1 << 16);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";
    Exchange(client, url, flags & 1, first);
    Exchange(client, url, flags & 2, second);
    server.join();
    return 0;
}
