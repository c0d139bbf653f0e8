// A WebDAV client for the sync folder: PROPFIND, GET, PUT, MOVE, MKCOL and DELETE over libcurl,
// HTTPS checked against the system's certificates, plain HTTP only to a loopback address unless
// allowed, bounded in time and size. Each failure is named by what failed, in the user's words.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace txt {

// What went wrong in an exchange, as the 同步 page and the status bar name it.
enum class DavFailure {
    None,
    Address,      // the address does not parse, the host is not found, nothing answers there
    PlainHttp,    // plain HTTP to another machine, not allowed on the page
    Tls,          // the certificate or the TLS handshake
    Credentials,  // 401
    Permission,   // 403
    NotFound,     // 404 where the folder should be
    NotWebDav,    // 405, 501, or an answer to PROPFIND that is no WebDAV multistatus
    Conflict,     // 409: a parent folder is missing
    Changed,      // 412: the index changed meanwhile
    Full,         // 507
    Server,       // another 5xx, or any other unexpected status
    TooLarge,     // an answer above the limit
    Timeout,      // too slow
    Dropped,      // the connection ended mid-transfer
    Cancelled,
};

// The message for a failure (UTF-8), e.g. "用户名或密码不对（401）".
std::string DavFailureText(DavFailure failure, int status);

struct DavSettings {
    std::string url;  // the server's address, http:// or https://, ending in "/" or not
    std::string user;
    std::string password;
    std::string folder = "txtreader/";  // below the address
    bool allowPlainHttp = false;        // plain HTTP to a host that is not loopback
    long timeoutSeconds = 30;           // the whole exchange
};

struct DavResponse {
    int status = 0;
    std::string body;
    std::string etag;
    std::int64_t serverTime = 0;  // the Date header, milliseconds since 1970 (0: none)
};

class DavError : public std::exception {
public:
    DavError(DavFailure failure, int status, std::string detail = {});
    const char* what() const noexcept override { return message_.c_str(); }
    DavFailure Failure() const { return failure_; }
    int Status() const { return status_; }

private:
    DavFailure failure_;
    int status_;
    std::string message_;
};

// Whether a host is a loopback address (127.0.0.0/8, ::1, localhost).
bool IsLoopbackHost(const std::string& host);

class WebDavClient {
public:
    // Throws DavError(Address) for an address that is no http or https one, and DavError(PlainHttp)
    // for plain HTTP to another machine that is not allowed.
    explicit WebDavClient(DavSettings settings);
    ~WebDavClient();
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // The most an answer may hold (the index and the files are small; a gigabyte of XML is not).
    static constexpr std::size_t kMaxAnswerBytes = 4u << 20;

    // The sync folder's address, with the path below it.
    std::string Url(const std::string& path) const;

    // GET: the body, or nothing for 404. Other failures throw DavError.
    bool Get(const std::string& path, DavResponse& response);
    // PUT to a temporary name, then MOVE over the name: a reader never sees half a file.
    // `ifMatch`: the ETag the file must still have ("*": it must exist; "" no condition);
    // `ifNoneMatch`: it must not exist yet. Throws DavError(Changed) on 412.
    void PutAtomic(const std::string& path, const std::string& body, const std::string& ifMatch = {},
                   bool ifNoneMatch = false);
    // MKCOL of the folder and the folders above it in the sync folder that are missing.
    void EnsureFolder(const std::string& path);
    // PROPFIND Depth 1: the names of the members of a folder (folders end in "/"). Throws
    // DavError(NotWebDav) when the answer is no multistatus.
    std::vector<std::string> List(const std::string& path);
    // The test of 测试连接: the folder answers PROPFIND (made when missing), a file can be
    // written, read back and removed. Throws DavError naming what failed.
    void Check();

    // The server's clock minus ours, in milliseconds, from the last answer with a Date header.
    std::int64_t ClockOffset() const { return clockOffset_; }
    // Ends the exchange under way as Cancelled (any thread).
    void Cancel() { cancelled_ = true; }

private:
    DavResponse Exchange(const std::string& method, const std::string& url, const std::string& body,
                         const std::vector<std::string>& headers);
    DavResponse Expect(const std::string& method, const std::string& url, const std::string& body,
                       const std::vector<std::string>& headers, std::initializer_list<int> good);

    DavSettings settings_;
    std::string base_;  // the folder's URL, ending in "/"
    std::atomic<bool> cancelled_{false};
    std::int64_t clockOffset_ = 0;
    void* curl_ = nullptr;
};

}  // namespace txt
