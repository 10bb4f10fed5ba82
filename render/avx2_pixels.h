// AVX2 helpers shared by the kernels of the passes: sixteen RGB565 pixels per register, split
// into channels in 16-bit lanes and mixed with exact integer arithmetic instead of the tables.
// Include only from the kernel files, whose AVX2 functions reach the passes through the kernel
// table alone.
#pragma once
#include <cstdint>

#include "render/kernels_internal.h"

#if RENDER_HAVE_AVX2_KERNELS
#include <immintrin.h>

RENDER_AVX2 inline __m256i Lanes16(int32_t value) { return _mm256_set1_epi16(int16_t(value)); }

RENDER_AVX2 inline __m256i Load16Pixels(const uint16_t* pixels) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
}
RENDER_AVX2 inline void Store16Pixels(uint16_t* pixels, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), value);
}

RENDER_AVX2 inline __m256i BlueOf(__m256i p) { return _mm256_and_si256(p, Lanes16(0x1F)); }
RENDER_AVX2 inline __m256i GreenOf(__m256i p) { return _mm256_and_si256(_mm256_srli_epi16(p, 5), Lanes16(0x3F)); }
RENDER_AVX2 inline __m256i RedOf(__m256i p) { return _mm256_srli_epi16(p, 11); }
RENDER_AVX2 inline __m256i JoinChannels(__m256i blue, __m256i green, __m256i red) {
    return _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi16(green, 5)), _mm256_slli_epi16(red, 11));
}

// floor(t / 63) for 0 <= t < 65535. Because 4161 x 63 = 2^18 - 1, (t + 1) x 4161 / 2^18 equals
// (t + 1) / 63 x (1 - 2^-18); for t = 63n + r (r < 63) that lies in [n + r/63, n + 1), so its
// floor is n.
RENDER_AVX2 inline __m256i Divide63(__m256i t) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(t, Lanes16(1)), Lanes16(4161)), 2);
}

// The eight pixels at the source indices `index`, packed in order. A pixel is read through the
// aligned 4-byte word that holds it, so no read goes past the frame (which starts 4-byte aligned).
RENDER_AVX2 inline __m128i Gather8Pixels(const uint16_t* source, __m256i index) {
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), _mm256_srli_epi32(index, 1), 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4);
    const __m256i pixels = _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFFFF));
    // Eight 32-bit lanes to eight 16-bit pixels: pack, then take the two low quarters.
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(pixels, pixels), 0x08));
}

// The blend tables' mix of one channel: (q x s + r x (63 - s)) / 63, truncated; q, r < 64.
RENDER_AVX2 inline __m256i MixChannel(__m256i q, __m256i r, __m256i s, __m256i rest) {
    return Divide63(_mm256_add_epi16(_mm256_mullo_epi16(q, s), _mm256_mullo_epi16(r, rest)));
}

// MixPixel for sixteen pixel pairs at strength s (rest = 63 - s in every lane).
RENDER_AVX2 inline __m256i MixPixels(__m256i source, __m256i destination, __m256i s, __m256i rest) {
    return JoinChannels(MixChannel(BlueOf(source), BlueOf(destination), s, rest),
                        MixChannel(GreenOf(source), GreenOf(destination), s, rest),
                        MixChannel(RedOf(source), RedOf(destination), s, rest));
}

#endif
