#include "reader/encoding.h"

#include <uchardet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/one_pass_conversion.h"

namespace txt {
namespace {

using Kind = TextEncoding::Kind;

// How much of the file the statistical detector sees: it decides long before, and it is slow
// on text it cannot place.
constexpr std::size_t kDetectorSample = 1u << 20;

// A file is read in an encoding it is overwhelmingly valid in: at most one byte sequence that
// is no character for every kBadShare characters of more than one byte (a character cut off by
// the end of the file does not count).
constexpr std::size_t kBadShare = 100;

bool Overwhelming(const Tally& tally)
{
    return tally.characters > 0 && tally.bad * kBadShare <= tally.characters;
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

namespace {

// What the detector and the counts decide once the file is known not to be UTF-8 (nor to have
// a byte-order mark). `convert`, the buffer that `bytes` views: a Big5 book is converted in it
// too, in the same pass as its count.
TextEncoding DetectOtherThanUtf8(std::string_view bytes, std::string* convert, bool rule = false,
                                 bool* ruleApplied = nullptr)
{
    std::string answer = DetectorAnswer(bytes);
    // A stray byte (at the start, say) can make the detector name a single-byte encoding
    // instead: when it names neither family, it is asked again without the bytes that are
    // no Big5 character, if the file is overwhelmingly Big5.
    const auto isBig5 = [](const std::string& a) { return a == "BIG5" || a == "BIG5-HKSCS"; };
    std::optional<Tally> big5;
    if (!isBig5(answer) && answer != "GB18030" && answer.rfind("UTF-16", 0) != 0) {
        big5 = TallyBig5(bytes, kBadShare);
        if (Overwhelming(*big5) && big5->bad > 0)
            answer = DetectorAnswer(WithoutBadBig5(bytes.substr(0, std::min(bytes.size(), kDetectorSample))));
    }
    // Big5 when the detector names it and the whole file is overwhelmingly Big5.
    if (isBig5(answer)) {
        if (big5) {
            if (Overwhelming(*big5)) {
                if (convert) Big5ToGb18030InPlace(*convert);
                return {Kind::Big5, false};
            }
        } else if (!convert) {
            if (Overwhelming(TallyBig5(bytes, kBadShare))) return {Kind::Big5, false};
        } else {
            const InPlaceOutcome outcome =
                ConvertCountingInPlace(*convert, 0, SourceEncoding::Big5, kBadShare, Overwhelming, nullptr, rule);
            if (outcome == InPlaceOutcome::Converted) {
                if (ruleApplied) *ruleApplied = rule;
                return {Kind::Big5, false};
            }
            bytes = *convert;  // given back as it was, perhaps elsewhere
            if (outcome == InPlaceOutcome::NotInPlace && Overwhelming(TallyBig5(bytes, kBadShare))) {
                Big5ToGb18030InPlace(*convert);
                return {Kind::Big5, false};
            }
        }
    }
    if (answer == "UTF-16LE" && bytes.size() % 2 == 0) return {Kind::Utf16Le, false};
    if (answer == "UTF-16BE" && bytes.size() % 2 == 0) return {Kind::Utf16Be, false};
    // The name alone depends on it, not the handling: the sample is enough.
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kDetectorSample));
    return {HoldsFourByteSequence(sample) ? Kind::Gb18030 : Kind::Gbk, false};
}

std::optional<TextEncoding> ByteOrderMark(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding{Kind::Utf8, true};
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return TextEncoding{Kind::Utf16Le, true};
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return TextEncoding{Kind::Utf16Be, true};
    return std::nullopt;
}

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes)
{
    if (const auto bom = ByteOrderMark(bytes)) return *bom;
    if (Overwhelming(TallyUtf8(bytes, kBadShare))) return {Kind::Utf8, false};
    return DetectOtherThanUtf8(bytes, nullptr);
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
            return Big5ToGb18030(bytes);
    }
    return std::string(bytes);
}

