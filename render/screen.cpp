/*
 * Turns a 320x240 RGB565 frame into the 640x480 32-bit screen image, each frame pixel becoming a
 * 2x2 block. With WebAssembly SIMD it converts eight pixels per step in 32-bit lanes; otherwise it
 * converts one pixel at a time with the same bit arithmetic.
 */
#include "render/render.h"
#include "render/wasm_pixels.h"

namespace {

#if RENDER_HAVE_WASM_SIMD_KERNELS
// The conversion below for four pixels in 32-bit lanes.
inline v128_t rgbOf4(v128_t p) {
    // Red's 5 bits go to bits 19-23, green's 6 to bits 10-15, blue's 5 to bits 3-7, so white
    // 0xFFFF becomes 0x00F8FCF8.
    return wasm_v128_or(wasm_v128_or(wasm_i32x4_shl(wasm_u32x4_shr(p, 11), 19),
                                     wasm_i32x4_shl(wasm_v128_and(wasm_u32x4_shr(p, 5), wasm_i32x4_splat(0x3F)), 10)),
                        wasm_i32x4_shl(wasm_v128_and(p, wasm_i32x4_splat(0x1F)), 3));
}
#endif

}  // namespace

void scaleToScreen(uint32_t* screen, const uint16_t* frame) {
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        uint32_t* top = screen + size_t(y) * 2 * SCREEN_WIDTH;
        uint32_t* bottom = top + SCREEN_WIDTH;
        const uint16_t* row = frame + size_t(y) * FRAME_WIDTH;
#if RENDER_HAVE_WASM_SIMD_KERNELS
        // Eight pixels per step, each written twice to both lines.
        static_assert(FRAME_WIDTH % 8 == 0);
        for (int32_t x = 0; x < FRAME_WIDTH; x += 8) {
            const v128_t pixels = Load8Pixels(row + x);
            const v128_t low = rgbOf4(wasm_u32x4_extend_low_u16x8(pixels));
            const v128_t high = rgbOf4(wasm_u32x4_extend_high_u16x8(pixels));
            // Each shuffle repeats two lanes twice (a, b becomes a, a, b, b), so the eight pixels
            // fill 16 screen pixels.
            const v128_t doubled[4] = {wasm_i32x4_shuffle(low, low, 0, 0, 1, 1), wasm_i32x4_shuffle(low, low, 2, 2, 3, 3),
                                       wasm_i32x4_shuffle(high, high, 0, 0, 1, 1),
                                       wasm_i32x4_shuffle(high, high, 2, 2, 3, 3)};
            for (int32_t part = 0; part < 4; ++part) {
                // Part p covers screen columns 2x + 4p through 2x + 4p + 3.
                wasm_v128_store(top + 2 * x + 4 * part, doubled[part]);
                wasm_v128_store(bottom + 2 * x + 4 * part, doubled[part]);
            }
        }
#else
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint32_t p = row[x];
            const uint32_t rgb = ((p >> 11) << 19) | (((p >> 5) & 0x3F) << 10) | ((p & 0x1F) << 3);
            top[2 * x] = rgb;
            top[2 * x + 1] = rgb;
            bottom[2 * x] = rgb;
            bottom[2 * x + 1] = rgb;
        }
#endif
    }
}
