// Keeps the windows answering while an HTTP exchange waits: the exchange runs off the
// user-interface thread, which goes on handling messages until the exchange ends.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "download/http_client.h"

namespace txt {

// Runs `exchange` so that pending window messages keep running meanwhile; returns its result
// or rethrows its error on the user-interface thread. When the message loop is told to end
// (the program quits) before the exchange has, `cancel` is called and the exchange is awaited.
std::string RunAntiFrozen(const std::function<std::string()>& exchange, const std::function<void()>& cancel = {});

inline std::string FetchPageAntiFrozen(HttpClient& client, const std::string& url)
{
    return RunAntiFrozen([&client, url] { return client.FetchPage(url); }, [&client] { client.Cancel(); });
}

inline void FetchToFileAntiFrozen(HttpClient& client, const std::string& url, std::FILE* file)
{
    RunAntiFrozen(
        [&client, url, file] {
            client.FetchToFile(url, file);
            return std::string();
        },
        [&client] { client.Cancel(); });
}

}  // namespace txt