namespace {

// Detects, then converts in place; `rule`: the loading rule too, in the same pass where it can.
TextEncoding Convert(std::string& bytes, bool rule)
{
    // The conversion and the count that decides on it go together in one pass; where the
    // pass cannot finish in the file's own buffer, it is done in steps as ToBookBytes does.
    bool ruleApplied = false;
    const auto unicode = [&](std::size_t from, SourceEncoding source) {
        if (ConvertCountingInPlace(bytes, from, source, 0, nullptr, nullptr, rule) == InPlaceOutcome::NotInPlace) {
            if (source == SourceEncoding::Utf8)
                Utf8ToGb18030InPlace(bytes, from);
            else
                Utf16BytesToGb18030InPlace(bytes, from, source == SourceEncoding::Utf16Be);
        } else {
            ruleApplied = rule;
        }
    };
    TextEncoding encoding;
    if (const auto bom = ByteOrderMark(bytes)) {
        unicode(bom->kind == Kind::Utf8 ? 3 : 2, bom->kind == Kind::Utf8      ? SourceEncoding::Utf8
                                                 : bom->kind == Kind::Utf16Le ? SourceEncoding::Utf16Le
                                                                              : SourceEncoding::Utf16Be);
        encoding = *bom;
    } else {
        switch (ConvertCountingInPlace(bytes, 0, SourceEncoding::Utf8, kBadShare, Overwhelming, nullptr, rule)) {
            case InPlaceOutcome::Converted:
                encoding = {Kind::Utf8, false};
                ruleApplied = rule;
                break;
            case InPlaceOutcome::Rejected:
                break;
            case InPlaceOutcome::NotInPlace:
                if (Overwhelming(TallyUtf8(bytes, kBadShare))) {
                    Utf8ToGb18030InPlace(bytes, 0);
                    encoding = {Kind::Utf8, false};
                }
                break;
        }
        if (encoding.kind != Kind::Utf8) {
            encoding = DetectOtherThanUtf8(bytes, &bytes, rule, &ruleApplied);
            if (encoding.kind == Kind::Utf16Le) unicode(0, SourceEncoding::Utf16Le);
            if (encoding.kind == Kind::Utf16Be) unicode(0, SourceEncoding::Utf16Be);
        }
    }
    if (rule && !ruleApplied) ApplyLoadingRuleInPlace(bytes);
    return encoding;
}

}  // namespace

TextEncoding ConvertToBookBytes(std::string& bytes)
{
    return Convert(bytes, false);
}

TextEncoding ConvertToBookText(std::string& bytes)
{
    return Convert(bytes, true);
}

std::string FromBookBytes(std::string_view text, TextEncoding encoding)
{
    std::string out;
    switch (encoding.kind) {
        case Kind::Gbk:
        case Kind::Gb18030:
            return std::string(text);
        case Kind::Utf8:
            out = Gb18030ToUtf8(text);
            if (encoding.bom) out.insert(0, "\xEF\xBB\xBF");
            return out;
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            out = Gb18030ToUtf16Bytes(text, encoding.kind == Kind::Utf16Be);
            if (encoding.bom) out.insert(0, encoding.kind == Kind::Utf16Be ? "\xFE\xFF" : "\xFF\xFE");
            return out;
        case Kind::Big5:
            return Gb18030ToBig5(text);
    }
    return std::string(text);
}

void WriteFromBookBytes(std::string_view text, TextEncoding encoding,
                        const std::function<void(std::string_view)>& write)
{
    switch (encoding.kind) {
        case Kind::Gbk:
        case Kind::Gb18030:
            write(text);
            return;
        case Kind::Utf8:
            if (encoding.bom) write("\xEF\xBB\xBF");
            Gb18030ToUtf8(text, write);
            return;
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            if (encoding.bom) write(encoding.kind == Kind::Utf16Be ? "\xFE\xFF" : "\xFF\xFE");
            Gb18030ToUtf16Bytes(text, encoding.kind == Kind::Utf16Be, write);
            return;
        case Kind::Big5:
            Gb18030ToBig5(text, write);
            return;
    }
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
