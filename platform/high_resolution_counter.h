// A high-resolution counter that only ever goes up (the seed of the tip generator).
#pragma once

#include <cstdint>

namespace txt {

// The counter's current value in its own ticks (nanoseconds here).
std::uint64_t HighResolutionCounter();

}  // namespace txt
