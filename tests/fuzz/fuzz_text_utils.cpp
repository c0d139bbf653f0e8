// The text utilities on any bytes: every cut is a piece of its input, numbers read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text_utils.h"

#include "fuzz_check.h"

using namespace txt;

namespace {
bool IsPiece(const std::string& whole, const std::string& piece)
{
    return whole.find(piece) != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int n = in.ConsumeIntegralInRange<int>(-3, 200);
    const std::string a = in.ConsumeRandomLengthString(4096);
    const std::string b = in.ConsumeRandomLengthString(64);
    const std::string c = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    FUZZ_CHECK(IsPiece(text, ExtractBetween(text, a.substr(0, 16), b)));
    const Text left = LeftChars(text, n);
    FUZZ_CHECK(text.compare(0, left.size(), left) == 0);
    const Text right = RightChars(text, n);
    FUZZ_CHECK(right.size() <= text.size() && text.compare(text.size() - right.size(), right.size(), right) == 0);
    FUZZ_CHECK(IsPiece(text, TrimBlanks(text)));
    (void)FindSubstring(text, b);
    (void)ReplaceAllIgnoreCase(text, b, c);
    (void)ReplaceAllIgnoreCase(a, c, b);
    for (std::size_t i = 1; i <= text.size() && i < 64; ++i) (void)IsTrailPosition(text, i);
    try {
        const std::int32_t value = ParseInteger(a);
        FUZZ_CHECK(ParseInteger(IntegerToText(value)) == value);
    } catch (const Error&) {
    }
    FUZZ_CHECK(IsPiece(a, FileName(a)));
    FUZZ_CHECK(IsPiece(a, FileBaseName(a)));
    FUZZ_CHECK(IsPiece(a, FolderWithSeparator(a)));
    FUZZ_CHECK(IsPiece(a, FolderWithoutSeparator(a)));
    return 0;
}
