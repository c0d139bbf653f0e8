// The HTTP client on libcurl: one easy handle per client keeps the client's connection; the
// request carries exactly Host, Accept, User-Agent and, when the client holds matching
// cookies, Cookie, in this order. The client keeps its cookies itself, because libcurl would
// put its own Cookie line before the custom headers.
#include "download/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>

#include "download/cookie_jar.h"

namespace txt {
namespace {

constexpr const char* kAccept = "Accept: text/html, */*";
constexpr const char* kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";
constexpr std::size_t kMaxLineLength = 16384;
constexpr long kConnectTimeoutSeconds = 120;

enum class Fault { None, LineTooLong, MalformedHead, Informational, PageTooLarge, FileTooLarge, FileFailed };

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && Lower(std::string(s.substr(0, prefix.size()))) == prefix;
}

// The status of a status line "HTTP/<version> <three digits>[ <reason>]"; 0 for any other line.
int StatusOf(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank < 6) return 0;
    for (char c : line.substr(5, blank - 5)) {
        if (!((c >= '0' && c <= '9') || c == '.')) return 0;
    }
    const std::string_view code = line.substr(blank + 1, 3);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    if (line.size() > blank + 4 && line[blank + 4] != ' ') return 0;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void Add(const std::string& line)
    {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) throw Error("Out of memory");
        list = grown;
    }
};

}  // namespace

HttpAddress ParseHttpAddress(const std::string& url)
{
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) throw Error("Invalid address: a control character");
    }
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) throw Error("Unsupported address: " + url);
    HttpAddress address;
    address.scheme = Lower(url.substr(0, colon));
    if (address.scheme == "http") {
        address.port = 80;
    } else if (address.scheme == "https") {
        address.port = 443;
    } else {
        throw Error("Unsupported protocol: " + address.scheme);
    }
    const std::size_t authorityStart = colon + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(
        authorityStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    // User information is not sent: the client sends no Authorization header.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) throw Error("Invalid address: " + url);
        address.host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw Error("Invalid address: " + url);
            portText = rest.substr(1);
        }
    } else {
        const std::size_t portColon = authority.rfind(':');
        address.host = authority.substr(0, portColon);
        if (portColon != std::string::npos) portText = authority.substr(portColon + 1);
    }
    if (address.host.empty() || address.host.find_first_of(" []") != std::string::npos)
        throw Error("Invalid host in address: " + url);
    if (!portText.empty()) {
        if (portText.size() > 5 ||
            !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw Error("Invalid port in address: " + url);
        address.port = std::stoi(portText);
        if (address.port < 1 || address.port > 65535) throw Error("Invalid port in address: " + url);
    }
    address.target = authorityEnd == std::string::npos ? std::string("/") : url.substr(authorityEnd);
    if (address.target.front() != '/') address.target.insert(0, "/");
    return address;
}

struct HttpClient::Impl {
    CURL* easy = nullptr;
    CookieJar cookies;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancelled{false};

    // The exchange under way.
    HttpAddress address;
    std::string requestPath;
    int status = 0;
    bool hasLocation = false;
    // The head of the response under way ended with its empty line; what follows it in the
    // header callback is a chunked body's trailer, which decides nothing.
    bool headEnded = false;
    Fault fault = Fault::None;
    std::string statusLine;
    std::string* page = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t bodyBytes = 0;
    std::uint64_t pageLimit = kMaxPageBytes;
    std::uint64_t fileLimit = kMaxFileBytes;

    bool Succeeded() const { return status >= 200 && status <= 299 && !hasLocation; }

