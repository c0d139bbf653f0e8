// The cookie jar on any Set-Cookie values from a handful of hosts: no Cookie header holds a
// line break or NUL, and a cookie reaches no host outside the registrable domain of the host
// that set it (exactly that host for an IP address or a public suffix).
#include <fuzzer/FuzzedDataProvider.h>

#include <libpsl.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/cookie_jar.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

const char* const kHosts[] = {"127.0.0.1", "10.0.0.1", "novel.example.com", "dl.example.com", "example.com", "com",
                              "co.uk",     "a.co.uk",  "b.co.uk",           "localhost",      "::1",         "0.0.0.1"};

bool MayReach(const std::string& from, const std::string& to)
{
    if (from == to) return true;
    static const psl_ctx_t* list = psl_builtin();
    const char* registrable = psl_registrable_domain(list, from.c_str());
    if (!registrable) return false;
    const std::string domain(registrable);
    return to == domain ||
           (to.size() > domain.size() && to.compare(to.size() - domain.size(), domain.size(), domain) == 0 &&
            to[to.size() - domain.size() - 1] == '.');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string from = kHosts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kHosts) - 1)];
    const std::time_t now = 1'700'000'000;
    CookieJar jar;
    for (int i = 0; i < 16 && in.remaining_bytes() > 0; ++i) {
        const std::string path = in.ConsumeRandomLengthString(32);
        jar.Store(in.ConsumeRandomLengthString(512), from, path, now);
    }
    for (const char* to : kHosts) {
        for (const char* path : {"/", "/a/b", ""}) {
            for (bool secure : {false, true}) {
                const std::string header = jar.HeaderFor(to, path, secure, now);
                FUZZ_CHECK(header.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
                if (!header.empty()) FUZZ_CHECK(MayReach(from, to));
            }
        }
    }
    return 0;
}
