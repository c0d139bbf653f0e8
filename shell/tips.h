// The tips of the status bar and the generator that draws one of them.
#pragma once

#include <cstdint>

#include "base/text_utils.h"
#include "shell/key_bindings.h"

namespace txt {

constexpr int kTipCount = 8;

// Tip `index` (0..7) as GBK text; empty outside the list.
Text TipText(int index);
// The same, naming the chapter keys as they are bound: tip 0 is "上一章Alt+PageUp,下一章Alt+PageDown!"
// for those keys, and exactly the text above while both have their default keys.
Text TipText(int index, const KeyBindings& bindings);

// One draw of the 32-bit linear congruential generator: seed := seed * 134775813 + 1 (mod 2^32).
inline std::uint32_t NextTipSeed(std::uint32_t seed)
{
    return seed * 134775813u + 1u;
}

// The index a fresh seed gives on its first draw: the top three bits of the next seed,
// that is (next * 8) div 2^32.
inline int TipIndexFromSeed(std::uint32_t seed)
{
    return static_cast<int>((static_cast<std::uint64_t>(NextTipSeed(seed)) * kTipCount) >> 32);
}

}  // namespace txt
