// An HTTP client of the novel site (and of the update check): one connection, its own cookies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/text_utils.h"

namespace txt {

// An address split as the client sends it. Only http and https addresses are accepted.
struct HttpAddress {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // as written, without brackets around an IPv6 literal
    int port = 80;
    std::string target;  // everything after the host (and port), "/" when nothing follows
};

// Splits an address; throws Error for another scheme, no host, a bad port, or a control byte
// (below 0x20, or 0x7F) anywhere in it, which could otherwise break the request apart.
HttpAddress ParseHttpAddress(const std::string& url);

// The most a page may hold: far above any real page, so that a response without end fails
// instead of filling the memory.
inline constexpr std::uint64_t kMaxPageBytes = 32ull << 20;
// The most a downloaded file may hold; it goes to disk as it arrives.
inline constexpr std::uint64_t kMaxFileBytes = 2ull << 30;

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET the address; the body's bytes unchanged. Any failure (no connection, a status
    // outside 200 to 299 or a status 101 to 199, a Location header in the head, a head or body
    // cut off, a body above the limit, a scheme other than http or https) throws Error.
    std::string FetchPage(const std::string& url);
    // GET the address into an open file; nothing of a refused response is written, and the
    // file is flushed before the call returns. When this throws, the file holds the bytes of
    // the body that had arrived.
    void FetchToFile(const std::string& url, std::FILE* file);

    // Lower limits than kMaxPageBytes and kMaxFileBytes (tests).
    void SetLimits(std::uint64_t pageBytes, std::uint64_t fileBytes);

    // True while an exchange is under way; the client refuses to start a second one meanwhile
    // (a call made then throws Error at once). Safe to ask from any thread.
    bool Busy() const;
    // Ends the exchange under way as a failure at the next chance, or, when none is under way,
    // the next one as soon as it begins (any thread). Used when the program quits.
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace txt
