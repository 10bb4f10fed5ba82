// The two picture sizes of the whole system: the frame every pass composes (320 x 240 RGB565)
// and the screen image it is doubled into for the display (640 x 480, 0x00RRGGBB).
#pragma once
#include <cstdint>

constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 240;
constexpr int32_t FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;
constexpr int32_t FRAME_BYTES = FRAME_PIXELS * 2;

constexpr int32_t SCREEN_WIDTH = 2 * FRAME_WIDTH;
constexpr int32_t SCREEN_HEIGHT = 2 * FRAME_HEIGHT;
constexpr int32_t SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
