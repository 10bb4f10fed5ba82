// Displacement distortion: every frame pixel is fetched from a position moved by a height value
// of a fixed 640x480 map, through two tables rebuilt from the object's displacement.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "base/portable_math.h"
#include "render/avx2_pixels.h"
#include "render/render.h"
#include "render/wasm_pixels.h"

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;

// Truncation towards zero for values that come from the float arguments: for every amplitude
// that a 32-bit displacement gives, the value is in range and this is plain truncation; a
// non-finite or absurd argument saturates instead of overflowing the conversion.
int32_t truncSaturated(double value, int32_t limit) {
    if (std::isnan(value)) return 0;
    if (value >= double(limit)) return limit;
    if (value <= -double(limit)) return -limit;
    return int32_t(value);
}

// The source index of destination pixel (x, y) for height h, clamped as the pass defines it.
inline int64_t displacedIndex(const int32_t* displaceX, const int32_t* displaceY, int32_t x, int32_t y,
                              uint16_t height) {
    int64_t column = int64_t(x) + displaceX[height];
    if (column < 0) column = 0;
    if (column > FRAME_WIDTH - 1) column = FRAME_WIDTH - 1;
    // The row start is clamped as an index: below 0 reads row 0, past the frame the last row.
    int64_t rowStart = int64_t(y) * FRAME_WIDTH + displaceY[height];
    if (rowStart < 0) rowStart = 0;
    if (rowStart >= FRAME_PIXELS) rowStart = int64_t(FRAME_PIXELS) - FRAME_WIDTH;
    return rowStart + column;
}

// Where no displacement in the tables can leave the frame, neither clamp acts and the source
// index is simply the destination index plus offset[h] = displaceY[h] + displaceX[h]. The
// interior is the columns x0..x1 and rows y0..y1 where that holds for every table entry (empty
// when a displacement reaches across the whole frame).
struct Interior {
    int32_t x0, x1, y0, y1;
    alignas(64) int32_t offset[DISPLACEMENT_TABLE_SIZE];  // whole cache lines for the gathers
};

TableRange tableRange(const int32_t* displaceX, const int32_t* displaceY) {
    TableRange range{displaceX[0], displaceX[0], displaceY[0], displaceY[0]};
    for (int32_t h = 1; h < DISPLACEMENT_TABLE_SIZE; ++h) {
        range.leftmost = std::min(range.leftmost, displaceX[h]);
        range.rightmost = std::max(range.rightmost, displaceX[h]);
        range.highest = std::min(range.highest, displaceY[h]);
        range.lowest = std::max(range.lowest, displaceY[h]);
    }
    return range;
}

#if RENDER_HAVE_AVX2_KERNELS
// tableRange eight entries at a time: the pass runs it on every call.
RENDER_AVX2 TableRange tableRangeAvx2(const int32_t* displaceX, const int32_t* displaceY) {
    static_assert(DISPLACEMENT_TABLE_SIZE % 8 == 0);
    __m256i leftmost = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(displaceX)), rightmost = leftmost;
    __m256i highest = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(displaceY)), lowest = highest;
    for (int32_t h = 8; h < DISPLACEMENT_TABLE_SIZE; h += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(displaceX + h));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(displaceY + h));
        leftmost = _mm256_min_epi32(leftmost, x);
        rightmost = _mm256_max_epi32(rightmost, x);
        highest = _mm256_min_epi32(highest, y);
        lowest = _mm256_max_epi32(lowest, y);
    }
    alignas(32) int32_t lanes[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), leftmost);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), rightmost);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), highest);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), lowest);
    _mm256_zeroupper();
    return {*std::min_element(std::begin(lanes[0]), std::end(lanes[0])),
            *std::max_element(std::begin(lanes[1]), std::end(lanes[1])),
            *std::min_element(std::begin(lanes[2]), std::end(lanes[2])),
            *std::max_element(std::begin(lanes[3]), std::end(lanes[3]))};
}
#endif

