#include "reader/script_convert.h"

#include <opencc/Config.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/Exception.hpp>
#include <opencc/Segmentation.hpp>
#include <opencc/Segments.hpp>

#include <array>
#include <vector>

#include "platform/codepage.h"

#ifndef TXT_OPENCC_DATA_DIR
#define TXT_OPENCC_DATA_DIR "/usr/share/opencc"
#endif

namespace txt {

namespace {

constexpr std::array<std::pair<Script, std::string_view>, 6> kNames = {{
    {Script::Original, "none"},
    {Script::Simplified, "t2s"},
    {Script::Traditional, "s2t"},
    {Script::Taiwan, "s2tw"},
    {Script::HongKong, "s2hk"},
    {Script::TaiwanPhrases, "s2twp"},
}};

// Characters that go to OpenCC. The others stay as they are: U+FFFD stands where the book held
// no character, private-use characters are the book's own, NUL would end OpenCC's text, and
// line breaks end a run so that a whole book is converted a line at a time.
bool Convertible(char32_t c)
{
    return c != 0 && c != u'\n' && c != u'\r' && c != 0xFFFD && !(c >= 0xE000 && c <= 0xF8FF) && c < 0xF0000 &&
           !(c >= 0xD800 && c <= 0xDFFF);
}

// The code point at text[i] and its length in UTF-16 units; a lone surrogate is itself.
std::pair<char32_t, int> CodePointAt(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return {0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
    return {c, 1};
}

int Utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Valid UTF-8 (OpenCC's output) to UTF-16; the number of code points is added to `count`.
void AppendUtf16(std::string_view utf8, std::u16string& out, int& count)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int n = std::min<int>(Utf8Length(lead), static_cast<int>(utf8.size() - i));
        char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        ++count;
        i += static_cast<std::size_t>(n);
    }
}

int CodePoints(std::string_view utf8)
{
    int count = 0;
    for (std::size_t i = 0; i < utf8.size();
         i += static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(utf8[i]))))
        ++count;
    return count;
}

// A stretch of a segment: source code points and what they have become so far.
struct Block {
    int source = 0;
    std::string text;
    int length = 0;  // code points of text
};

}  // namespace

struct ScriptConverter::Engine {
    opencc::ConverterPtr converter;
    std::vector<opencc::DictPtr> chain;  // each conversion's dictionary, in order
};

std::string_view ScriptName(Script script)
{
    for (const auto& [s, name] : kNames) {
        if (s == script) return name;
    }
    return "none";
}

std::optional<Script> ScriptFromName(std::string_view name)
{
    for (const auto& [s, n] : kNames) {
        if (n == name) return s;
    }
    return std::nullopt;
}

std::string ScriptConverter::DefaultDataFolder()
{
    return TXT_OPENCC_DATA_DIR;
}

ScriptConverter::ScriptConverter(Script script, std::unique_ptr<Engine> engine)
    : script_(script), engine_(std::move(engine))
{
}

ScriptConverter::~ScriptConverter() = default;

void ReadScriptData(const std::string& path, const std::function<void()>& load)
{
    try {
        load();
    } catch (const opencc::Exception& e) {
        throw ScriptDataError(path + ": " + e.what());
    } catch (const std::exception& e) {
        throw ScriptDataError(path + ": " + e.what());
    } catch (...) {
        throw ScriptDataError(path + ": the data cannot be read");
    }
}

std::shared_ptr<const ScriptConverter> ScriptConverter::Load(Script script, const std::string& folder)
{
    if (script == Script::Original) throw ScriptDataError("no conversion for the original text");
    const std::string path =
        (folder.empty() ? DefaultDataFolder() : folder) + "/" + std::string(ScriptName(script)) + ".json";
    auto engine = std::make_unique<Engine>();
    ReadScriptData(path, [&] {
        opencc::Config config;
        engine->converter = config.NewFromFile(path);
        for (const opencc::ConversionPtr& conversion : engine->converter->GetConversionChain()->GetConversions())
            engine->chain.push_back(conversion->GetDict());
    });
    return std::shared_ptr<const ScriptConverter>(new ScriptConverter(script, std::move(engine)));
}

ConvertedText ScriptConverter::Convert(std::u16string_view text) const
{
    ConvertedText out;
    out.text.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size()) {
            const auto [c, n] = CodePointAt(text, j);
            if (!Convertible(c)) break;
            j += static_cast<std::size_t>(n);
        }
        if (j > i) {
            ConvertRun(text.substr(i, j - i), static_cast<int>(i), out);
            i = j;
        } else {
            const int n = CodePointAt(text, i).second;
            out.text.append(text.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        }
    }
    return out;
}

