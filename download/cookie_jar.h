// The cookies one HTTP client keeps in memory: stored from Set-Cookie and Set-Cookie2 headers,
// sent back in a Cookie header to the addresses they match (domain, path, secure, expiry).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace txt {

class CookieJar {
public:
    // Stores the cookie of one header value ("name=value; Path=/; ..."), set by a response from
    // `host` (lower or upper case) to a request for `requestPath` (the target without its query).
    // A cookie for another domain, or one already expired, is not kept (an expired one removes
    // the stored cookie of its name).
    void Store(std::string_view headerValue, std::string_view host, std::string_view requestPath,
               std::time_t now = std::time(nullptr));

    // The value of the Cookie header for a request, "a=1; b=2", or empty when none matches.
    std::string HeaderFor(std::string_view host, std::string_view requestPath, bool secure,
                          std::time_t now = std::time(nullptr)) const;

    bool Empty() const { return cookies_.empty(); }

private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
        bool persistent = false;
        std::time_t expires = 0;
        std::uint64_t order = 0;
    };
    std::vector<Cookie> cookies_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace txt
