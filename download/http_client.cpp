// Placeholder until the libcurl client lands: every exchange fails.
#include "download/http_client.h"

namespace txt {

struct HttpClient::Impl {};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

std::string HttpClient::FetchPage(const std::string& url) { throw Error("Cannot fetch " + url); }
void HttpClient::FetchToFile(const std::string& url, std::FILE*) { throw Error("Cannot fetch " + url); }

}  // namespace txt