void ScriptConverter::ConvertRun(std::u16string_view run, int sourceFrom, ConvertedText& out) const
{
    const std::string utf8 = Utf16ToUtf8(run);
    opencc::SegmentsPtr segments;
    try {
        segments = engine_->converter->GetSegmentation()->Segment(utf8);
    } catch (...) {
        segments.reset();
    }
    std::size_t sourceAt = 0;  // UTF-16 units of the run done
    std::size_t utf8At = 0;
    const auto keep = [&](std::size_t units) {
        // Text left as it is (what the segmentation did not account for).
        out.text.append(run.substr(sourceAt, units));
        sourceAt += units;
    };
    if (segments) {
        for (const char* segment : *segments) {
            const std::string_view piece(segment);
            if (utf8.compare(utf8At, piece.size(), piece) != 0) break;  // not the text's own pieces
            utf8At += piece.size();

            // Each code point its own block; each conversion of the chain then matches phrases
            // over the blocks' text, and blocks that a phrase spans become one.
            std::vector<Block> blocks;
            for (std::size_t b = 0; b < piece.size();) {
                const int n =
                    std::min<int>(Utf8Length(static_cast<unsigned char>(piece[b])), static_cast<int>(piece.size() - b));
                blocks.push_back({1, std::string(piece.substr(b, static_cast<std::size_t>(n))), 1});
                b += static_cast<std::size_t>(n);
            }
            try {
                for (const opencc::DictPtr& dict : engine_->chain) {
                    std::string current;
                    for (const Block& block : blocks) current += block.text;
                    // The conversion's own longest-prefix matching, piece by piece.
                    std::vector<Block> matches;  // source: code points taken from current
                    for (std::size_t p = 0; p < current.size();) {
                        const opencc::Optional<const opencc::DictEntry*> matched =
                            dict->MatchPrefix(current.c_str() + p, current.size() - p);
                        std::size_t taken;
                        std::string result;
                        if (matched.IsNull()) {
                            taken = std::min<std::size_t>(Utf8Length(static_cast<unsigned char>(current[p])),
                                                          current.size() - p);
                            result = current.substr(p, taken);
                        } else {
                            taken = matched.Get()->KeyLength();
                            result = matched.Get()->GetDefault();
                        }
                        if (taken == 0) taken = 1;
                        const int length = CodePoints(result);
                        matches.push_back(
                            {CodePoints(std::string_view(current).substr(p, taken)), std::move(result), length});
                        p += taken;
                    }
                    // Blocks and matches joined where their boundaries meet.
                    std::vector<Block> joined;
                    std::size_t bi = 0, mi = 0;
                    while (bi < blocks.size() || mi < matches.size()) {
                        Block group;
                        int blockCodePoints = 0, matchCodePoints = 0;
                        do {
                            if (bi < blocks.size() && (blockCodePoints <= matchCodePoints || mi >= matches.size())) {
                                group.source += blocks[bi].source;
                                blockCodePoints += blocks[bi].length;
                                ++bi;
                            } else if (mi < matches.size()) {
                                group.text += matches[mi].text;
                                group.length += matches[mi].length;
                                matchCodePoints += matches[mi].source;
                                ++mi;
                            } else {
                                break;
                            }
                        } while (blockCodePoints != matchCodePoints);
                        joined.push_back(std::move(group));
                    }
                    blocks = std::move(joined);
                }
            } catch (...) {
                // A phrase OpenCC cannot take stays as it is.
                blocks.clear();
                blocks.push_back({CodePoints(piece), std::string(piece), CodePoints(piece)});
            }
            for (const Block& block : blocks) {
                std::size_t units = 0;
                for (int k = 0; k < block.source && sourceAt + units < run.size(); ++k)
                    units += static_cast<std::size_t>(CodePointAt(run, sourceAt + units).second);
                const int displayFrom = static_cast<int>(out.text.size());
                int length = 0;
                AppendUtf16(block.text, out.text, length);
                const int displayUnits = static_cast<int>(out.text.size()) - displayFrom;
                if (length != block.source || displayUnits != static_cast<int>(units))
                    out.map.AddStretch(sourceFrom + static_cast<int>(sourceAt), static_cast<int>(units), displayFrom,
                                       displayUnits);
                sourceAt += units;
            }
        }
    }
    keep(run.size() - sourceAt);
}

std::string ScriptConverter::ConvertUtf8Whole(const std::string& utf8) const
{
    return engine_->converter->Convert(utf8);
}

std::string EncodeConvertedForSaving(std::u16string_view text, TextEncoding encoding, bool* fallback)
{
    if (fallback) *fallback = false;
    // The converted text in the text model, which holds every character, then in the book's
    // encoding; Big5 only where every character of it comes back, else GB18030.
    const std::string model = Utf16ToGb18030(text);
    if (encoding.kind == TextEncoding::Kind::Big5) {
        const std::string big5 = Gb18030ToBig5(model);
        if (Big5ToGb18030(big5) == model) return big5;
        if (fallback) *fallback = true;
        return model;
    }
    return FromBookBytes(model, encoding);
}

}  // namespace txt
