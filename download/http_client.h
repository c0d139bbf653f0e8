// An HTTP client of the novel site (and of the update check): one connection, its own cookies.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "reader/text_utils.h"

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

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET the address; the body's bytes unchanged. Any failure (no connection, a status
    // outside 200 to 299, a Location header, a scheme other than http or https) throws Error.
    std::string FetchPage(const std::string& url);
    // GET the address into an open file; nothing of a failed response is written.
    void FetchToFile(const std::string& url, std::FILE* file);

    // True while an exchange is under way; the client refuses to start a second one meanwhile
    // (a call made then throws Error at once). Safe to ask from any thread.
    bool Busy() const;
    // Ends the exchange under way, if any, as a failure at the next chance (any thread).
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace txt
