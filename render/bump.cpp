// Bump lighting: the frame's gray levels are treated as a relief, lit by one circular light spot
// per colour channel, and the light is mixed over the frame at the given strength.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/portable_math.h"
#include "render/avx2_pixels.h"
#include "render/render.h"
#include "render/wasm_pixels.h"

int8_t GrayTable[65536];
uint8_t LightMap[256 * 256];

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;
constexpr int32_t LIGHT_MAP_SIDE = 256;
constexpr int32_t SPOT_CENTRE = 127;

// Each light circles at its own speeds; the multiple of the phase is formed before the angle.
LightPosition lightAt(int32_t effectPhase, int32_t xSpeed, int32_t ySpeed) {
    const double cx = FRAME_WIDTH / 2;
    const double cy = FRAME_HEIGHT / 2;
    const double phase = double(effectPhase);
    return {int32_t(cx + cx * portableSin(xSpeed * phase * RADIANS_PER_DEGREE)),
            int32_t(cy + cy * portableCos(ySpeed * phase * RADIANS_PER_DEGREE))};
}

// The spot intensity at (u, v) relative to a light; outside the map there is no light.
int32_t lightIntensity(int32_t u, int32_t v) {
    if (uint32_t(u) >= uint32_t(LIGHT_MAP_SIDE) || uint32_t(v) >= uint32_t(LIGHT_MAP_SIDE)) return 0;  // negatives too
    return LightMap[u * LIGHT_MAP_SIDE + v];
}

// The plain pass over the interior, for any light positions.
void lightInterior(const uint16_t* source, uint16_t* destination, int32_t s, LightPosition blueLight,
                   LightPosition greenLight, LightPosition redLight) {
    const int32_t W = FRAME_WIDTH;
    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y) {
        for (int32_t x = 1; x < W - 1; ++x) {
            const int32_t here = y * W + x;
            const int32_t gx = GrayTable[source[here - 1]] - GrayTable[source[here + 1]] + 127;
            const int32_t gy = GrayTable[source[here - W]] - GrayTable[source[here + W]] + 127;
            // The row term is y - 1: the spot sits one row lower than the light position.
            const int32_t blue = lightIntensity(gx + x - blueLight.x, gy + (y - 1) - blueLight.y) >> 3;
            const int32_t green = lightIntensity(gx + x - greenLight.x, gy + (y - 1) - greenLight.y) >> 2;
            const int32_t red = lightIntensity(gx + x - redLight.x, gy + (y - 1) - redLight.y) >> 3;
            const uint16_t light = uint16_t(blue | (green << 5) | (red << 11));
            destination[here] = MixPixel(light, source[here], s);
        }
    }
}

// Light positions this far off the frame keep every spot coordinate within 16-bit lanes; the
// vector passes leave lights farther out to the plain one. (The passes' own lights stay on the
// frame; the kernels serve any.)
constexpr int32_t LANES16_LIGHT_REACH = 8192;

[[maybe_unused]] bool lightFitsLanes(LightPosition light) {
    return light.x >= -LANES16_LIGHT_REACH && light.x <= LANES16_LIGHT_REACH && light.y >= -LANES16_LIGHT_REACH &&
           light.y <= LANES16_LIGHT_REACH;
}

#if RENDER_HAVE_AVX2_KERNELS

// GrayTable's formula, (8 x blue + 4 x green + 8 x red) / 6, for sixteen pixels. The sum is at
// most 748, and 10923 / 65536 = (1 + 2^-15) / 6 never lifts a quotient below 32768 / 6 to the
// next whole number.
RENDER_AVX2 inline __m256i grayOf(__m256i p) {
    const __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(_mm256_add_epi16(BlueOf(p), RedOf(p)), 3),
                                         _mm256_slli_epi16(GreenOf(p), 2));
    return _mm256_mulhi_epu16(sum, Lanes16(10923));
}

