// Keeps the windows answering while an HTTP exchange waits: the exchange runs off the
// user-interface thread, which goes on handling messages until the exchange ends.
#pragma once

#include <functional>
#include <string>

#include "download/http_client.h"

namespace txt {

// Runs `exchange` so that pending window messages keep running meanwhile; returns its result
// or rethrows its error on the user-interface thread.
std::string RunAntiFrozen(const std::function<std::string()>& exchange);

inline std::string FetchPageAntiFrozen(HttpClient& client, const std::string& url)
{
    return RunAntiFrozen([&client, url] { return client.FetchPage(url); });
}

}  // namespace txt