    size_t Fail(Fault f)
    {
        fault = f;
        return 0;  // libcurl ends the transfer with an error
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        const size_t length = size * count;
        const std::string_view raw(data, length);
        // A header line ends in CR LF or LF; a NUL or a CR anywhere else is no HTTP, and a line
        // that begins with one would otherwise end the head early.
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::any_of(line.begin(), line.end(), [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return (b < 0x20 && b != '\t') || b == 0x7F;
            }))
            return impl->Fail(Fault::MalformedHead);
        if (line.size() > kMaxLineLength) return impl->Fail(Fault::LineTooLong);
        if (impl->headEnded) return length;  // a trailer: the response was decided on its head
        if (line.empty()) {
            if (raw.empty() || raw.back() != '\n') return impl->Fail(Fault::MalformedHead);
            // The empty line ends a head; after a 100 the next response's head follows.
            if (impl->status != 100) impl->headEnded = true;
            return length;
        }
        if (StartsWithIgnoreCase(line, "http/")) {
            // A new response begins (after a 100): its own status and headers.
            impl->statusLine = std::string(line);
            impl->hasLocation = false;
            impl->status = StatusOf(line);
            if (impl->status == 0) return impl->Fail(Fault::MalformedHead);
            // Only 100 is passed over; any other informational status is a failure like every
            // status outside 200 to 299 (a lone one would otherwise be waited on for ever).
            if (impl->status > 100 && impl->status < 200) return impl->Fail(Fault::Informational);
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        const std::string name = Lower(std::string(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (name == "location") {
            impl->hasLocation = true;
        } else if (name == "set-cookie" || name == "set-cookie2") {
            impl->cookies.Store(value, impl->address.host, impl->requestPath);
        }
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        const size_t length = size * count;
        if (!impl->headEnded) return impl->Fail(Fault::MalformedHead);
        if (!impl->Succeeded()) return length;  // read and thrown away
        impl->bodyBytes += length;
        if (impl->page) {
            // A page is held whole in memory: a response without end must not take it all.
            if (impl->bodyBytes > impl->pageLimit) return impl->Fail(Fault::PageTooLarge);
            impl->page->append(data, length);
        } else if (impl->file) {
            if (impl->bodyBytes > impl->fileLimit) return impl->Fail(Fault::FileTooLarge);
            if (std::fwrite(data, 1, length, impl->file) != length) return impl->Fail(Fault::FileFailed);
        }
        return length;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Impl*>(self)->cancelled.load() ? 1 : 0;
    }

    void Exchange(const std::string& url, std::string* pageOut, std::FILE* fileOut);
};

void HttpClient::Impl::Exchange(const std::string& url, std::string* pageOut, std::FILE* fileOut)
{
    bool expected = false;
    if (!busy.compare_exchange_strong(expected, true)) throw Error("The HTTP client is busy with another request.");
    // A cancel that came before this exchange began ends it at once; it is used up here.
    struct Release {
        std::atomic<bool>& busy;
        std::atomic<bool>& cancelled;
        ~Release()
        {
            cancelled = false;
            busy = false;
        }
    } release{busy, cancelled};
    if (cancelled) throw Error("The request was cancelled.");

    address = ParseHttpAddress(url);
    requestPath = address.target.substr(0, address.target.find_first_of("?#"));
    status = 0;
    hasLocation = false;
    headEnded = false;
    fault = Fault::None;
    bodyBytes = 0;
    statusLine.clear();
    page = pageOut;
    file = fileOut;

    const bool ipv6 = address.host.find(':') != std::string::npos;
    const std::string origin = address.scheme + "://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
                               std::to_string(address.port) + "/";
    SList headers;
    headers.Add(kAccept);
    headers.Add(kUserAgent);
    const std::string cookie = cookies.HeaderFor(address.host, requestPath, address.scheme == "https");
    if (!cookie.empty()) headers.Add("Cookie: " + cookie);

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, origin.c_str());
    // The target goes out byte for byte as the address holds it; libcurl escapes nothing here.
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, address.target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    page = nullptr;
    file = nullptr;

    switch (fault) {
        case Fault::None:
            break;
        case Fault::LineTooLong:
            throw Error("Response line too long (more than 16384 bytes).");
        case Fault::MalformedHead:
            throw Error("Malformed response head.");
        case Fault::Informational:
            throw Error(statusLine);
        case Fault::PageTooLarge:
            throw Error("The page is larger than " + std::to_string(pageLimit) + " bytes.");
        case Fault::FileTooLarge:
            throw Error("The file is larger than " + std::to_string(fileLimit) + " bytes.");
        case Fault::FileFailed:
            throw Error("Cannot write the downloaded file.");
    }
    if (cancelled) throw Error("The request was cancelled.");
    if (code != CURLE_OK) throw Error(errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));
    // libcurl reports success for a head cut off by a closed connection: the exchange counts
    // only when the whole head arrived, up to its empty line.
    if (!headEnded) throw Error("The connection was lost before the response head ended.");
    if (!Succeeded()) throw Error(statusLine.empty() ? std::string("No response status.") : statusLine);
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>())
{
    GlobalInit();
    impl_->easy = curl_easy_init();
    if (!impl_->easy) throw Error("Cannot create an HTTP client.");
    CURL* easy = impl_->easy;
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // direct connections, whatever the environment says
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 0L);                // no limit on waiting for data
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);  // the body's bytes unchanged
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

HttpClient::~HttpClient()
{
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
}

std::string HttpClient::FetchPage(const std::string& url)
{
    std::string page;
    impl_->Exchange(url, &page, nullptr);
    return page;
}

void HttpClient::FetchToFile(const std::string& url, std::FILE* file)
{
    if (!file) throw Error("No file to download into.");
    impl_->Exchange(url, nullptr, file);
    // What is still buffered must reach the disk too (a full disk shows here).
    if (std::fflush(file) != 0) throw Error("Cannot write the downloaded file.");
}

void HttpClient::SetLimits(std::uint64_t pageBytes, std::uint64_t fileBytes)
{
    impl_->pageLimit = pageBytes;
    impl_->fileLimit = fileBytes;
}

bool HttpClient::Busy() const
{
    return impl_->busy.load();
}
void HttpClient::Cancel()
{
    impl_->cancelled = true;
}

}  // namespace txt
