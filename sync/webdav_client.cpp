#include "sync/webdav_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

namespace txt {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getetag/></D:prop></D:propfind>\n";

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string RandomHex()
{
    std::random_device device;
    std::mt19937_64 engine((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(NowMs()));
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(engine()));
    return buffer;
}

// Bytes outside the unreserved set and "/" as %XX.
std::string EncodePath(std::string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string DecodePercent(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The path of an href (an absolute URL or an absolute path), decoded.
std::string HrefPath(std::string_view href)
{
    const std::size_t scheme = href.find("://");
    if (scheme != std::string_view::npos) {
        const std::size_t slash = href.find('/', scheme + 3);
        href = slash == std::string_view::npos ? std::string_view("/") : href.substr(slash);
    }
    return DecodePercent(href);
}

struct Transfer {
    std::string body;
    std::string etag;
    std::int64_t serverTime = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled = nullptr;

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        if (transfer->body.size() + bytes > WebDavClient::kMaxAnswerBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        transfer->body.append(data, bytes);
        return bytes;
    }
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            if (name == "etag") transfer->etag = value;
            if (name == "date") {
                const time_t when = curl_getdate(value.c_str(), nullptr);
                if (when > 0) transfer->serverTime = static_cast<std::int64_t>(when) * 1000;
            }
        } else if (line.rfind("HTTP/", 0) == 0) {
            transfer->etag.clear();  // a new head (after 100 Continue or an authentication round)
        }
        return bytes;
    }
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(self)->cancelled->load() ? 1 : 0;
    }
};

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

DavFailure FailureOfStatus(int status)
{
    switch (status) {
        case 401:
            return DavFailure::Credentials;
        case 403:
            return DavFailure::Permission;
        case 404:
            return DavFailure::NotFound;
        case 405:
        case 501:
            return DavFailure::NotWebDav;
        case 409:
            return DavFailure::Conflict;
        case 412:
            return DavFailure::Changed;
        case 507:
            return DavFailure::Full;
        default:
            return DavFailure::Server;
    }
}

}  // namespace

std::string DavFailureText(DavFailure failure, int status)
{
    const std::string code = status > 0 ? "（" + std::to_string(status) + "）" : std::string();
    switch (failure) {
        case DavFailure::None:
            return "成功";
        case DavFailure::Address:
            return "连不上服务器：地址不对，或服务器没有应答";
        case DavFailure::PlainHttp:
            return "地址是不加密的 http://，需先在同步页上确认允许";
        case DavFailure::Tls:
            return "加密连接失败：服务器的证书不受信任或已过期";
        case DavFailure::Credentials:
            return "用户名或密码不对" + code;
        case DavFailure::Permission:
            return "服务器拒绝访问这个文件夹" + code;
        case DavFailure::NotFound:
            return "服务器上没有这个文件夹" + code;
        case DavFailure::NotWebDav:
            return "这个地址不是 WebDAV 服务器" + code;
        case DavFailure::Conflict:
            return "服务器上的上级文件夹不存在" + code;
        case DavFailure::Changed:
            return "服务器上的索引刚被改过" + code;
        case DavFailure::Full:
            return "服务器空间已满" + code;
        case DavFailure::Server:
            return "服务器出错" + code;
        case DavFailure::TooLarge:
            return "服务器的应答过长，已放弃";
        case DavFailure::Timeout:
            return "服务器应答太慢，已超时";
        case DavFailure::Dropped:
            return "连接中途断开";
        case DavFailure::Cancelled:
            return "已取消";
    }
    return "同步失败";
}

DavError::DavError(DavFailure failure, int status, std::string detail)
    : failure_(failure), status_(status), message_(DavFailureText(failure, status))
{
    if (!detail.empty()) message_ += "：" + detail;
}

bool IsLoopbackHost(const std::string& host)
{
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "localhost" || lower == "::1" || lower == "[::1]") return true;
    return lower.rfind("127.", 0) == 0 && lower.find_first_not_of("0123456789.") == std::string::npos;
}