// LightMap entries at eight 32-bit indices, 0 where `inside` is clear. The gather reads the
// aligned 4-byte word that holds each entry, so no read goes past the map.
RENDER_AVX2 inline __m256i lightEntries(__m256i index, __m256i inside) {
    const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(LightMap),
                                                     _mm256_srli_epi32(index, 2), inside, 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

// The interior with all three lights at one point (lightX, lightY), as with effect phase 0:
// one light-map read gives all three channels. Sixteen pixels per step, each computed as the
// plain pass does, with exact integer arithmetic in place of the gray and mix tables.
RENDER_AVX2 void lightInteriorOneLightAvx2(const uint16_t* source, uint16_t* destination, int32_t s, int32_t lightX,
                                           int32_t lightY) {
    const int32_t W = FRAME_WIDTH;
    const __m256i strength = Lanes16(s);
    const __m256i rest = Lanes16(63 - s);
    const __m256i laneOffsets = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i outsideMap = Lanes16(int16_t(0xFF00));
    // The gray levels of rows y - 1, y and y + 1, each row worked out once and kept for the
    // three rows that read it: row r is in grays[r % 3].
    static_assert(FRAME_WIDTH % 16 == 0);
    alignas(32) uint16_t grays[3][FRAME_WIDTH];
    const auto grayRow = [&](int32_t r) RENDER_AVX2 {
        for (int32_t x = 0; x < W; x += 16) Store16Pixels(grays[r % 3] + x, grayOf(Load16Pixels(source + r * W + x)));
    };
    grayRow(0);
    grayRow(1);
    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y) {
        grayRow(y + 1);
        const uint16_t* above = grays[(y - 1) % 3];
        const uint16_t* middle = grays[y % 3];
        const uint16_t* below = grays[(y + 1) % 3];
        // u = gx + x - lightX and v = gy + (y - 1) - lightY, each gradient 127 + a gray difference.
        const __m256i rowTerm = Lanes16(127 + (y - 1) - lightY);
        // The interior columns 1..W-2 in steps of sixteen; the last step starts at W - 17 and
        // overlaps the one before, writing the same values again.
        for (int32_t step = 0; step < (W - 2 + 15) / 16; ++step) {
            const int32_t x = std::min(1 + 16 * step, W - 17);
            const uint16_t* here = source + y * W + x;
            const __m256i u = _mm256_add_epi16(_mm256_sub_epi16(Load16Pixels(middle + x - 1), Load16Pixels(middle + x + 1)),
                                               _mm256_add_epi16(laneOffsets, Lanes16(127 + x - lightX)));
            const __m256i v = _mm256_add_epi16(_mm256_sub_epi16(Load16Pixels(above + x), Load16Pixels(below + x)), rowTerm);
            // Inside the map when both u and v are 0..255, as signed 16-bit values.
            const __m256i inside = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_or_si256(u, v), outsideMap),
                                                      _mm256_setzero_si256());
            // The spot covers only part of the frame; where none of the sixteen falls inside the
            // map, every intensity is 0 and the map is not read.
            __m256i intensity = _mm256_setzero_si256();
            if (!_mm256_testz_si256(inside, inside)) {
                const __m256i index = _mm256_or_si256(_mm256_slli_epi16(u, 8), _mm256_and_si256(v, Lanes16(0xFF)));
                const __m256i low = lightEntries(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)),
                                                 _mm256_cvtepi16_epi32(_mm256_castsi256_si128(inside)));
                const __m256i high = lightEntries(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)),
                                                  _mm256_cvtepi16_epi32(_mm256_extracti128_si256(inside, 1)));
                // Packing works within 128-bit halves; the permutation puts the sixteen back in order.
                intensity = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
            }
            const __m256i pixel = Load16Pixels(here);
            const __m256i blueOrRed = _mm256_srli_epi16(intensity, 3);
            const __m256i green = _mm256_srli_epi16(intensity, 2);
            Store16Pixels(destination + y * W + x, JoinChannels(MixChannel(blueOrRed, BlueOf(pixel), strength, rest),
                                                                MixChannel(green, GreenOf(pixel), strength, rest),
                                                                MixChannel(blueOrRed, RedOf(pixel), strength, rest)));
        }
    }
    _mm256_zeroupper();
}

// lightInterior: the AVX2 pass where the three lights meet within its reach, the plain one elsewhere.
void lightInteriorAvx2(const uint16_t* source, uint16_t* destination, int32_t s, LightPosition blueLight,
                       LightPosition greenLight, LightPosition redLight) {
    const bool oneLight = blueLight.x == greenLight.x && blueLight.x == redLight.x && blueLight.y == greenLight.y &&
                          blueLight.y == redLight.y;
    if (oneLight && lightFitsLanes(blueLight))
        lightInteriorOneLightAvx2(source, destination, s, blueLight.x, blueLight.y);
    else
        lightInterior(source, destination, s, blueLight, greenLight, redLight);
}

#endif

#if RENDER_HAVE_WASM_SIMD_KERNELS