void findInterior(const RenderKernels& k, const DisplacementState& d, Interior* in) {
    const TableRange range = k.displacementTableRange(d.displaceX, d.displaceY);
    in->x0 = 0;
    in->x1 = -1;
    in->y0 = 0;
    in->y1 = -1;
    if (range.rightmost - int64_t(range.leftmost) >= FRAME_WIDTH || range.lowest - int64_t(range.highest) >= FRAME_PIXELS) return;
    // x + displaceX within 0..W-1 and y x W + displaceY within 0..W x H - 1 for every entry.
    in->x0 = int32_t(std::clamp<int64_t>(-int64_t(range.leftmost), 0, FRAME_WIDTH));
    in->x1 = int32_t(std::clamp<int64_t>(FRAME_WIDTH - 1 - int64_t(range.rightmost), -1, FRAME_WIDTH - 1));
    in->y0 = std::max<int32_t>(0, int32_t((-int64_t(range.highest) + FRAME_WIDTH - 1) / FRAME_WIDTH));
    in->y1 = std::min<int32_t>(FRAME_HEIGHT - 1, int32_t((FRAME_PIXELS - 1 - int64_t(range.lowest)) / FRAME_WIDTH));
    // Wrapping sums: an entry may be extreme even when the frame has an interior; the interior
    // only reads the entries that fit.
    for (int32_t h = 0; h < DISPLACEMENT_TABLE_SIZE; ++h)
        in->offset[h] = int32_t(uint32_t(d.displaceY[h]) + uint32_t(d.displaceX[h]));
}

// Fills table entries first..last for amplitude and period.
void fillDisplacementTables(DisplacementState& d, float amplitude, float period, int32_t first, int32_t last) {
    // Each formed in double precision and rounded to float once, at the end.
    const float a = float(double(amplitude) / 1000);
    const float b = float(double(period) / 1000 + 10.0);
    // Whole rows, limited so that rows x FRAME_WIDTH stays a 32-bit value.
    constexpr int32_t rowLimit = std::numeric_limits<int32_t>::max() / FRAME_WIDTH;
    for (int32_t i = first; i <= last; ++i) {
        const double angle = i / double(b);
        d.displaceX[i] = truncSaturated(double(a) * portableSin(angle), std::numeric_limits<int32_t>::max());
        // Truncated to whole rows before the multiplication by the frame width.
        d.displaceY[i] = truncSaturated(double(a) * portableCos(angle) - double(a), rowLimit) * FRAME_WIDTH;
    }
}

// Interior pixels x0..x1 of row y; `heights` holds the map values of the row's columns x0..x1.
void displaceInteriorSpan(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                          const int32_t* offset, int32_t y, int32_t x0, int32_t x1) {
    const int32_t rowStart = y * FRAME_WIDTH;
    for (int32_t x = x0; x <= x1; ++x) destination[rowStart + x] = source[rowStart + x + offset[heights[x - x0]]];
}

// Pixels x0..x1 of row y, each source index clamped.
void displaceClampedSpan(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                         const int32_t* displaceX, const int32_t* displaceY, int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x <= x1; ++x)
        destination[y * FRAME_WIDTH + x] = source[displacedIndex(displaceX, displaceY, x, y, heights[x - x0])];
}

#if RENDER_HAVE_AVX2_KERNELS
// The eight pixels at the source indices `index`, stored at `to`.
RENDER_AVX2 inline void gatherPixels(const uint16_t* source, __m256i index, uint16_t* to) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Gather8Pixels(source, index));
}

RENDER_AVX2 inline __m256i heightsAt(const uint16_t* heights) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(heights)));
}

// Eight interior pixels per step: the offsets and then the pixels are gathered.
RENDER_AVX2 void displaceInteriorSpanAvx2(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                                          const int32_t* offset, int32_t y, int32_t x0, int32_t x1) {
    const int32_t rowStart = y * FRAME_WIDTH;
    const __m256i laneOffsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t x = x0;
    for (; x + 7 <= x1; x += 8) {
        const __m256i offsets = _mm256_i32gather_epi32(offset, heightsAt(heights + (x - x0)), 4);
        const __m256i index = _mm256_add_epi32(_mm256_add_epi32(offsets, laneOffsets), _mm256_set1_epi32(rowStart + x));
        gatherPixels(source, index, destination + rowStart + x);
    }
    _mm256_zeroupper();
    displaceInteriorSpan(source, destination, heights + (x - x0), offset, y, x, x1);
}

