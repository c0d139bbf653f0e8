// The site rules on any listing page and detail page, and the download-file naming on any
// entry: no name that passes the check can leave the folder "down".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/site.h"
#include "platform/codepage.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

void CheckFileName(const Text& entry)
{
    const DownloadTarget target = ParseDownloadEntry(entry);
    if (!IsSafeFileName(target.fileName)) return;
    // As the file system sees the name.
    const std::string native = GbkToUtf8(target.fileName);
    FUZZ_CHECK(native.find('/') == std::string::npos);
    FUZZ_CHECK(native.find('\0') == std::string::npos);
    FUZZ_CHECK(native != "." && native != ".." && !native.empty());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto listing = static_cast<Listing>(in.ConsumeIntegralInRange<int>(0, 5));
    const int category = in.ConsumeIntegral<int>();
    const std::string keyword = in.ConsumeRandomLengthString(64);
    const std::string page = in.ConsumeRandomLengthString(1 << 16);
    const std::string detail = in.ConsumeRemainingBytesAsString();

    const Text base = "http://127.0.0.1:8090/";
    FUZZ_CHECK(CategoryAddress(base, category).rfind(base, 0) == 0);
    const Text encoded = EncodeKeyword(keyword);
    for (unsigned char c : encoded) FUZZ_CHECK(c > 0x20 && c != '&' && c != '#' && c != '?' && c != '=' && c != '+');
    (void)SearchAddress(base, keyword, keyword);
    try {
        (void)SearchPageCount(page);
    } catch (const Error&) {
    }

    int fetched = 0;
    ListNovels(
        listing, page, base,
        [&](const std::string& address) {
            FUZZ_CHECK(address.rfind(base, 0) == 0);
            ++fetched;
            return detail;
        },
        [&](const Text& entry) { CheckFileName(entry); });
    CheckFileName(page.substr(0, 256));
    CheckFileName(DownloadEntry(keyword, detail.substr(0, 256)));
    return 0;
}