// GrayTable's formula, (8 x blue + 4 x green + 8 x red) / 6, for eight pixels, all in 16-bit
// lanes: it is floor(2m / 3) with m = 2 x blue + green + 2 x red <= 187, and floor(n / 3) =
// n x 171 / 512 truncated for every n up to 2 x 187 (checked for each one), whose product stays
// below 2^16.
inline v128_t grayOf8(v128_t p) {
    const v128_t m = wasm_i16x8_add(wasm_i16x8_shl(wasm_i16x8_add(BlueOf8(p), RedOf8(p)), 1), GreenOf8(p));
    return wasm_u16x8_shr(wasm_i16x8_mul(wasm_i16x8_shl(m, 1), Lanes16x8(171)), 9);
}

// LightMap entries for eight pixels whose spot coordinates are u and v (16-bit lanes), 0 where
// either lies outside 0..255. WebAssembly has no gather: the eight entries are read one by one,
// each at an index of 16 bits (so inside the map) with the outside lanes' cleared.
inline v128_t lightIntensities8(v128_t u, v128_t v) {
    const v128_t inside = wasm_i16x8_eq(wasm_v128_and(wasm_v128_or(u, v), Lanes16x8(int16_t(0xFF00))),
                                        wasm_i16x8_splat(0));
    if (!wasm_v128_any_true(inside)) return wasm_i16x8_splat(0);
    alignas(16) uint16_t index[8];
    wasm_v128_store(index, wasm_v128_and(wasm_v128_or(wasm_i16x8_shl(u, 8), wasm_v128_and(v, Lanes16x8(0xFF))), inside));
    const v128_t entries = wasm_u16x8_make(LightMap[index[0]], LightMap[index[1]], LightMap[index[2]], LightMap[index[3]],
                                           LightMap[index[4]], LightMap[index[5]], LightMap[index[6]], LightMap[index[7]]);
    return wasm_v128_and(entries, inside);
}

// The interior eight pixels per step, each computed as the plain pass does, with exact integer
// arithmetic in place of the gray and mix tables. With the three lights at one point (as at
// effect phase 0) one light-map read gives all three channels.
template <bool oneLight>
void lightInteriorWasm(const uint16_t* source, uint16_t* destination, int32_t s, LightPosition blueLight,
                       LightPosition greenLight, LightPosition redLight) {
    const int32_t W = FRAME_WIDTH;
    const v128_t strength = Lanes16x8(s);
    const v128_t rest = Lanes16x8(63 - s);
    const v128_t laneOffsets = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
    // The gray levels of rows y - 1, y and y + 1, each row worked out once: row r is in grays[r % 3].
    static_assert(FRAME_WIDTH % 8 == 0);
    alignas(16) uint16_t grays[3][FRAME_WIDTH];
    const auto grayRow = [&](int32_t r) {
        for (int32_t x = 0; x < W; x += 8) Store8Pixels(grays[r % 3] + x, grayOf8(Load8Pixels(source + r * W + x)));
    };
    grayRow(0);
    grayRow(1);
    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y) {
        grayRow(y + 1);
        const uint16_t* above = grays[(y - 1) % 3];
        const uint16_t* middle = grays[y % 3];
        const uint16_t* below = grays[(y + 1) % 3];
        // u = gx + x - light x and v = gy + (y - 1) - light y, each gradient 127 + a gray difference.
        const int32_t rowTerm = 127 + (y - 1);
        // The interior columns 1..W-2 in steps of eight; the last step starts at W - 9 and
        // overlaps the one before, writing the same values again.
        for (int32_t step = 0; step < (W - 2 + 7) / 8; ++step) {
            const int32_t x = std::min(1 + 8 * step, W - 9);
            const v128_t gx = wasm_i16x8_add(wasm_i16x8_sub(Load8Pixels(middle + x - 1), Load8Pixels(middle + x + 1)),
                                             wasm_i16x8_add(laneOffsets, Lanes16x8(127 + x)));
            const v128_t gy = wasm_i16x8_add(wasm_i16x8_sub(Load8Pixels(above + x), Load8Pixels(below + x)), Lanes16x8(rowTerm));
            const auto intensityOf = [&](LightPosition light) {
                return lightIntensities8(wasm_i16x8_sub(gx, Lanes16x8(light.x)), wasm_i16x8_sub(gy, Lanes16x8(light.y)));
            };
            const v128_t blueIntensity = intensityOf(blueLight);
            const v128_t greenIntensity = oneLight ? blueIntensity : intensityOf(greenLight);
            const v128_t redIntensity = oneLight ? blueIntensity : intensityOf(redLight);
            const v128_t pixel = Load8Pixels(source + y * W + x);
            Store8Pixels(destination + y * W + x,
                         JoinChannels8(MixChannel8(wasm_u16x8_shr(blueIntensity, 3), BlueOf8(pixel), strength, rest),
                                       MixChannel8(wasm_u16x8_shr(greenIntensity, 2), GreenOf8(pixel), strength, rest),
                                       MixChannel8(wasm_u16x8_shr(redIntensity, 3), RedOf8(pixel), strength, rest)));
        }
    }
}