// displacedIndex for eight pixels per step. Each table value is first limited to one frame
// width (or one frame) either way, which keeps the sums in 32 bits and changes no clamped
// result, since x lies in 0..W - 1 and y x W in 0..W x H - 1.
RENDER_AVX2 void displaceClampedSpanAvx2(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                                         const int32_t* displaceX, const int32_t* displaceY, int32_t y, int32_t x0,
                                         int32_t x1) {
    const int32_t rowStart = y * FRAME_WIDTH;
    const __m256i laneOffsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lastColumn = _mm256_set1_epi32(FRAME_WIDTH - 1);
    const __m256i lastRowStart = _mm256_set1_epi32(FRAME_PIXELS - FRAME_WIDTH);
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = x0;
    for (; x + 7 <= x1; x += 8) {
        const __m256i height = heightsAt(heights + (x - x0));
        const __m256i dx = _mm256_max_epi32(_mm256_min_epi32(_mm256_i32gather_epi32(displaceX, height, 4),
                                                             _mm256_set1_epi32(FRAME_WIDTH)),
                                            _mm256_set1_epi32(-FRAME_WIDTH));
        const __m256i dy = _mm256_max_epi32(_mm256_min_epi32(_mm256_i32gather_epi32(displaceY, height, 4),
                                                             _mm256_set1_epi32(FRAME_PIXELS)),
                                            _mm256_set1_epi32(-FRAME_PIXELS));
        const __m256i column = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_add_epi32(laneOffsets, _mm256_set1_epi32(x)), dx), zero), lastColumn);
        // Below 0 reads row 0; from FRAME_PIXELS on, the last row.
        __m256i rowIndex = _mm256_max_epi32(_mm256_add_epi32(_mm256_set1_epi32(rowStart), dy), zero);
        rowIndex = _mm256_blendv_epi8(rowIndex, lastRowStart, _mm256_cmpgt_epi32(rowIndex, _mm256_set1_epi32(FRAME_PIXELS - 1)));
        gatherPixels(source, _mm256_add_epi32(rowIndex, column), destination + rowStart + x);
    }
    _mm256_zeroupper();
    for (; x <= x1; ++x) destination[rowStart + x] = source[displacedIndex(displaceX, displaceY, x, y, heights[x - x0])];
}
#endif

#if RENDER_HAVE_WASM_SIMD_KERNELS
// Eight interior pixels per step: WebAssembly has no gather, so each pixel is read on its own,
// but the eight go into one vector and one store.
void displaceInteriorSpanWasm(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                              const int32_t* offset, int32_t y, int32_t x0, int32_t x1) {
    const int32_t rowStart = y * FRAME_WIDTH;
    int32_t x = x0;
    for (; x + 7 <= x1; x += 8) {
        const uint16_t* h = heights + (x - x0);
        const uint16_t* from = source + rowStart + x;
        Store8Pixels(destination + rowStart + x,
                     wasm_u16x8_make(from[0 + offset[h[0]]], from[1 + offset[h[1]]], from[2 + offset[h[2]]],
                                     from[3 + offset[h[3]]], from[4 + offset[h[4]]], from[5 + offset[h[5]]],
                                     from[6 + offset[h[6]]], from[7 + offset[h[7]]]));
    }
    displaceInteriorSpan(source, destination, heights + (x - x0), offset, y, x, x1);
}

