// Encoding detection and conversion on any bytes: the in-place conversion agrees with the
// copying one, the GBK family passes through untouched, and what any book becomes converts
// back to its very bytes, bytes that are no character included. The text view's paragraph index of
// the book's bytes agrees with the decoder, on one thread and on several.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/encoding.h"
#include "reader/line_breaks.h"
#include "reader/line_index.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

// Each piece decodes alone to its part of the view's text (CR dropped before LF and before a
// CR LF, every other CR or LF a line break), and a clean index means the text converts back unchanged.
void CheckLineIndex(const std::string& book, std::size_t maxPiece, std::size_t minPart)
{
    LineIndex index;
    index.Build(book, maxPiece, minPart);
    std::u16string shown = GbkToUtf16(book);
    DropCrBeforeLf(shown);
    for (char16_t& c : shown) {
        if (c == u'\r') c = u'\n';
    }
    FUZZ_CHECK(index.Units() == static_cast<std::int64_t>(shown.size()));
    std::u16string rebuilt;
    for (int i = 0; i < index.Count(); ++i) {
        FUZZ_CHECK(index.UnitStart(i) == static_cast<std::int64_t>(rebuilt.size()));
        const auto from = static_cast<std::size_t>(index.ByteStart(i));
        rebuilt +=
            GbkToUtf16(std::string_view(book).substr(from, static_cast<std::size_t>(index.ContentEnd(i)) - from));
        FUZZ_CHECK(static_cast<std::int64_t>(rebuilt.size()) == index.UnitStart(i) + index.UnitLength(i));
        if (index.EndsWithBreak(i)) rebuilt += u'\n';
    }
    FUZZ_CHECK(rebuilt == shown);
    if (index.ConvertsBack()) {
        std::u16string crlf;
        for (const char16_t c : shown) {
            if (c == u'\n') crlf += u'\r';
            crlf += c;
        }
        FUZZ_CHECK(Utf16ToGb18030(crlf) == book);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TextEncoding encoding = DetectEncoding(bytes);
    const std::string book = ToBookBytes(bytes, encoding);
    std::string inPlace(bytes);
    FUZZ_CHECK(ConvertToBookBytes(inPlace) == encoding);
    FUZZ_CHECK(inPlace == book);
    // The open command's text: the loading rule in the same pass as the conversion.
    std::string text(bytes);
    FUZZ_CHECK(ConvertToBookText(text) == encoding);
    FUZZ_CHECK(text == ApplyLoadingRule(book));
    FUZZ_CHECK(!EncodingName(encoding).empty());

    CheckLineIndex(book, 1 + (size > 0 ? data[0] % 64 : 0), 1 + (size > 1 ? data[1] % 128 : 0));

    using Kind = TextEncoding::Kind;
    if (encoding.kind == Kind::Gbk || encoding.kind == Kind::Gb18030) FUZZ_CHECK(book == bytes);
    // GB18030 holds every character, and what is none is kept: the book converts back to the
    // file's very bytes.
    FUZZ_CHECK(FromBookBytes(book, encoding) == bytes);
    // Each kept sequence reads as one U+FFFD: never more characters than bytes.
    FUZZ_CHECK(GbkToUtf16(book).size() <= bytes.size());
    return 0;
}
