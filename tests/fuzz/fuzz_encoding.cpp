// Encoding detection and conversion on any bytes: the in-place conversion agrees with the
// copying one, the GBK family passes through untouched, and what a Unicode book becomes reads
// back to the same characters and saves to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "reader/encoding.h"

#include "fuzz_check.h"

using namespace txt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TextEncoding encoding = DetectEncoding(bytes);
    const std::string book = ToBookBytes(bytes, encoding);
    std::string inPlace(bytes);
    FUZZ_CHECK(ConvertToBookBytes(inPlace) == encoding);
    FUZZ_CHECK(inPlace == book);
    FUZZ_CHECK(!EncodingName(encoding).empty());

    using Kind = TextEncoding::Kind;
    if (encoding.kind == Kind::Gbk || encoding.kind == Kind::Gb18030) {
        FUZZ_CHECK(book == bytes);
        return 0;
    }
    // GB18030 holds every character: the book's bytes decode without loss to a text that
    // converts to the same bytes again.
    const std::u16string text = GbkToUtf16(book);
    FUZZ_CHECK(Utf16ToGb18030(text) == book);
    // A strictly valid UTF-8 file saves back to itself.
    if (encoding.kind == Kind::Utf8 && !encoding.bom && Utf16ToUtf8(text) == bytes) {
        FUZZ_CHECK(EncodeForSaving(text, encoding) == bytes);
    }
    return 0;
}
