// The sentence walk of reading aloud on any text: it always moves on, its sentences come in
// order without overlapping, each holds something to say and nothing speakable is skipped
// between them, and a walk a window at a time gives the same sentences as the whole text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/sentences.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

struct Found {
    std::size_t start, length;
    bool operator==(const Found&) const = default;
};

std::vector<Found> Whole(std::u16string_view text, const SentenceLimits& limits)
{
    std::vector<Found> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const SentenceCut cut = NextSpokenSentence(text.substr(pos), true, limits);
        FUZZ_CHECK(cut.start + cut.length <= text.size() - pos);
        if (cut.length == 0) {
            FUZZ_CHECK(cut.start > 0);  // it moves on
            pos += cut.start;
            continue;
        }
        out.push_back({pos + cut.start, cut.length});
        pos += cut.start + cut.length;
    }
    return out;
}

bool Speakable(std::u16string_view text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < to && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (IsSpeakable(c)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    SentenceLimits limits;
    limits.commaCut = in.ConsumeIntegralInRange<std::size_t>(1, 80);
    limits.hardCut = in.ConsumeIntegralInRange<std::size_t>(limits.commaCut, 240);
    // Characters from a small alphabet that holds every kind the walk tells apart.
    static const char16_t kAlphabet[] = {u'字', u'甲',  u'a',   u'1',   u'。',  u'！',  u'？',  u'…',  u'；',  u'.',
                                         u'，', u',',   u'”',   u'」',  u' ',   u'　',  u'\n',  u'\r', 0x2028, 0x2029,
                                         0xA0,  0xFEFF, 0xFFFD, 0xD83D, 0xDE00, 0xD840, 0xDC00, u'★',  u'—',   u'\t'};
    std::u16string text;
    while (in.remaining_bytes() > 0) {
        const auto pick = in.ConsumeIntegral<std::uint8_t>();
        text += pick < 224 ? kAlphabet[pick % (sizeof kAlphabet / sizeof kAlphabet[0])]
                           : static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>());
    }

    const std::vector<Found> whole = Whole(text, limits);
    std::size_t end = 0;
    for (const Found& f : whole) {
        FUZZ_CHECK(f.start >= end);                                // in order, never overlapping
        FUZZ_CHECK(Speakable(text, f.start, f.start + f.length));  // something to say
        FUZZ_CHECK(!Speakable(text, end, f.start));                // nothing speakable passed over
        end = f.start + f.length;
    }
    FUZZ_CHECK(!Speakable(text, end, text.size()));

    // A window at a time, as the view fetches the text.
    std::vector<Found> windowed;
    std::size_t from = 0;
    while (true) {
        const SentenceCut cut = NextSentenceFrom(
            from, text.size(), [&](std::size_t a, std::size_t b) { return text.substr(a, b - a); }, limits);
        if (cut.length == 0) break;
        windowed.push_back({cut.start, cut.length});
        FUZZ_CHECK(cut.start + cut.length > from);
        from = cut.start + cut.length;
    }
    FUZZ_CHECK(windowed == whole);
    return 0;
}
