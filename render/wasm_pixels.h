// WebAssembly SIMD helpers shared by the kernels of the passes: eight RGB565 pixels per 128-bit
// vector, split into channels in 16-bit lanes and mixed with exact integer arithmetic instead of
// the tables (the same formulas as avx2_pixels.h, with the operations WebAssembly has). Include
// only from the kernel files, whose vector functions reach the passes through the kernel table
// alone.
#pragma once
#include <cstdint>

#include "render/kernels_internal.h"

#if RENDER_HAVE_WASM_SIMD_KERNELS
#include <wasm_simd128.h>

inline v128_t Lanes16x8(int32_t value) { return wasm_i16x8_splat(int16_t(value)); }

inline v128_t Load8Pixels(const uint16_t* pixels) { return wasm_v128_load(pixels); }
inline void Store8Pixels(uint16_t* pixels, v128_t value) { wasm_v128_store(pixels, value); }

inline v128_t BlueOf8(v128_t p) { return wasm_v128_and(p, Lanes16x8(0x1F)); }
inline v128_t GreenOf8(v128_t p) { return wasm_v128_and(wasm_u16x8_shr(p, 5), Lanes16x8(0x3F)); }
inline v128_t RedOf8(v128_t p) { return wasm_u16x8_shr(p, 11); }
inline v128_t JoinChannels8(v128_t blue, v128_t green, v128_t red) {
    return wasm_v128_or(wasm_v128_or(blue, wasm_i16x8_shl(green, 5)), wasm_i16x8_shl(red, 11));
}

// The upper 16 bits of the unsigned products of the lanes (WebAssembly has no such multiply:
// the 32-bit products of both halves, then their upper halves picked out).
inline v128_t MulHigh8(v128_t a, v128_t b) {
    return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3, 5, 7, 9,
                              11, 13, 15);
}

// floor(t / 63) for 0 <= t < 4158, in 16-bit lanes without a multiply: with u = t + 1,
// (u + floor(u / 64)) / 64 truncated equals floor(t / 63) over that whole range (checked for
// every t); a mix of two channels below 64 is at most 63 x 63 = 3969.
inline v128_t Divide63Small(v128_t t) {
    const v128_t u = wasm_i16x8_add(t, Lanes16x8(1));
    return wasm_u16x8_shr(wasm_i16x8_add(u, wasm_u16x8_shr(u, 6)), 6);
}

// The blend tables' mix of one channel: (q x s + r x (63 - s)) / 63, truncated; q, r < 64.
inline v128_t MixChannel8(v128_t q, v128_t r, v128_t s, v128_t rest) {
    return Divide63Small(wasm_i16x8_add(wasm_i16x8_mul(q, s), wasm_i16x8_mul(r, rest)));
}

// MixPixel for eight pixel pairs at strength s (rest = 63 - s in every lane).
inline v128_t MixPixels8(v128_t source, v128_t destination, v128_t s, v128_t rest) {
    return JoinChannels8(MixChannel8(BlueOf8(source), BlueOf8(destination), s, rest),
                         MixChannel8(GreenOf8(source), GreenOf8(destination), s, rest),
                         MixChannel8(RedOf8(source), RedOf8(destination), s, rest));
}

#endif
