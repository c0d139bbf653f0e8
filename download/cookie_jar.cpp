#include "download/cookie_jar.h"

#include <curl/curl.h>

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
    if (cookie.name.empty()) return;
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
            if (domain.empty() || !DomainMatches(host, domain)) return;  // a cookie for someone else
            cookie.domain = domain;
            cookie.hostOnly = false;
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
