// The picture the display probe shows: every pixel differs from its neighbours in every
// channel's position in the pattern, so a wrong row pitch, a swapped channel or a pixel shifted
// by one shows up. Values are made like the player's screen image, from 5-6-5 channels with
// the low bits zero, so they survive a 16-bit display exactly.
#pragma once
#include <cstdint>

inline uint32_t probe_red5(int x, int y) { return static_cast<uint32_t>(x ^ (y >> 1)) & 31u; }
inline uint32_t probe_green6(int x, int y) { return static_cast<uint32_t>(y + (x >> 5)) & 63u; }
inline uint32_t probe_blue5(int x, int y) { return (static_cast<uint32_t>(x * 3 + y * 7) >> 2) & 31u; }

// 0x00RRGGBB
inline uint32_t probePixel(int x, int y) {
    return (probe_red5(x, y) << 19) | (probe_green6(x, y) << 10) | (probe_blue5(x, y) << 3);
}
