// Key combinations as the Windows hot-key message carries them: modifier flags and a virtual key.
// Every hot-key layer translates to and from these numbers.
#pragma once

namespace txt {

inline constexpr unsigned kModAlt = 0x0001;      // MOD_ALT
inline constexpr unsigned kModControl = 0x0002;  // MOD_CONTROL
inline constexpr unsigned kModShift = 0x0004;    // MOD_SHIFT
inline constexpr unsigned kModWin = 0x0008;      // MOD_WIN
inline constexpr unsigned kModAll = kModAlt | kModControl | kModShift | kModWin;

inline constexpr unsigned kVkLeft = 37;   // VK_LEFT
inline constexpr unsigned kVkRight = 39;  // VK_RIGHT

// lParam of the hot-key message: modifiers in the low word, virtual key in the high word.
inline constexpr unsigned HotKeyParam(unsigned modifiers, unsigned virtualKey)
{
    return (modifiers & 0xFFFFu) | (virtualKey << 16);
}

}  // namespace txt
