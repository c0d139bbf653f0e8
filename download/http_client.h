// An HTTP client of the novel site (and of the update check): one connection, its own cookies.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "reader/text_utils.h"

namespace txt {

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace txt