// The source indices of four pixels from column x on, as displaceClampedSpanAvx2 forms them:
// each table value limited to one frame width (or one frame) either way first, which keeps the
// sums in 32 bits and changes no clamped result.
inline v128_t clampedIndices4(const uint16_t* h, const int32_t* displaceX, const int32_t* displaceY, int32_t x,
                              int32_t rowStart) {
    const v128_t dx = wasm_i32x4_max(wasm_i32x4_min(wasm_i32x4_make(displaceX[h[0]], displaceX[h[1]], displaceX[h[2]],
                                                                    displaceX[h[3]]),
                                                    wasm_i32x4_splat(FRAME_WIDTH)),
                                     wasm_i32x4_splat(-FRAME_WIDTH));
    const v128_t dy = wasm_i32x4_max(wasm_i32x4_min(wasm_i32x4_make(displaceY[h[0]], displaceY[h[1]], displaceY[h[2]],
                                                                    displaceY[h[3]]),
                                                    wasm_i32x4_splat(FRAME_PIXELS)),
                                     wasm_i32x4_splat(-FRAME_PIXELS));
    const v128_t columns = wasm_i32x4_add(wasm_i32x4_make(x, x + 1, x + 2, x + 3), dx);
    const v128_t column = wasm_i32x4_min(wasm_i32x4_max(columns, wasm_i32x4_splat(0)), wasm_i32x4_splat(FRAME_WIDTH - 1));
    // Below 0 reads row 0; from FRAME_PIXELS on, the last row.
    const v128_t rowIndex = wasm_i32x4_max(wasm_i32x4_add(wasm_i32x4_splat(rowStart), dy), wasm_i32x4_splat(0));
    const v128_t pastEnd = wasm_i32x4_gt(rowIndex, wasm_i32x4_splat(FRAME_PIXELS - 1));
    return wasm_i32x4_add(wasm_v128_bitselect(wasm_i32x4_splat(FRAME_PIXELS - FRAME_WIDTH), rowIndex, pastEnd), column);
}

// displacedIndex for eight pixels per step, the pixels then read one by one.
void displaceClampedSpanWasm(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                             const int32_t* displaceX, const int32_t* displaceY, int32_t y, int32_t x0, int32_t x1) {
    const int32_t rowStart = y * FRAME_WIDTH;
    int32_t x = x0;
    for (; x + 7 <= x1; x += 8) {
        const uint16_t* h = heights + (x - x0);
        alignas(16) int32_t index[8];
        wasm_v128_store(index, clampedIndices4(h, displaceX, displaceY, x, rowStart));
        wasm_v128_store(index + 4, clampedIndices4(h + 4, displaceX, displaceY, x + 4, rowStart));
        Store8Pixels(destination + rowStart + x,
                     wasm_u16x8_make(source[index[0]], source[index[1]], source[index[2]], source[index[3]],
                                     source[index[4]], source[index[5]], source[index[6]], source[index[7]]));
    }
    displaceClampedSpan(source, destination, heights + (x - x0), displaceX, displaceY, y, x, x1);
}
#endif

}  // namespace

void initDisplacementKernels(RenderKernels* kernels, uint32_t cpuFlags) {
    kernels->displacementTableRange = tableRange;
    kernels->displaceInteriorSpan = displaceInteriorSpan;
    kernels->displaceClampedSpan = displaceClampedSpan;
#if RENDER_HAVE_AVX2_KERNELS
    if (cpuFlags & RENDER_CPU_AVX2) {
        kernels->displacementTableRange = tableRangeAvx2;
        kernels->displaceInteriorSpan = displaceInteriorSpanAvx2;
        kernels->displaceClampedSpan = displaceClampedSpanAvx2;
    }
#endif
#if RENDER_HAVE_WASM_SIMD_KERNELS
    if (cpuFlags & RENDER_CPU_WASM_SIMD128) {
        kernels->displaceInteriorSpan = displaceInteriorSpanWasm;
        kernels->displaceClampedSpan = displaceClampedSpanWasm;
    }
#endif
    (void)cpuFlags;
}

