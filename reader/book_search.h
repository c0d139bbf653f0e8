// Finding a word in the whole book: by characters of the text model (GB18030 bytes), never by
// bytes, so a hit never starts on a character's second byte or straddles two characters. Latin
// letters match regardless of case, and the fullwidth and halfwidth forms of Latin letters and
// digits match each other.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stop_token>
#include <string_view>

#include "base/text_utils.h"

namespace txt {

class ScriptForms;

// The bytes of the character that starts at offset i, read as the view reads them: one for
// ASCII, 0x80 and 0xFF; four for a GB18030 four-byte sequence; two for a lead byte with a second
// byte; one for a lead byte that no character completes.
std::size_t CharacterBytes(std::string_view text, std::size_t i);

// Where a hit lies in the text: its first byte and its bytes.
struct SearchHit {
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct SearchLimits {
    std::size_t maxHits = 20000;       // the list stops here, saying so
    std::size_t blockBytes = 1 << 20;  // hits come back, and a stop is noticed, per block
};

struct SearchOutcome {
    std::size_t hits = 0;
    bool capped = false;   // more hits than maxHits exist
    bool stopped = false;  // the search was cancelled before the end
};

// Every hit of `query` (text-model bytes) in `text`, in text order, handed to onHits a block at a
// time. An empty query finds nothing. `stop` is checked between blocks. With `scripts`, the query
// is found in either script (简繁通搜): each of its characters in any of its forms, and each of its
// phrase-by-phrase conversions; hits never overlap, the earlier (then the longer) kept.
SearchOutcome SearchBook(std::string_view text, std::string_view query, std::stop_token stop,
                         const std::function<void(std::span<const SearchHit>)>& onHits, const SearchLimits& limits = {},
                         const ScriptForms* scripts = nullptr);

// A few characters around a hit on its own line: up to `before` characters before it and `after`
// characters after its end, line breaks and tabs left out.
Text HitContext(std::string_view text, const SearchHit& hit, int before = 12, int after = 24);

}  // namespace txt