void lightInteriorAnyWasm(const uint16_t* source, uint16_t* destination, int32_t s, LightPosition blueLight,
                          LightPosition greenLight, LightPosition redLight) {
    if (!lightFitsLanes(blueLight) || !lightFitsLanes(greenLight) || !lightFitsLanes(redLight)) {
        lightInterior(source, destination, s, blueLight, greenLight, redLight);
        return;
    }
    const bool oneLight = blueLight.x == greenLight.x && blueLight.x == redLight.x && blueLight.y == greenLight.y &&
                          blueLight.y == redLight.y;
    if (oneLight) lightInteriorWasm<true>(source, destination, s, blueLight, greenLight, redLight);
    else lightInteriorWasm<false>(source, destination, s, blueLight, greenLight, redLight);
}

#endif

}  // namespace

void initBumpKernels(RenderKernels* kernels, uint32_t cpuFlags) {
    kernels->bumpLightInterior = lightInterior;
#if RENDER_HAVE_AVX2_KERNELS
    if (cpuFlags & RENDER_CPU_AVX2) kernels->bumpLightInterior = lightInteriorAvx2;
#endif
#if RENDER_HAVE_WASM_SIMD_KERNELS
    if (cpuFlags & RENDER_CPU_WASM_SIMD128) kernels->bumpLightInterior = lightInteriorAnyWasm;
#endif
    (void)cpuFlags;
}

void BuildGrayTable() {
    for (int32_t p = 0; p < 65536; ++p) {
        const int32_t blue = p & 0x1F;
        const int32_t green = (p >> 5) & 0x3F;
        const int32_t red = (p >> 11) & 0x1F;
        GrayTable[p] = int8_t((8 * blue + 4 * green + 8 * red) / 6);
    }
}

void BuildLightMap() {
    // The intensity depends only on the squared distance from the centre, so each distinct
    // one is computed once (-1 marks one not computed yet).
    constexpr int32_t FARTHEST = LIGHT_MAP_SIDE - SPOT_CENTRE;  // 129, from index 0 or 255
    static int16_t intensityAt[2 * FARTHEST * FARTHEST + 1];
    std::fill(std::begin(intensityAt), std::end(intensityAt), int16_t(-1));
    for (int32_t i = 0; i < LIGHT_MAP_SIDE; ++i) {
        for (int32_t j = 0; j < LIGHT_MAP_SIDE; ++j) {
            const int32_t squared = (j - SPOT_CENTRE) * (j - SPOT_CENTRE) + (i - SPOT_CENTRE) * (i - SPOT_CENTRE);
            if (intensityAt[squared] < 0) {
                const double distance = std::sqrt(double(squared));
                // A quarter sine wave from the centre (90 degrees) to distance 127.5 (0 degrees).
                const double degrees = (255 - 2 * distance) * 90 / 255;
                const int32_t intensity = int32_t(portableSin(degrees * RADIANS_PER_DEGREE) * 255);
                intensityAt[squared] = int16_t(std::clamp(intensity, 0, 255));
            }
            LightMap[i * LIGHT_MAP_SIDE + j] = uint8_t(intensityAt[squared]);
        }
    }
}

void ApplyBumpLight(const RenderKernels& kernels, const uint16_t* source, uint16_t* destination, int32_t strength,
                    int32_t effectPhase) {
    // 64-bit so that the magnitude of the most negative strength is exact.
    const int32_t s = int32_t(std::min<int64_t>(strength < 0 ? -int64_t(strength) : int64_t(strength), 63));
    const LightPosition blueLight = lightAt(effectPhase, 7, 7);
    const LightPosition greenLight = lightAt(effectPhase, 9, 4);
    const LightPosition redLight = lightAt(effectPhase, 11, 2);
    const int32_t W = FRAME_WIDTH;
    kernels.bumpLightInterior(source, destination, s, blueLight, greenLight, redLight);

    // Border: the outer columns first, then the outer rows, all read from the destination, so
    // the corners take the values of the nearest computed pixels.
    for (int32_t r = 0; r < FRAME_HEIGHT; ++r) {
        destination[r * W] = destination[r * W + 1];
        destination[r * W + W - 1] = destination[r * W + W - 2];
    }
    std::copy(destination + W, destination + 2 * W, destination);
    std::copy(destination + (FRAME_HEIGHT - 2) * W, destination + (FRAME_HEIGHT - 1) * W,
              destination + (FRAME_HEIGHT - 1) * W);
}