void BuildDisplacementMap(DisplacementState& d) {
    // The height is cos(row angle) x sin(column angle); each factor is computed once.
    double columnSine[DISPLACEMENT_MAP_WIDTH];
    for (int32_t x = 0; x < DISPLACEMENT_MAP_WIDTH; ++x) columnSine[x] = portableSin(2 * x * RADIANS_PER_DEGREE);
    uint16_t lowest = UINT16_MAX, highest = 0;
    for (int32_t y = 0; y < DISPLACEMENT_MAP_HEIGHT; ++y) {
        const double rowCosine = portableCos(2 * y * RADIANS_PER_DEGREE);
        for (int32_t x = 0; x < DISPLACEMENT_MAP_WIDTH; ++x) {
            const uint16_t height = uint16_t(rowCosine * columnSine[x] * 90 + 128);
            d.map[y * DISPLACEMENT_MAP_WIDTH + x] = height;
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    d.lowestHeight = lowest;
    d.highestHeight = std::min<int32_t>(highest, DISPLACEMENT_TABLE_SIZE - 1);
}

void BuildDisplacementTables(DisplacementState& d, float amplitude, float period) {
    fillDisplacementTables(d, amplitude, period, 0, DISPLACEMENT_TABLE_SIZE - 1);
}

void BuildDisplacementTablesForMap(DisplacementState& d, float amplitude, float period) {
    fillDisplacementTables(d, amplitude, period, d.lowestHeight, d.highestHeight);
}

void ApplyDisplacement(const RenderKernels& k, const DisplacementState& d, const uint16_t* source,
                       uint16_t* destination, int32_t mapOffsetX, int32_t mapOffsetY) {
    const int32_t W = FRAME_WIDTH;
    Interior interior;
    findInterior(k, d, &interior);
    // Loaded once: the kernels cannot change them, but the compiler cannot know that.
    const auto clampedSpan = k.displaceClampedSpan;
    const auto interiorSpan = k.displaceInteriorSpan;
    const int32_t* displaceX = d.displaceX;
    const int32_t* displaceY = d.displaceY;
    const int32_t* offset = interior.offset;
    const int32_t interiorY0 = interior.y0, interiorY1 = interior.y1;
    const int32_t interiorX0 = interior.x0, interiorX1 = interior.x1;
    // The frame columns that lie over the map.
    const int32_t mapX0 = int32_t(std::clamp<int64_t>(-int64_t(mapOffsetX), 0, W));
    const int32_t mapX1 = int32_t(std::clamp<int64_t>(DISPLACEMENT_MAP_WIDTH - 1 - int64_t(mapOffsetX), -1, W - 1));
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        const int64_t mapY = int64_t(y) + mapOffsetY;
        if (mapY < 0 || mapY >= DISPLACEMENT_MAP_HEIGHT || mapX0 > mapX1) {
            std::copy(source + y * W, source + (y + 1) * W, destination + y * W);
            continue;
        }
        std::copy(source + y * W, source + y * W + mapX0, destination + y * W);
        std::copy(source + y * W + mapX1 + 1, source + (y + 1) * W, destination + y * W + mapX1 + 1);
        // The map values under frame columns mapX0..mapX1.
        const uint16_t* heights = d.map + mapY * DISPLACEMENT_MAP_WIDTH + (int64_t(mapOffsetX) + mapX0);
        int32_t fastX0 = std::max(mapX0, interiorX0);
        int32_t fastX1 = std::min(mapX1, interiorX1);
        if (y < interiorY0 || y > interiorY1 || fastX0 > fastX1) {
            fastX0 = mapX1 + 1;
            fastX1 = mapX1;
        }
        // Empty spans are skipped: rows outside the interior are one clamped span.
        if (mapX0 < fastX0) clampedSpan(source, destination, heights, displaceX, displaceY, y, mapX0, fastX0 - 1);
        if (fastX0 <= fastX1) interiorSpan(source, destination, heights + (fastX0 - mapX0), offset, y, fastX0, fastX1);
        if (fastX1 < mapX1)
            clampedSpan(source, destination, heights + (fastX1 + 1 - mapX0), displaceX, displaceY, y, fastX1 + 1, mapX1);
    }
}

void DisplacementOffsets(int32_t effectPhase, int32_t* mapOffsetX, int32_t* mapOffsetY) {
    const double a = effectPhase * 6.5 * RADIANS_PER_DEGREE;
    const int32_t halfWidth = FRAME_WIDTH >> 1;
    const int32_t halfHeight = FRAME_HEIGHT >> 1;
    *mapOffsetX = int32_t(halfWidth + portableSin(a) * (halfWidth * 0.2));
    *mapOffsetY = int32_t(halfHeight + portableCos(a) * (halfHeight * 0.2));
}
