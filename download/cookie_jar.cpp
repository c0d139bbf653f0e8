#include "download/cookie_jar.h"

#include <curl/curl.h>
#include <libpsl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace txt {
namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return Lower(a) == Lower(b);
}

bool DomainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain) return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(std::string_view requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath) return true;
    if (requestPath.size() <= cookiePath.size() || requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string DefaultPath(std::string_view requestPath)
{
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    const std::size_t last = requestPath.rfind('/');
    return last == 0 ? std::string("/") : std::string(requestPath.substr(0, last));
}

// A name or value that holds a control byte (CR, LF, NUL...) would break the Cookie line of
// every later request: such a cookie is not kept. A tab is allowed, as libcurl allows it.
bool HasControlByte(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

bool IsIpAddress(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The public-suffix list that libcurl uses: the system's newest copy, else the one built into libpsl.
const psl_ctx_t* PublicSuffixes()
{
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

// Whether a response from host may set a cookie for domain (both in lower case, domain without
// a leading dot): the domain must domain-match the host, be no public suffix ("com", "co.uk")
// unless it is the host itself, and an IP address sets cookies for exactly itself (no "Domain=1"
// for 127.0.0.1).
bool DomainAcceptable(const std::string& host, const std::string& domain)
{
    if (host == domain) return true;
    if (IsIpAddress(host) || !DomainMatches(host, domain)) return false;
    const psl_ctx_t* list = PublicSuffixes();
    if (list) return psl_is_cookie_domain_acceptable(list, host.c_str(), domain.c_str()) != 0;
    return domain.find('.') != std::string::npos;  // no list at all: at least no top-level domain
}

bool NamesOnlyItself(const std::string& host)
{
    if (IsIpAddress(host)) return true;
    const psl_ctx_t* list = PublicSuffixes();
    return list ? psl_is_public_suffix(list, host.c_str()) != 0 : host.find('.') == std::string::npos;
}

}  // namespace

void CookieJar::Store(std::string_view headerValue, std::string_view hostIn, std::string_view requestPath,
                      std::time_t now)
{
    const std::string host = Lower(hostIn);
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t semi = headerValue.find(';', from);
        parts.push_back(
            headerValue.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from));
        if (semi == std::string_view::npos) break;
        from = semi + 1;
    }
    const std::string_view pair = Trim(parts.front());
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return;
    Cookie cookie;
    cookie.name = std::string(Trim(pair.substr(0, eq)));
    cookie.value = std::string(Trim(pair.substr(eq + 1)));
    if (cookie.name.empty() || HasControlByte(cookie.name) || HasControlByte(cookie.value)) return;
    cookie.domain = host;
    cookie.path = DefaultPath(requestPath);

    bool haveMaxAge = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view attribute = Trim(parts[i]);
        const std::size_t aeq = attribute.find('=');
        const std::string_view key = Trim(attribute.substr(0, aeq));
        const std::string_view value =
            aeq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(aeq + 1));
        if (EqualsIgnoreCase(key, "domain") && !value.empty()) {
            std::string domain = Lower(value);
            if (domain.front() == '.') domain.erase(0, 1);
            if (domain.empty() || !DomainAcceptable(host, domain)) return;  // a cookie for someone else
            cookie.domain = domain;
            // A host that is an address or itself a public suffix ("com", "github.io") names
            // only itself: its cookie stays with it and reaches no host below it.
            cookie.hostOnly = domain == host && NamesOnlyItself(host);
        } else if (EqualsIgnoreCase(key, "path")) {
            if (!value.empty() && value.front() == '/') cookie.path = std::string(value);
        } else if (EqualsIgnoreCase(key, "max-age") && !value.empty()) {
            char* end = nullptr;
            const std::string digits(value);
            const long long seconds = std::strtoll(digits.c_str(), &end, 10);
            if (end && *end == '\0') {
                haveMaxAge = true;
                cookie.persistent = true;
                cookie.expires = seconds <= 0 ? 0
                                              : (seconds > std::numeric_limits<std::time_t>::max() - now
                                                     ? std::numeric_limits<std::time_t>::max()
                                                     : now + static_cast<std::time_t>(seconds));
            }
        } else if (EqualsIgnoreCase(key, "expires") && !haveMaxAge && !value.empty()) {
            const std::string date(value);
            const std::time_t when = curl_getdate(date.c_str(), nullptr);
            if (when != -1) {
                cookie.persistent = true;
                cookie.expires = when;
            }
        } else if (EqualsIgnoreCase(key, "secure")) {
            cookie.secure = true;
        }
    }

    const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    const bool expired = cookie.persistent && cookie.expires <= now;
    if (same != cookies_.end()) {
        if (expired) {
            cookies_.erase(same);
            return;
        }
        cookie.order = same->order;  // a replaced cookie keeps its place
        *same = std::move(cookie);
        return;
    }
    if (expired) return;
    cookie.order = nextOrder_++;
    cookies_.push_back(std::move(cookie));
}

std::string CookieJar::HeaderFor(std::string_view hostIn, std::string_view requestPath, bool secure,
                                 std::time_t now) const
{
    const std::string host = Lower(hostIn);
    std::vector<const Cookie*> matching;
    for (const Cookie& c : cookies_) {
        if (c.persistent && c.expires <= now) continue;
        if (c.secure && !secure) continue;
        if (c.hostOnly ? host != c.domain : !DomainMatches(host, c.domain)) continue;
        if (!PathMatches(requestPath.empty() ? std::string_view("/") : requestPath, c.path)) continue;
        matching.push_back(&c);
    }
    // Longer paths first, then in the order the cookies were first set.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size() : a->order < b->order;
    });
    std::string header;
    for (const Cookie* c : matching) {
        if (!header.empty()) header += "; ";
        header += c->name + "=" + c->value;
    }
    return header;
}

}  // namespace txt
