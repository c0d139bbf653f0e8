// Cutting the view's text into the sentences read aloud: at 。！？…； and line ends, long
// ones at commas, very long runs at a fixed length; text with nothing to speak is passed over.
// Positions are UTF-16 code units, as the view counts them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace txt {

struct SentenceLimits {
    // A sentence this long is cut at its next comma.
    std::size_t commaCut = 60;
    // A sentence this long without any place to cut is cut here.
    std::size_t hardCut = 200;
};

// The next sentence to speak in `text`, from its start. length 0: there is nothing to speak
// before `start`, and the search goes on from there. When `textEnds` is false the text is a
// window of a longer one: a sentence that would run past its end is not cut there; the caller
// fetches a window from `start` (which then is > 0) and asks again. A window at least
// `hardCut` units long always gives a sentence or a place to go on from.
struct SentenceCut {
    std::size_t start = 0;
    std::size_t length = 0;
};
SentenceCut NextSpokenSentence(std::u16string_view text, bool textEnds, const SentenceLimits& limits = {});

// The next sentence to speak at or after `from` in a text `length` units long, read through
// `fetch(from, to)` (units [from, to) of the text) a window at a time, so that a whole book is
// never copied. Positions are the text's own; length 0: nothing is left to speak.
using TextFetch = std::function<std::u16string(std::size_t from, std::size_t to)>;
constexpr std::size_t kSentenceWindow = 4096;
SentenceCut NextSentenceFrom(std::size_t from, std::size_t length, const TextFetch& fetch,
                             const SentenceLimits& limits = {});

// GBK (GB18030) text as the reader's view gives it back, whose positions reading aloud uses:
// one '\n' for each line break (CR LF, LF or a lone CR), a no-break space as a space.
std::u16string TextAsViewed(std::string_view gbk);

// Whether a character is one a voice can say: a letter or digit of any script (Han, kana,
// Hangul, Latin, Greek, Cyrillic, full-width forms), not a symbol, space or U+FFFD.
bool IsSpeakable(char32_t c);

// What the engine is given for a sentence: line breaks and U+FFFD turned into spaces,
// unpaired surrogates dropped.
std::u16string SpokenText(std::u16string_view sentence);

}  // namespace txt
