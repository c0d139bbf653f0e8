#include "platform/high_resolution_counter.h"

#include <chrono>

namespace txt {

std::uint64_t HighResolutionCounter()
{
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace txt
