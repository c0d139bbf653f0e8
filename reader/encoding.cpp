#include "reader/encoding.h"

#include <uchardet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/codepage.h"

namespace txt {
namespace {

using Kind = TextEncoding::Kind;

// How much of the file the statistical detector sees: it decides long before, and it is slow
// on text it cannot place.
constexpr std::size_t kDetectorSample = 1u << 20;

// Strict UTF-8 over the whole text, with at least one multi-byte sequence. A sequence cut off
// by the end of the file is allowed: a download cut short is still UTF-8.
bool IsUtf8Text(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    bool multiByte = false;
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            if (((a | b) & 0x8080808080808080ULL) == 0) {
                i += 16;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Most of a Chinese text: three bytes, no overlong form (E0) and no surrogate (ED).
        if (c >= 0xE1 && c != 0xED && c <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            multiByte = true;
            i += 3;
            continue;
        }
        std::size_t len;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n) return multiByte;  // cut off by the end
            const unsigned char t = p[i + k];
            if (k == 1 ? (t < low || t > high) : (t < 0x80 || t > 0xBF)) return false;
        }
        multiByte = true;
        i += len;
    }
    return multiByte;
}

// The detector's answer for the start of the file, in capitals ("" when it is unsure).
std::string DetectorAnswer(std::string_view bytes)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                            uchardet_delete);
    if (!detector) return {};
    const std::size_t sample = std::min(bytes.size(), kDetectorSample);
    if (uchardet_handle_data(detector.get(), bytes.data(), sample) != 0) return {};
    uchardet_data_end(detector.get());
    std::string answer = uchardet_get_charset(detector.get());
    for (char& c : answer) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return answer;
}

// A GB18030 four-byte sequence somewhere in the text, read character by character.
bool HoldsFourByteSequence(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i + 1 < s.size();) {
        if (p[i] < 0x81 || p[i] == 0xFF) {
            ++i;
        } else if (p[i + 1] >= 0x30 && p[i + 1] <= 0x39) {
            if (i + 3 < s.size() && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
                const std::u16string u = GbkToUtf16(s.substr(i, 4));
                if (u.size() <= 2 && u[0] != 0xFFFD) return true;
            }
            ++i;
        } else {
            i += 2;
        }
    }
    return false;
}

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return {Kind::Utf8, true};
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return {Kind::Utf16Le, true};
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return {Kind::Utf16Be, true};
    if (IsUtf8Text(bytes)) return {Kind::Utf8, false};

    const std::string answer = DetectorAnswer(bytes);
    // Big5 only when every byte of the sample is Big5: a GBK book is never taken for it.
    const bool sampled = bytes.size() > kDetectorSample;
    if (answer == "BIG5" && IsValidBig5(bytes.substr(0, std::min(bytes.size(), kDetectorSample)), sampled))
        return {Kind::Big5, false};
    if (answer == "UTF-16LE" && bytes.size() % 2 == 0) return {Kind::Utf16Le, false};
    if (answer == "UTF-16BE" && bytes.size() % 2 == 0) return {Kind::Utf16Be, false};
    // The name alone depends on it, not the handling: the sample is enough.
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kDetectorSample));
    return {HoldsFourByteSequence(sample) ? Kind::Gb18030 : Kind::Gbk, false};
}

std::string ToBookBytes(std::string_view bytes, TextEncoding encoding)
{
    switch (encoding.kind) {
        case Kind::Gbk:
        case Kind::Gb18030:
            return std::string(bytes);
        case Kind::Utf8:
            return Utf8ToGb18030(encoding.bom && bytes.size() >= 3 ? bytes.substr(3) : bytes);
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            return Utf16BytesToGb18030(encoding.bom && bytes.size() >= 2 ? bytes.substr(2) : bytes,
                                       encoding.kind == Kind::Utf16Be);
        case Kind::Big5:
            return Utf16ToGb18030(Big5ToUtf16(bytes));
    }
    return std::string(bytes);
}

TextEncoding ConvertToBookBytes(std::string& bytes)
{
    const TextEncoding encoding = DetectEncoding(bytes);
    switch (encoding.kind) {
        case Kind::Gbk:
        case Kind::Gb18030:
            break;
        case Kind::Utf8:
            Utf8ToGb18030InPlace(bytes, encoding.bom ? 3 : 0);
            break;
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            Utf16BytesToGb18030InPlace(bytes, encoding.bom ? 2 : 0, encoding.kind == Kind::Utf16Be);
            break;
        case Kind::Big5: {
            std::string converted = ToBookBytes(bytes, encoding);
            std::string().swap(bytes);  // the file's bytes go before the loading rule needs room
            bytes = std::move(converted);
            break;
        }
    }
    return encoding;
}

std::string EncodeForSaving(std::u16string_view text, TextEncoding encoding)
{
    const auto withoutReplacement = [&] {
        std::u16string copy(text);
        std::replace(copy.begin(), copy.end(), u'\uFFFD', u'?');
        return copy;
    };
    switch (encoding.kind) {
        case Kind::Gbk:
        case Kind::Gb18030:
            return Utf16ToGb18030(withoutReplacement());
        case Kind::Utf8:
            return (encoding.bom ? std::string("\xEF\xBB\xBF") : std::string()) + Utf16ToUtf8(text);
        case Kind::Utf16Le:
            return (encoding.bom ? std::string("\xFF\xFE") : std::string()) + Utf16ToUtf16Bytes(text, false);
        case Kind::Utf16Be:
            return (encoding.bom ? std::string("\xFE\xFF") : std::string()) + Utf16ToUtf16Bytes(text, true);
        case Kind::Big5:
            return Utf16ToBig5(withoutReplacement());
    }
    return Utf16ToGb18030(text);
}

std::string EncodingName(TextEncoding encoding)
{
    std::string name;
    switch (encoding.kind) {
        case Kind::Gbk:
            name = "GBK";
            break;
        case Kind::Gb18030:
            name = "GB18030";
            break;
        case Kind::Utf8:
            name = "UTF-8";
            break;
        case Kind::Utf16Le:
            name = "UTF-16LE";
            break;
        case Kind::Utf16Be:
            name = "UTF-16BE";
            break;
        case Kind::Big5:
            name = "Big5";
            break;
    }
    return encoding.bom ? name + " with BOM" : name;
}

}  // namespace txt