WebDavClient::WebDavClient(DavSettings settings) : settings_(std::move(settings))
{
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (settings_.url.empty() ||
        std::any_of(settings_.url.begin(), settings_.url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        throw DavError(DavFailure::Address, 0);
    if (curl_url_set(url.get(), CURLUPART_URL, settings_.url.c_str(), 0) != CURLUE_OK)
        throw DavError(DavFailure::Address, 0);
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
    const std::string schemeText = scheme ? scheme : "";
    const std::string hostText = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    if ((schemeText != "http" && schemeText != "https") || hostText.empty()) throw DavError(DavFailure::Address, 0);
    if (schemeText == "http" && !settings_.allowPlainHttp && !IsLoopbackHost(hostText))
        throw DavError(DavFailure::PlainHttp, 0);
    base_ = settings_.url;
    if (base_.back() != '/') base_ += '/';
    std::string folder = settings_.folder;
    while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    base_ += EncodePath(folder);
    curl_ = curl_easy_init();
    if (!curl_) throw DavError(DavFailure::Server, 0);
}

WebDavClient::~WebDavClient()
{
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string WebDavClient::Url(const std::string& path) const
{
    return base_ + EncodePath(path);
}

DavResponse WebDavClient::Exchange(const std::string& method, const std::string& url, const std::string& body,
                                   const std::vector<std::string>& headers)
{
    if (cancelled_) throw DavError(DavFailure::Cancelled, 0);
    CURL* easy = static_cast<CURL*>(curl_);
    curl_easy_reset(easy);
    Transfer transfer;
    transfer.cancelled = &cancelled_;
    HeaderList list;
    for (const std::string& header : headers) list.Add(header);
    list.Add("Expect:");
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, std::min(kConnectTimeoutSeconds, settings_.timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, settings_.password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!body.empty() || method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }
    }
    const CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) {
        DavFailure failure = DavFailure::Server;
        switch (code) {
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
                failure = DavFailure::Address;
                break;
            case CURLE_OPERATION_TIMEDOUT:
                failure = DavFailure::Timeout;
                break;
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CIPHER:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_ISSUER_ERROR:
                failure = DavFailure::Tls;
                break;
            case CURLE_ABORTED_BY_CALLBACK:
                failure = DavFailure::Cancelled;
                break;
            case CURLE_WRITE_ERROR:
                failure = transfer.tooLarge ? DavFailure::TooLarge : DavFailure::Dropped;
                break;
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING:
            case CURLE_WEIRD_SERVER_REPLY:
                failure = DavFailure::Dropped;
                break;
            default:
                break;
        }
        throw DavError(failure, 0, failure == DavFailure::Server ? std::string(errorText) : std::string());
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    DavResponse response;
    response.status = static_cast<int>(status);
    response.body = std::move(transfer.body);
    response.etag = std::move(transfer.etag);
    response.serverTime = transfer.serverTime;
    if (response.serverTime > 0) clockOffset_ = response.serverTime - NowMs();
    return response;
}

DavResponse WebDavClient::Expect(const std::string& method, const std::string& url, const std::string& body,
                                 const std::vector<std::string>& headers, std::initializer_list<int> good)
{
    DavResponse response = Exchange(method, url, body, headers);
    if (std::find(good.begin(), good.end(), response.status) == good.end())
        throw DavError(FailureOfStatus(response.status), response.status);
    return response;
}

bool WebDavClient::Get(const std::string& path, DavResponse& response)
{
    response = Exchange("GET", Url(path), {}, {});
    if (response.status == 404) return false;
    if (response.status != 200) throw DavError(FailureOfStatus(response.status), response.status);
    return true;
}

void WebDavClient::PutAtomic(const std::string& path, const std::string& body, const std::string& ifMatch,
                             bool ifNoneMatch)
{
    const std::string target = Url(path);
    const std::string temporary = Url(path + ".tmp-" + RandomHex());
    Expect("PUT", temporary, body, {"Content-Type: application/octet-stream"}, {200, 201, 204});
    std::vector<std::string> headers = {"Destination: " + target, "Overwrite: T"};
    // The index's guard: the destination must still be the one read (a tagged If header names
    // the destination), or must not exist yet (no overwriting).
    if (!ifMatch.empty()) headers.push_back("If: <" + target + "> ([" + ifMatch + "])");
    if (ifNoneMatch) headers[1] = "Overwrite: F";
    try {
        Expect("MOVE", temporary, {}, headers, {200, 201, 204});
    } catch (const DavError&) {
        try {
            Exchange("DELETE", temporary, {}, {});
        } catch (const DavError&) {
        }
        throw;
    }
}

void WebDavClient::EnsureFolder(const std::string& path)
{
    std::string folder = settings_.folder;
    while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string root = settings_.url;
    if (root.back() != '/') root += '/';
    const std::string whole = folder + path;
    for (std::size_t slash = whole.find('/'); slash != std::string::npos; slash = whole.find('/', slash + 1)) {
        const std::string url = root + EncodePath(whole.substr(0, slash + 1));
        const DavResponse response = Exchange("MKCOL", url, {}, {});
        // 405: it is there already.
        if (response.status != 201 && response.status != 200 && response.status != 405 && response.status != 301)
            throw DavError(FailureOfStatus(response.status), response.status);
    }
}

std::vector<std::string> WebDavClient::List(const std::string& path)
{
    const std::string url = Url(path);
    DavResponse response = Exchange("PROPFIND", url, std::string(kPropfindBody),
                                    {"Depth: 1", "Content-Type: application/xml; charset=utf-8"});
    if (response.status == 404) throw DavError(DavFailure::NotFound, 404);
    if (response.status == 200 || (response.status >= 200 && response.status < 300 && response.status != 207))
        throw DavError(DavFailure::NotWebDav, response.status);
    if (response.status != 207) throw DavError(FailureOfStatus(response.status), response.status);
    const std::string& xml = response.body;
    if (xml.find("multistatus") == std::string::npos || xml.find("DAV:") == std::string::npos)
        throw DavError(DavFailure::NotWebDav, response.status);
    const std::string self = HrefPath(url);
    std::vector<std::string> names;
    for (std::size_t at = 0;;) {
        // <href> with any namespace prefix.
        const std::size_t tag = xml.find("href>", at);
        if (tag == std::string::npos) break;
        at = tag + 5;
        const std::size_t open = xml.rfind('<', tag);
        if (open == std::string::npos || xml[open + 1] == '/') continue;
        const std::size_t close = xml.find("</", at);
        if (close == std::string::npos) break;
        std::string href = xml.substr(at, close - at);
        href.erase(0, href.find_first_not_of(" \t\r\n"));
        href.erase(href.find_last_not_of(" \t\r\n") + 1);
        at = close;
        std::string member = HrefPath(href);
        if (member == self || member + "/" == self || member == self + "/") continue;
        const bool isFolder = !member.empty() && member.back() == '/';
        if (isFolder) member.pop_back();
        const std::size_t slash = member.rfind('/');
        std::string name = member.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.empty()) continue;
        names.push_back(isFolder ? name + "/" : name);
    }
    return names;
}

void WebDavClient::Check()
{
    try {
        List("");
    } catch (const DavError& error) {
        if (error.Failure() != DavFailure::NotFound) throw;
        EnsureFolder("");
        List("");
    }
    const std::string probe = ".txtreader-check-" + RandomHex();
    const std::string content = "txtreader " + RandomHex() + "\n";
    PutAtomic(probe, content);
    DavResponse response;
    const bool found = Get(probe, response);
    Exchange("DELETE", Url(probe), {}, {});
    if (!found || response.body != content)
        throw DavError(DavFailure::NotWebDav, response.status, "写入的文件读不回来");
}

}  // namespace txt
