// The HTTP client on libcurl: a fresh easy handle per exchange, the client's open connection kept
// in a share object between exchanges; the request carries exactly Host, Accept, User-Agent and, when the client holds
// matching cookies, Cookie, in this order. The client keeps its cookies itself, because libcurl would put its own
// Cookie line before the custom headers.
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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A version as servers send it: digits, or digits, a full stop and digits ("1.1", "1.0", "2").
bool IsVersion(std::string_view v)
{
    const std::size_t dot = v.find('.');
    const std::string_view major = v.substr(0, dot);
    const std::string_view minor = dot == std::string_view::npos ? std::string_view("0") : v.substr(dot + 1);
    return !major.empty() && !minor.empty() && std::all_of(major.begin(), major.end(), IsDigit) &&
           std::all_of(minor.begin(), minor.end(), IsDigit);
}

// The status of a status line "HTTP/<version> <three digits>[ <reason>]"; 0 for any other line.
int StatusOf(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank < 6) return 0;
    if (!IsVersion(line.substr(5, blank - 5))) return 0;
    const std::string_view code = line.substr(blank + 1, 3);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), IsDigit)) return 0;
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

namespace {

// One exchange, from nothing: everything the callbacks learn about one response lives here and
// dies with the exchange, so that no exchange sees what an earlier one left behind.
struct ExchangeState {
    ExchangeState(CookieJar& jar, std::atomic<bool>& cancel, const std::string& url)
        : cookies(jar), address(ParseHttpAddress(url)), cancelled(cancel)
    {
        requestPath = address.target.substr(0, address.target.find_first_of("?#"));
    }

    CookieJar& cookies;
    HttpAddress address;
    std::string requestPath;
    std::atomic<bool>& cancelled;
    std::string* page = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t pageLimit = kMaxPageBytes;
    std::uint64_t fileLimit = kMaxFileBytes;

    int status = 0;
    bool hasLocation = false;
    // The head of the response under way ended with its empty line; what follows it in the
    // header callback is a chunked body's trailer, which decides nothing.
    bool headEnded = false;
    Fault fault = Fault::None;
    std::string statusLine;
    std::uint64_t bodyBytes = 0;

    bool Succeeded() const { return status >= 200 && status <= 299 && !hasLocation; }

    size_t Fail(Fault f)
    {
        fault = f;
        return 0;  // libcurl ends the transfer with an error
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<ExchangeState*>(self);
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
            return state->Fail(Fault::MalformedHead);
        if (line.size() > kMaxLineLength) return state->Fail(Fault::LineTooLong);
        if (state->headEnded) return length;  // a trailer: the response was decided on its head
        if (line.empty()) {
            if (raw.empty() || raw.back() != '\n') return state->Fail(Fault::MalformedHead);
            // The empty line ends a head; after a 100 the next response's head follows.
            if (state->status != 100) state->headEnded = true;
            return length;
        }
        if (StartsWithIgnoreCase(line, "http/")) {
            // A new response begins (after a 100): its own status and headers.
            state->statusLine = std::string(line);
            state->hasLocation = false;
            state->status = StatusOf(line);
            if (state->status == 0) return state->Fail(Fault::MalformedHead);
            // Only 100 is passed over; any other informational status is a failure like every
            // status outside 200 to 299 (a lone one would otherwise be waited on for ever).
            if (state->status > 100 && state->status < 200) return state->Fail(Fault::Informational);
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        const std::string name = Lower(std::string(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (name == "location") {
            state->hasLocation = true;
        } else if (name == "set-cookie" || name == "set-cookie2") {
            state->cookies.Store(value, state->address.host, state->requestPath);
        }
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<ExchangeState*>(self);
        const size_t length = size * count;
        if (!state->headEnded) return state->Fail(Fault::MalformedHead);
        if (!state->Succeeded()) return length;  // read and thrown away
        state->bodyBytes += length;
        if (state->page) {
            // A page is held whole in memory: a response without end must not take it all.
            if (state->bodyBytes > state->pageLimit) return state->Fail(Fault::PageTooLarge);
            state->page->append(data, length);
        } else if (state->file) {
            if (state->bodyBytes > state->fileLimit) return state->Fail(Fault::FileTooLarge);
            if (std::fwrite(data, 1, length, state->file) != length) return state->Fail(Fault::FileFailed);
        }
        return length;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<ExchangeState*>(self)->cancelled.load() ? 1 : 0;
    }
};

struct EasyHandle {
    CURL* easy = curl_easy_init();
    ~EasyHandle()
    {
        if (easy) curl_easy_cleanup(easy);
    }
    EasyHandle() = default;
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
};

}  // namespace

struct HttpClient::Impl {
    // The client's open connection, its host lookups and its TLS sessions outlive each
    // exchange's easy handle in this share object; cookies are not shared (the client keeps
    // them itself).
    CURLSH* share = nullptr;
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];  // one for each kind of data the share holds
    CookieJar cookies;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancelled{false};
    std::uint64_t pageLimit = kMaxPageBytes;
    std::uint64_t fileLimit = kMaxFileBytes;

    // Exchanges of one client follow each other, possibly on different threads: the lock orders
    // libcurl's use of the connection cache between them.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Impl*>(self)->shareLocks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) { static_cast<Impl*>(self)->shareLocks[data].unlock(); }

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

    ExchangeState state(cookies, cancelled, url);
    state.page = pageOut;
    state.file = fileOut;
    state.pageLimit = pageLimit;
    state.fileLimit = fileLimit;
    const HttpAddress& address = state.address;

    const bool ipv6 = address.host.find(':') != std::string::npos;
    const std::string origin = address.scheme + "://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
                               std::to_string(address.port) + "/";
    SList headers;
    headers.Add(kAccept);
    headers.Add(kUserAgent);
    const std::string cookie = cookies.HeaderFor(address.host, state.requestPath, address.scheme == "https");
    if (!cookie.empty()) headers.Add("Cookie: " + cookie);

    // A fresh easy handle for every exchange, never one reused: libcurl 7.88.1 (Debian 12) keeps
    // a pointer to the previous transfer's last stored header in the handle, and a response
    // that begins with a folded header line unfolds into that freed header (use after free).
    // A hostile site reaches it with two responses; a new handle starts with no such pointer.
    // curl_easy_reset does not clear it either.
    EasyHandle handle;
    CURL* easy = handle.easy;
    if (!easy) throw Error("Cannot create an HTTP client.");
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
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
    curl_easy_setopt(easy, CURLOPT_URL, origin.c_str());
    // The target goes out byte for byte as the address holds it; libcurl escapes nothing here.
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, address.target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ExchangeState::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ExchangeState::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ExchangeState::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    const CURLcode code = curl_easy_perform(easy);

    switch (state.fault) {
        case Fault::None:
            break;
        case Fault::LineTooLong:
            throw Error("Response line too long (more than 16384 bytes).");
        case Fault::MalformedHead:
            throw Error("Malformed response head.");
        case Fault::Informational:
            throw Error(state.statusLine);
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
    if (!state.headEnded) throw Error("The connection was lost before the response head ended.");
    if (!state.Succeeded())
        throw Error(state.statusLine.empty() ? std::string("No response status.") : state.statusLine);
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>())
{
    GlobalInit();
    impl_->share = curl_share_init();
    if (!impl_->share) throw Error("Cannot create an HTTP client.");
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient()
{
    if (impl_->share) curl_share_cleanup(impl_->share);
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
