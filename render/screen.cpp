#include "render/render.h"

void scaleToScreen(uint32_t* screen, const uint16_t* frame) {
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        uint32_t* top = screen + size_t(y) * 2 * SCREEN_WIDTH;
        uint32_t* bottom = top + SCREEN_WIDTH;
        const uint16_t* row = frame + size_t(y) * FRAME_WIDTH;
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint32_t p = row[x];
            const uint32_t rgb = ((p >> 11) << 19) | (((p >> 5) & 0x3F) << 10) | ((p & 0x1F) << 3);
            top[2 * x] = rgb;
            top[2 * x + 1] = rgb;
            bottom[2 * x] = rgb;
            bottom[2 * x + 1] = rgb;
        }
    }
}
