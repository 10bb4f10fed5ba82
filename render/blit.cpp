// The sprite blitter: draws a picture stretched to a rectangle, after the renderer's pan-and-zoom
// view transform, with black as the key colour. Three sampling methods (unscaled copy, nearest-sample
// enlargement, box-average reduction), each opaque (opacity 63) or translucent (1-62).
//
// The sample positions of every method depend on the column alone or on the row alone, so each
// call works them out once per column and once per row; the pixels are then written a row at a
// time through the kernel table, sixteen at once where the processor has AVX2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "render/avx2_pixels.h"
#include "render/render.h"
#include "render/wasm_pixels.h"

namespace {

constexpr int32_t W = FRAME_WIDTH;
constexpr int32_t H = FRAME_HEIGHT;
constexpr int32_t OPAQUE = 63;

int32_t wrap32(int64_t value) {
    return int32_t(uint32_t(uint64_t(value)));
}

// ((v - centre) x ViewUnit - pan) x 128 / divisor + centre, with the 32-bit wrap-around of
// signed arithmetic, computed in unsigned arithmetic. The quotient is formed in 64 bits so that
// the one overflowing division, -2^31 / -1, wraps instead of trapping. divisor is not 0.
int32_t viewTransform(int32_t v, int32_t centre, int32_t pan, int32_t divisor) {
    const uint32_t scaled = ((uint32_t(v) - uint32_t(centre)) * uint32_t(ViewUnit) - uint32_t(pan)) * 128u;
    return wrap32(int64_t(int32_t(scaled)) / divisor + centre);
}

// (size - 1) / extent as a float. A zero extent (one destination pixel) gives infinity, or
// not-a-number for a one-pixel picture; neither is ever converted to an integer.
float stepFor(int32_t size, int32_t extent) {
    if (extent == 0)
        return size - 1 != 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    return float(double(size - 1) / double(extent));
}

// trunc(position) as a picture index. Float sums drift over long runs of small steps; the
// limit keeps every read inside the picture. A not-a-number position belongs to an axis with a
// single destination position, which samples index 0.
int32_t sampleIndex(float position, int32_t size) {
    if (!(position >= 1.0f)) return 0;
    if (double(position) >= double(size - 1)) return size - 1;
    return int32_t(position);
}

// The last index of a box-average footprint that starts at `first`: trunc(position + step - 1),
// or `first` alone when that is below it, not below `size`, or the step is not finite.
int32_t footprintEnd(float position, float step, int32_t first, int32_t size) {
    if (!std::isfinite(step)) return first;
    const double end = double(position) + double(step) - 1.0;
    if (!(end < double(size))) return first;
    const int64_t last = int64_t(end);
    return last < first ? first : int32_t(last);
}

// trunc(4096 x value): a 12-bit fixed-point position or step.
int64_t toFixed12(float value) {
    return std::isfinite(value) ? int64_t(4096.0f * value) : 0;
}

inline void plot(uint16_t* frame, int64_t x, int64_t y, uint16_t colour, int32_t opacity) {
    uint16_t& pixel = frame[y * W + x];
    pixel = opacity == OPAQUE ? colour : MixPixel(colour, pixel, opacity);
}

// ---- Keyed rows: the per-pixel work of the copying and enlarging methods ------------------

// Draws `count` source pixels over the frame pixels at `to`, skipping black ones.
void drawKeyedRow(uint16_t* to, const uint16_t* from, int32_t count, int32_t opacity) {
    for (int32_t x = 0; x < count; ++x)
        if (from[x] != 0) to[x] = opacity == OPAQUE ? from[x] : MixPixel(from[x], to[x], opacity);
}

#if RENDER_HAVE_AVX2_KERNELS
// Sixteen pixels at a time; a black source pixel keeps the frame pixel. The mix is MixPixel's
// formula worked out exactly (see MixPixels), so every pixel comes out as from the tables.
RENDER_AVX2 void drawKeyedRowAvx2(uint16_t* to, const uint16_t* from, int32_t count, int32_t opacity) {
    const __m256i s = Lanes16(opacity);
    const __m256i rest = Lanes16(OPAQUE - opacity);
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i source = Load16Pixels(from + x);
        const __m256i black = _mm256_cmpeq_epi16(source, _mm256_setzero_si256());
        // Sprites are cut out with black; sixteen black pixels leave the frame as it is, which
        // saves the mix (an opaque step is cheaper than the test).
        if (opacity != OPAQUE && _mm256_testc_si256(black, _mm256_set1_epi32(-1))) continue;
        const __m256i frame = Load16Pixels(to + x);
        const __m256i drawn = opacity == OPAQUE ? source : MixPixels(source, frame, s, rest);
        Store16Pixels(to + x, _mm256_blendv_epi8(drawn, frame, black));
    }
    for (; x < count; ++x)
        if (from[x] != 0) to[x] = opacity == OPAQUE ? from[x] : MixPixel(from[x], to[x], opacity);
    _mm256_zeroupper();
}
#endif

// The rectangle after the view transform with its sampling steps.
struct Placement {
    int64_t x0, y0, x1, y1;
    float xstep, ystep;
    float startU, startV;  // sample position of frame column / row 0 when the rectangle starts off-screen
};

// The rectangle's part inside the frame; empty when first > last.
struct Visible {
    int64_t x0, y0, x1, y1;
};

Visible visiblePart(const Placement& at, int64_t x1, int64_t y1) {
    return {std::max<int64_t>(at.x0, 0), std::max<int64_t>(at.y0, 0), std::min<int64_t>(x1, W - 1),
            std::min<int64_t>(y1, H - 1)};
}

void drawUnscaled(const RenderKernels& k, uint16_t* frame, const Placement& at, const Picture& picture,
                  int32_t opacity) {
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    // A step of exactly 1.0 means x1' - x0' = w - 1 for any picture narrower than 2^24 pixels;
    // taking the extent from the picture keeps a wider one from reading past its rows.
    const int64_t x1 = at.x0 + w - 1;
    const int64_t y1 = at.y0 + h - 1;
    if (opacity == OPAQUE) {
        int64_t x0 = at.x0, y0 = at.y0;
        int64_t sourceOffset = 0, run = w, rows = h;
        if (x0 < 0) {
            sourceOffset += -x0;
            run -= -x0;
            x0 = 0;
        }
        if (y0 < 0) {
            sourceOffset += -y0 * w;
            rows -= -y0;
            y0 = 0;
        }
        if (x1 >= W) run -= x1 - W + 1;
        if (y1 >= H) rows -= y1 - H + 1;
        if (run < 1 || rows < 1) return;
        CopyKeyedRect(k, frame + y0 * W + x0, picture.pixels + sourceOffset, int32_t(run), int32_t(rows), w);
        return;
    }
    const Visible v = visiblePart(at, x1, y1);
    for (int64_t y = v.y0; y <= v.y1; ++y)
        k.keyedRow(frame + y * W + v.x0, picture.pixels + (y - at.y0) * w + (v.x0 - at.x0), int32_t(v.x1 - v.x0 + 1),
                   opacity);
}

// samples[i] = line[sourceColumn[i]] for `count` columns.
void gatherSamples(const uint16_t* line, const int32_t* sourceColumn, int32_t count, uint16_t* samples,
                   bool /*pixelBeforeReadable*/) {
    for (int32_t i = 0; i < count; ++i) samples[i] = line[sourceColumn[i]];
}

#if RENDER_HAVE_AVX2_KERNELS
// gatherSamples sixteen at a time where the pixel before the line is readable: each pixel is the
// upper half of the 4-byte word that ends with it, which then starts inside the picture.
RENDER_AVX2 void gatherSamplesAvx2(const uint16_t* line, const int32_t* sourceColumn, int32_t count,
                                   uint16_t* samples, bool pixelBeforeReadable) {
    if (!pixelBeforeReadable) {
        gatherSamples(line, sourceColumn, count, samples, false);
        return;
    }
    const int* wordsEndingAt = reinterpret_cast<const int*>(line - 1);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i low = _mm256_i32gather_epi32(
            wordsEndingAt, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sourceColumn + i)), 2);
        const __m256i high = _mm256_i32gather_epi32(
            wordsEndingAt, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sourceColumn + i + 8)), 2);
        // Packing works within 128-bit halves; the permutation puts the sixteen back in order.
        const __m256i packed = _mm256_packus_epi32(_mm256_srli_epi32(low, 16), _mm256_srli_epi32(high, 16));
        Store16Pixels(samples + i, _mm256_permute4x64_epi64(packed, 0xD8));
    }
    _mm256_zeroupper();
    gatherSamples(line, sourceColumn + i, count - i, samples + i, true);
}
#endif

void drawEnlarged(const RenderKernels& k, uint16_t* frame, const Placement& at, const Picture& picture,
                  int32_t opacity) {
    const Visible v = visiblePart(at, at.x1, at.y1);
    if (v.x0 > v.x1 || v.y0 > v.y1) return;
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    const int32_t columns = int32_t(v.x1 - v.x0 + 1);

    // The source column of every visible column and then, row by row, the source row: the
    // opaque variant steps in fixed point (steps truncated to 1/4096 once, then integer
    // additions), the translucent one in floats, each sum rounded to float.
    int32_t sourceColumn[FRAME_WIDTH];
    if (opacity == OPAQUE) {
        const int64_t du = toFixed12(at.xstep);
        int64_t u = toFixed12(at.startU);
        // A negative position only comes from a step whose extent wrapped round; it reads column 0.
        for (int32_t i = 0; i < columns; ++i, u += du) sourceColumn[i] = int32_t(std::clamp<int64_t>(u >> 12, 0, w - 1));
    } else {
        float uf = at.startU;
        for (int32_t i = 0; i < columns; ++i, uf = uf + at.xstep) sourceColumn[i] = sampleIndex(uf, w);
    }
    const int64_t dv = toFixed12(at.ystep);
    int64_t v12 = toFixed12(at.startV);
    float vf = at.startV;
    uint16_t samples[FRAME_WIDTH];
    const auto gather = k.gatherSamples;
    const auto keyedRow = k.keyedRow;
    // An enlargement repeats source rows; their samples are gathered once.
    int32_t sampledRow = -1;
    for (int64_t y = v.y0; y <= v.y1; ++y, v12 += dv, vf = vf + at.ystep) {
        const int32_t sourceRow = opacity == OPAQUE ? int32_t(std::clamp<int64_t>(v12 >> 12, 0, h - 1)) : sampleIndex(vf, h);
        const uint16_t* line = picture.pixels + int64_t(sourceRow) * w;
        if (sourceRow != sampledRow) {
            gather(line, sourceColumn, columns, samples, sourceRow > 0);
            sampledRow = sourceRow;
        }
        keyedRow(frame + y * W + v.x0, samples, columns, opacity);
    }
}

// The average of the non-black pixels of a footprint; false when all of them are black. The
// average itself may come out as 0x0000 and is drawn all the same.
//
// The channel sums are taken unshifted. That gives the same average as sums of the fields in
// place: with G = qn + r (r < n), (32G / n) AND 0x07E0 = (32q + 32r / n) AND 0x07E0 = 32q, as
// 32r / n < 32; and so for red with 2048.
template <typename Sum>
bool footprintAverage(const Picture& picture, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                      int32_t lastRow, uint16_t* average) {
    Sum count = 0, blue = 0, green = 0, red = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        const uint16_t* line = picture.pixels + int64_t(row) * picture.width;
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            // A black pixel adds nothing to the sums; it only must not be counted.
            const uint16_t p = line[column];
            count += p != 0;
            blue += p & 0x1F;
            green += (p >> 5) & 0x3F;
            red += p >> 11;
        }
    }
    if (count == 0) return false;
    *average = uint16_t(blue / count | (green / count) << 5 | (red / count) << 11);
    return true;
}

// ---- Small footprints: packed sums over columns ----------------------------------------
// A pixel's blue, green and red fields and a 1 for a non-black pixel, sixteen bits each in one
// 64-bit word. Adding such words adds the four sums at once; a footprint of at most
// MAX_PACKED_PIXELS pixels (63 x 1040 < 2^16) cannot carry one sum into the next. Running
// totals along a row wrap at 64 bits, but the difference of two, a footprint's sum, is exact.
constexpr int64_t MAX_PACKED_PIXELS = 1040;
constexpr int64_t MAX_PACKED_COLUMNS = REDUCE_MAX_PACKED_COLUMNS;

inline uint64_t packedFields(uint16_t p) {
    return uint64_t(p & 0x1F) | uint64_t(p & 0x07E0) << 11 | uint64_t(p & 0xF800) << 21 | uint64_t(p != 0) << 48;
}

// floor(sum / count) by a multiplication: with m = floor(2^32 / count) + 1 and
// e = m x count - 2^32 (0 < e <= count), sum x m / 2^32 exceeds sum / count by less than
// 1 / count while sum x e < 2^32, which sums of at most 63 x count with count <= 1040 keep;
// so the quotient is never pushed up to the next whole number.
struct Reciprocals {
    uint64_t of[MAX_PACKED_PIXELS + 1];
};

// Packed sums of `count` columns over `rows` rows (at least 1) of `stride` pixels.
void sumColumns(const uint16_t* line, int32_t stride, int32_t rows, int32_t count, uint64_t* sums) {
    for (int32_t c = 0; c < count; ++c) sums[c] = packedFields(line[c]);
    for (int32_t row = 1; row < rows; ++row) {
        line += stride;
        for (int32_t c = 0; c < count; ++c) sums[c] += packedFields(line[c]);
    }
}

#if RENDER_HAVE_AVX2_KERNELS
// sumColumns sixteen columns at a time: the four sums of a column are kept in 16-bit lanes
// (a footprint holds at most 1040 pixels, so no lane overflows) and then interleaved into the
// packed words.
RENDER_AVX2 void sumColumnsAvx2(const uint16_t* line, int32_t stride, int32_t rows, int32_t count, uint64_t* sums) {
    int32_t c = 0;
    for (; c + 16 <= count; c += 16) {
        __m256i blue = _mm256_setzero_si256(), green = blue, red = blue, black = blue;
        const uint16_t* at = line + c;
        for (int32_t row = 0; row < rows; ++row, at += stride) {
            const __m256i p = Load16Pixels(at);
            blue = _mm256_add_epi16(blue, BlueOf(p));
            green = _mm256_add_epi16(green, GreenOf(p));
            red = _mm256_add_epi16(red, RedOf(p));
            black = _mm256_sub_epi16(black, _mm256_cmpeq_epi16(p, _mm256_setzero_si256()));
        }
        const __m256i count16 = _mm256_sub_epi16(Lanes16(rows), black);
        // Interleaving works within 128-bit halves, so the words come out as columns 0, 1 | 8, 9,
        // then 2, 3 | 10, 11, 4, 5 | 12, 13 and 6, 7 | 14, 15; the last step puts them in order.
        const __m256i blueGreenLow = _mm256_unpacklo_epi16(blue, green);
        const __m256i blueGreenHigh = _mm256_unpackhi_epi16(blue, green);
        const __m256i redCountLow = _mm256_unpacklo_epi16(red, count16);
        const __m256i redCountHigh = _mm256_unpackhi_epi16(red, count16);
        const __m256i columns01 = _mm256_unpacklo_epi32(blueGreenLow, redCountLow);
        const __m256i columns23 = _mm256_unpackhi_epi32(blueGreenLow, redCountLow);
        const __m256i columns45 = _mm256_unpacklo_epi32(blueGreenHigh, redCountHigh);
        const __m256i columns67 = _mm256_unpackhi_epi32(blueGreenHigh, redCountHigh);
        __m256i* out = reinterpret_cast<__m256i*>(sums + c);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(columns01, columns23, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(columns45, columns67, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(columns01, columns23, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(columns45, columns67, 0x31));
    }
    _mm256_zeroupper();
    sumColumns(line + c, stride, rows, count - c, sums + c);
}
#endif

// The footprint averages of one row, one pixel at a time (see RenderKernels::footprintAverages).
template <FootprintSums mode>
inline __attribute__((always_inline)) void drawAverages(uint16_t* to, const uint64_t* totals, const int32_t* ends,
                                                        const int32_t* starts, int32_t count, int32_t opacity,
                                                        const uint64_t* reciprocals) {
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t sum = mode == FOOTPRINT_NARROW ? totals[ends[i]] + totals[starts[i]] : totals[ends[i]] - totals[starts[i]];
        const uint64_t pixels = sum >> 48;
        if (pixels == 0) continue;
        const uint64_t m = reciprocals[pixels];
        const uint64_t blue = ((sum & 0xFFFF) * m) >> 32;
        const uint64_t green = (((sum >> 16) & 0xFFFF) * m) >> 32;
        const uint64_t red = (((sum >> 32) & 0xFFFF) * m) >> 32;
        to[i] = opacity == OPAQUE ? uint16_t(blue | green << 5 | red << 11)
                                  : MixPixel(uint16_t(blue | green << 5 | red << 11), to[i], opacity);
    }
}

#if RENDER_HAVE_AVX2_KERNELS
// The running totals at four column indices, one per 64-bit lane. Four plain loads: a gather
// instruction was slower on the processors measured.
RENDER_AVX2 inline __m256i totalsAt(const uint64_t* totals, const int32_t* columns) {
    return _mm256_setr_epi64x(static_cast<long long>(totals[columns[0]]), static_cast<long long>(totals[columns[1]]),
                              static_cast<long long>(totals[columns[2]]), static_cast<long long>(totals[columns[3]]));
}

// The four packed sums of pixels i..i+3 (i + 0..3 of `ends` and `starts`), one per 64-bit lane.
RENDER_AVX2 inline __m256i footprintSums(const uint64_t* totals, const int32_t* ends, const int32_t* starts,
                                         int32_t i) {
    return _mm256_sub_epi64(totalsAt(totals, ends + i), totalsAt(totals, starts + i));
}

// footprintSums where every footprint starts where the one before it ends: the starts are the
// ends moved up one lane, after the end before them in `previousEnd` (lane 0), which then
// becomes the last of these ends.
RENDER_AVX2 inline __m256i adjoiningFootprintSums(const uint64_t* totals, const int32_t* ends, int32_t i,
                                                  __m256i* previousEnd) {
    const __m256i atEnds = totalsAt(totals, ends + i);
    const __m256i atStarts = _mm256_blend_epi32(_mm256_permute4x64_epi64(atEnds, 0x90), *previousEnd, 0x03);
    *previousEnd = _mm256_permute4x64_epi64(atEnds, 0xFF);
    return _mm256_sub_epi64(atEnds, atStarts);
}

// The averages of four packed sums: the low 32 bits of each 64-bit lane hold the pixel, with
// 0xFFFF in the upper half when the footprint was all black. Each field is divided by the count
// in single precision: for whole numbers a < 2^24 and 0 < n with a + n < 2^24, the correctly
// rounded a / n truncates to floor(a / n), because a quotient that is not whole lies at least
// 1/n below the next whole number q + 1, and rounding moves it by at most (q + 1) x 2^-24, which
// is less than 1/n as n x (q + 1) <= a + n. Here a <= 63 x 1040 and n <= 1040.
RENDER_AVX2 inline __m256i averagesOfSums(__m256i sums) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i counts = _mm256_max_epu16(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sums, 0xFF), 0xFF), Lanes16(1));
    const __m256i low = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(sums, zero)),
                                                          _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(counts, zero))));
    const __m256i high = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(sums, zero)),
                                                           _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(counts, zero))));
    // Blue, green, red and count / count per 64-bit lane; weighted and summed into the pixel.
    const __m256i halves = _mm256_madd_epi16(_mm256_packus_epi32(low, high), _mm256_setr_epi16(1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048, 0));
    const __m256i pixel = _mm256_add_epi32(halves, _mm256_srli_epi64(halves, 32));
    const __m256i allBlack = _mm256_cmpeq_epi64(_mm256_srli_epi64(sums, 48), zero);
    return _mm256_or_si256(_mm256_and_si256(pixel, _mm256_set1_epi64x(0xFFFF)),
                           _mm256_and_si256(allBlack, _mm256_set1_epi64x(0xFFFF0000)));
}

// The low 32 bits of the 64-bit lanes of `first` and `second`, in order.
RENDER_AVX2 inline __m256i lowHalves(__m256i first, __m256i second) {
    const __m256 picked = _mm256_shuffle_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), 0x88);
    return _mm256_permute4x64_epi64(_mm256_castps_si256(picked), 0xD8);
}

// drawAverages sixteen pixels at a time, the rest one at a time. One instance per way of
// summing, so that the choice is not made again for every four pixels.
template <FootprintSums mode>
RENDER_AVX2 void drawAveragesAvx2(uint16_t* to, const uint64_t* totals, const int32_t* ends, const int32_t* starts,
                                  int32_t count, int32_t opacity, const uint64_t* reciprocals) {
    const __m256i s = Lanes16(opacity);
    const __m256i rest = Lanes16(OPAQUE - opacity);
    __m256i previousEnd = _mm256_set1_epi64x(static_cast<long long>(totals[starts[0]]));
    const auto sumsAt = [&](int32_t i) RENDER_AVX2 __attribute__((always_inline)) {
        if constexpr (mode == FOOTPRINT_NARROW) return _mm256_add_epi64(totalsAt(totals, ends + i), totalsAt(totals, starts + i));
        else if constexpr (mode == FOOTPRINT_ADJOINING) return adjoiningFootprintSums(totals, ends, i, &previousEnd);
        else return footprintSums(totals, ends, starts, i);
    };
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i sums0 = sumsAt(i), sums1 = sumsAt(i + 4), sums2 = sumsAt(i + 8), sums3 = sumsAt(i + 12);
        const __m256i first8 = lowHalves(averagesOfSums(sums0), averagesOfSums(sums1));
        const __m256i second8 = lowHalves(averagesOfSums(sums2), averagesOfSums(sums3));
        const __m256i average = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(first8, _mm256_set1_epi32(0xFFFF)),
                                _mm256_and_si256(second8, _mm256_set1_epi32(0xFFFF))),
            0xD8);
        const __m256i allBlack = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srai_epi32(first8, 16), _mm256_srai_epi32(second8, 16)), 0xD8);
        const __m256i frame = Load16Pixels(to + i);
        const __m256i drawn = opacity == OPAQUE ? average : MixPixels(average, frame, s, rest);
        Store16Pixels(to + i, _mm256_blendv_epi8(drawn, frame, allBlack));
    }
    _mm256_zeroupper();
    if (i < count) drawAverages<mode>(to + i, totals, ends + i, starts + i, count - i, opacity, reciprocals);
}
#endif

// Turns column sums into running totals along the row. The sums wrap at 64 bits, so adding
// each pair of columns first gives the same totals with half as many additions in a chain.
void runningTotals(uint64_t* totals, int32_t count) {
    uint64_t total = 0;
    int32_t c = 0;
    for (; c + 2 <= count; c += 2) {
        const uint64_t first = totals[c];
        const uint64_t pair = first + totals[c + 1];
        totals[c] = total + first;
        total += pair;
        totals[c + 1] = total;
    }
    if (c < count) totals[c] = total + totals[c];
}

// The packed method over the visible columns `columns` of `v`, whose footprints lie in picture
// columns spanFirst..spanLast (fewer than MAX_PACKED_COLUMNS); firstColumn and lastColumn are
// those of these columns.
void drawReducedPacked(const RenderKernels& k, uint64_t* columnTotals, uint16_t* frame, const Visible& v,
                       int32_t columns, const Picture& picture, int32_t opacity,
                       const int32_t* firstColumn, const int32_t* lastColumn, const int32_t* firstRow,
                       const int32_t* lastRow, int32_t spanFirst, int32_t spanLast, int64_t largest) {
    Reciprocals reciprocals;
    for (int64_t n = 1; n <= largest; ++n) reciprocals.of[n] = (uint64_t(1) << 32) / uint64_t(n) + 1;
    const int32_t rows = int32_t(v.y1 - v.y0 + 1);
    const int32_t span = spanLast - spanFirst + 1;
    // A footprint's sum is columnTotals[ends[i]] - columnTotals[starts[i]], over running totals.
    // Where every footprint is at most two columns wide the running totals are not needed: the
    // sum is columnTotals[ends[i]] + columnTotals[starts[i]] over the column sums, the entries
    // of its first and second column, or entry 0 (zero) for a footprint of one column.
    int32_t ends[FRAME_WIDTH], starts[FRAME_WIDTH];
    bool adjoining = true;
    bool narrow = true;
    for (int32_t i = 0; i < columns; ++i) narrow = narrow && lastColumn[i] - firstColumn[i] <= 1;
    for (int32_t i = 0; i < columns; ++i) {
        if (narrow) {
            ends[i] = firstColumn[i] - spanFirst + 1;
            starts[i] = lastColumn[i] > firstColumn[i] ? ends[i] + 1 : 0;
            continue;
        }
        ends[i] = lastColumn[i] - spanFirst + 1;
        starts[i] = firstColumn[i] - spanFirst;
        if (i > 0 && starts[i] != ends[i - 1]) adjoining = false;
    }
    const FootprintSums mode = narrow ? FOOTPRINT_NARROW : adjoining ? FOOTPRINT_ADJOINING : FOOTPRINT_GENERAL;
    const auto drawAveragesOfRow = k.footprintAverages[mode];
    const auto sumColumnsOfRow = k.sumColumns;
    // Entry c - spanFirst + 1 holds column c's sums, or columns spanFirst..c summed.
    uint64_t* totals = columnTotals + 1;
    columnTotals[0] = 0;
    for (int32_t j = 0; j < rows; ++j) {
        const uint16_t* line = picture.pixels + int64_t(firstRow[j]) * picture.width + spanFirst;
        const int32_t footprintRows = lastRow[j] - firstRow[j] + 1;
        sumColumnsOfRow(line, picture.width, footprintRows, span, totals);
        if (!narrow) runningTotals(totals, span);
        drawAveragesOfRow(frame + (v.y0 + j) * W + v.x0, columnTotals, ends, starts, columns, opacity, reciprocals.of);
    }
}

// ---- Large footprints: column sums in 32-bit fields ------------------------------------
// Above MAX_PACKED_PIXELS a 16-bit field could overflow, so each destination row's column sums
// are widened: blue and green in one 64-bit word, red and the count of non-black pixels in
// another, 32 bits each. They are gathered MAX_PACKED_ROWS rows at a time with the packed
// kernel, whose fields hold that many rows of 63. A footprint of at most MAX_WIDE_PIXELS (2^26,
// the largest picture the loader accepts) keeps every field of its sum below 63 x 2^26 < 2^32;
// running totals wrap at 64 bits, and the difference of two is exact as for the packed words.
// The cost of a destination row is its span of columns times its footprint's rows, so one
// object costs about the picture area its visible part covers, whatever its footprints' size.
constexpr int32_t MAX_PACKED_ROWS = int32_t(MAX_PACKED_PIXELS);
constexpr int64_t MAX_WIDE_PIXELS = int64_t(1) << 26;

// Adds packed column sums to the wide ones.
void addWideColumnSums(const uint64_t* packed, int32_t count, uint64_t* blueGreen, uint64_t* redCount) {
    for (int32_t c = 0; c < count; ++c) {
        const uint64_t p = packed[c];
        blueGreen[c] += (p & 0xFFFF) | ((p >> 16) & 0xFFFF) << 32;
        redCount[c] += ((p >> 32) & 0xFFFF) | (p >> 48) << 32;
    }
}

// The wide method over the visible columns `columns` of `v`, whose footprints lie in picture
// columns spanFirst..spanLast (at most MAX_PACKED_COLUMNS). `packed` holds a span of packed
// sums, `wide` two spans and two more entries of wide totals.
void drawReducedWide(const RenderKernels& k, uint64_t* packed, uint64_t* wide, uint16_t* frame, const Visible& v,
                     int32_t columns, const Picture& picture, int32_t opacity, const int32_t* firstColumn,
                     const int32_t* lastColumn, const int32_t* firstRow, const int32_t* lastRow, int32_t spanFirst,
                     int32_t spanLast) {
    const int32_t rows = int32_t(v.y1 - v.y0 + 1);
    const int32_t span = spanLast - spanFirst + 1;
    // Entry c - spanFirst + 1 holds columns spanFirst..c summed; entry 0 is zero.
    uint64_t* blueGreen = wide;
    uint64_t* redCount = wide + span + 1;
    const auto sumColumnsOfRows = k.sumColumns;
    for (int32_t j = 0; j < rows; ++j) {
        // A row whose footprints cover the same picture rows as the row before reuses its totals.
        if (j == 0 || firstRow[j] != firstRow[j - 1] || lastRow[j] != lastRow[j - 1]) {
            std::fill(blueGreen, blueGreen + span + 1, uint64_t(0));
            std::fill(redCount, redCount + span + 1, uint64_t(0));
            for (int32_t row = firstRow[j]; row <= lastRow[j]; row += MAX_PACKED_ROWS) {
                const int32_t chunk = std::min(MAX_PACKED_ROWS, lastRow[j] - row + 1);
                sumColumnsOfRows(picture.pixels + int64_t(row) * picture.width + spanFirst, picture.width, chunk, span,
                                 packed);
                addWideColumnSums(packed, span, blueGreen + 1, redCount + 1);
            }
            runningTotals(blueGreen + 1, span);
            runningTotals(redCount + 1, span);
        }
        for (int32_t i = 0; i < columns; ++i) {
            const int32_t end = lastColumn[i] - spanFirst + 1;
            const int32_t start = firstColumn[i] - spanFirst;
            const uint64_t bg = blueGreen[end] - blueGreen[start];
            const uint64_t rc = redCount[end] - redCount[start];
            const uint64_t count = rc >> 32;
            if (count == 0) continue;
            const uint64_t average = (bg & 0xFFFFFFFF) / count | ((bg >> 32) / count) << 5 | ((rc & 0xFFFFFFFF) / count) << 11;
            plot(frame, v.x0 + i, v.y0 + j, uint16_t(average), opacity);
        }
    }
}

// The visible columns from `first` on whose footprints lie within `limit` picture columns
// together: returns the end of the run (at least first + 1) and its span of picture columns.
int32_t columnRun(const int32_t* firstColumn, const int32_t* lastColumn, int32_t first, int32_t columns,
                  int32_t limit, int32_t* spanFirst, int32_t* spanLast) {
    *spanFirst = firstColumn[first];
    *spanLast = lastColumn[first];
    int32_t end = first + 1;
    for (; end < columns; ++end) {
        const int32_t low = std::min(*spanFirst, firstColumn[end]);
        const int32_t high = std::max(*spanLast, lastColumn[end]);
        if (high - low >= limit) break;
        *spanFirst = low;
        *spanLast = high;
    }
    return end;
}

// The running position after `count` additions of `step` to 0, each rounded to float, as the
// reduce method forms it column by column. Once an addition leaves the value unchanged (the
// step is lost in its rounding, or the value is infinite) no later one can change it, so the
// loop stops there: at most about 2^25 additions, however far off-screen the rectangle starts.
float positionAfter(int64_t count, float step) {
    float position = 0.0f;
    for (int64_t i = 0; i < count; ++i) {
        const float next = position + step;
        if (std::isnan(next)) return next;  // stays not-a-number
        if (next == position) break;
        position = next;
    }
    return position;
}

// The footprint of every visible column (or row): the running position starts at 0 at the
// rectangle's first column and grows by the step after every column, visible or not. Returns
// the widest footprint.
int64_t footprints(int64_t first, int64_t visibleFirst, int32_t count, float step, int32_t size, int32_t* starts,
                   int32_t* ends) {
    float position = positionAfter(visibleFirst - first, step);
    int64_t widest = 1;
    for (int32_t i = 0; i < count; ++i, position = position + step) {
        starts[i] = sampleIndex(position, size);
        ends[i] = footprintEnd(position, step, starts[i], size);
        widest = std::max<int64_t>(widest, ends[i] - starts[i] + 1);
    }
    return widest;
}

// Box average over each footprint; the footprints depend on the column alone and the row
// alone, so they are worked out once per call, and the columns and rows before the frame's
// edge are only counted, not visited.
void drawReduced(const RenderKernels& k, uint64_t* columnTotals, uint64_t* wideColumnTotals, uint16_t* frame,
                 const Placement& at, const Picture& picture, int32_t opacity) {
    const Visible v = visiblePart(at, at.x1, at.y1);
    if (v.x0 > v.x1 || v.y0 > v.y1) return;
    const int32_t columns = int32_t(v.x1 - v.x0 + 1);
    const int32_t rows = int32_t(v.y1 - v.y0 + 1);
    int32_t firstColumn[FRAME_WIDTH], lastColumn[FRAME_WIDTH], firstRow[FRAME_HEIGHT], lastRow[FRAME_HEIGHT];
    const int64_t widest = footprints(at.x0, v.x0, columns, at.xstep, picture.width, firstColumn, lastColumn);
    const int64_t tallest = footprints(at.y0, v.y0, rows, at.ystep, picture.height, firstRow, lastRow);
    const int64_t largest = widest * tallest;
    // Runs of visible columns whose footprints share a span of at most MAX_PACKED_COLUMNS picture
    // columns: one run for every picture the loader accepts.
    if (largest <= MAX_PACKED_PIXELS || (largest <= MAX_WIDE_PIXELS && widest <= MAX_PACKED_COLUMNS)) {
        for (int32_t first = 0; first < columns;) {
            int32_t spanFirst = 0, spanLast = 0;
            const int32_t end = columnRun(firstColumn, lastColumn, first, columns, int32_t(MAX_PACKED_COLUMNS), &spanFirst, &spanLast);
            const Visible part{v.x0 + first, v.y0, v.x0 + end - 1, v.y1};
            if (largest <= MAX_PACKED_PIXELS)
                drawReducedPacked(k, columnTotals, frame, part, end - first, picture, opacity, firstColumn + first,
                                  lastColumn + first, firstRow, lastRow, spanFirst, spanLast, largest);
            else
                drawReducedWide(k, columnTotals, wideColumnTotals, frame, part, end - first, picture, opacity,
                                firstColumn + first, lastColumn + first, firstRow, lastRow, spanFirst, spanLast);
            first = end;
        }
        return;
    }
    // Footprints of more than 2^26 pixels or wider than a run come only from pictures larger
    // than the loader accepts: each is summed on its own, in 64 bits.
    const bool narrowSums = largest <= MAX_WIDE_PIXELS;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            uint16_t average = 0;
            const bool drawn =
                narrowSums
                    ? footprintAverage<uint32_t>(picture, firstColumn[i], lastColumn[i], firstRow[j], lastRow[j], &average)
                    : footprintAverage<uint64_t>(picture, firstColumn[i], lastColumn[i], firstRow[j], lastRow[j], &average);
            if (drawn) plot(frame, v.x0 + i, v.y0 + j, average, opacity);
        }
    }
}

#if RENDER_HAVE_WASM_SIMD_KERNELS
// ---- WebAssembly SIMD kernels: eight pixels per vector -------------------------------------

// drawKeyedRow eight pixels at a time; a black source pixel keeps the frame pixel, and eight
// black ones are skipped without touching the frame.
void drawKeyedRowWasm(uint16_t* to, const uint16_t* from, int32_t count, int32_t opacity) {
    const v128_t s = Lanes16x8(opacity);
    const v128_t rest = Lanes16x8(OPAQUE - opacity);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const v128_t source = Load8Pixels(from + x);
        if (!wasm_v128_any_true(source)) continue;
        const v128_t black = wasm_i16x8_eq(source, wasm_i16x8_splat(0));
        const v128_t frame = Load8Pixels(to + x);
        const v128_t drawn = opacity == OPAQUE ? source : MixPixels8(source, frame, s, rest);
        Store8Pixels(to + x, wasm_v128_bitselect(frame, drawn, black));
    }
    drawKeyedRow(to + x, from + x, count - x, opacity);
}

// sumColumns eight columns at a time: the four sums of a column in 16-bit lanes (no footprint
// sum reaches 2^16), then interleaved into the packed words.
void sumColumnsWasm(const uint16_t* line, int32_t stride, int32_t rows, int32_t count, uint64_t* sums) {
    int32_t c = 0;
    for (; c + 8 <= count; c += 8) {
        v128_t blue = wasm_i16x8_splat(0), green = blue, red = blue, black = blue;
        const uint16_t* at = line + c;
        for (int32_t row = 0; row < rows; ++row, at += stride) {
            const v128_t p = Load8Pixels(at);
            blue = wasm_i16x8_add(blue, BlueOf8(p));
            green = wasm_i16x8_add(green, GreenOf8(p));
            red = wasm_i16x8_add(red, RedOf8(p));
            black = wasm_i16x8_sub(black, wasm_i16x8_eq(p, wasm_i16x8_splat(0)));
        }
        const v128_t count16 = wasm_i16x8_sub(Lanes16x8(rows), black);
        const v128_t blueGreenLow = wasm_i16x8_shuffle(blue, green, 0, 8, 1, 9, 2, 10, 3, 11);
        const v128_t blueGreenHigh = wasm_i16x8_shuffle(blue, green, 4, 12, 5, 13, 6, 14, 7, 15);
        const v128_t redCountLow = wasm_i16x8_shuffle(red, count16, 0, 8, 1, 9, 2, 10, 3, 11);
        const v128_t redCountHigh = wasm_i16x8_shuffle(red, count16, 4, 12, 5, 13, 6, 14, 7, 15);
        wasm_v128_store(sums + c, wasm_i32x4_shuffle(blueGreenLow, redCountLow, 0, 4, 1, 5));
        wasm_v128_store(sums + c + 2, wasm_i32x4_shuffle(blueGreenLow, redCountLow, 2, 6, 3, 7));
        wasm_v128_store(sums + c + 4, wasm_i32x4_shuffle(blueGreenHigh, redCountHigh, 0, 4, 1, 5));
        wasm_v128_store(sums + c + 6, wasm_i32x4_shuffle(blueGreenHigh, redCountHigh, 2, 6, 3, 7));
    }
    if (c < count) sumColumns(line + c, stride, rows, count - c, sums + c);
}

// Four 16-bit values (the lower or upper half of `values`) as floats: each placed in the
// mantissa of 2^23, which is then taken off again. Converted as integers, the compiler would
// see unsigned 16-bit lanes, which WebAssembly cannot convert at once, and go lane by lane.
template <bool upper>
inline v128_t floats4(v128_t values) {
    const v128_t widened = upper ? wasm_u32x4_extend_high_u16x8(values) : wasm_u32x4_extend_low_u16x8(values);
    return wasm_f32x4_sub(wasm_v128_or(widened, wasm_i32x4_splat(0x4B000000)), wasm_f32x4_splat(8388608.0f));
}

// floor(field / count) for four pixels of 16-bit lanes (the lower or upper half of `fields`),
// in single precision; exact as shown at averagesOfSums: fields <= 63 x 1040, counts <= 1040.
template <bool upper>
inline v128_t quotients4(v128_t fields, v128_t counts) {
    return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_div(floats4<upper>(fields), floats4<upper>(counts)));
}

inline v128_t quotients8(v128_t fields, v128_t counts) {
    return wasm_u16x8_narrow_i32x4(quotients4<false>(fields, counts), quotients4<true>(fields, counts));
}

// drawAverages eight pixels at a time: the eight packed sums are formed one by one, their
// fields gathered into one vector each and divided by the counts, the rest one at a time.
template <FootprintSums mode>
void drawAveragesWasm(uint16_t* to, const uint64_t* totals, const int32_t* ends, const int32_t* starts,
                      int32_t count, int32_t opacity, const uint64_t* reciprocals) {
    const v128_t s = Lanes16x8(opacity);
    const v128_t rest = Lanes16x8(OPAQUE - opacity);
    uint64_t previousEnd = totals[starts[0]];
    const auto sumAt = [&](int32_t i) __attribute__((always_inline)) {
        if constexpr (mode == FOOTPRINT_NARROW) {
            return totals[ends[i]] + totals[starts[i]];
        } else if constexpr (mode == FOOTPRINT_ADJOINING) {
            const uint64_t end = totals[ends[i]];
            const uint64_t sum = end - previousEnd;
            previousEnd = end;
            return sum;
        } else {
            return totals[ends[i]] - totals[starts[i]];
        }
    };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Pixels 0-1, 2-3, 4-5 and 6-7, each as blue, green, red, count, blue, green, red, count.
        // Put in lanes directly: stored and loaded again, each vector would wait for two stores.
        const auto pairAt = [&](int32_t j) __attribute__((always_inline)) {
            const uint64_t first = sumAt(i + j);
            return wasm_u64x2_make(first, sumAt(i + j + 1));
        };
        const v128_t pair01 = pairAt(0), pair23 = pairAt(2), pair45 = pairAt(4), pair67 = pairAt(6);
        // Blue and green of pixels 0-3, red and count of pixels 0-3, and so for 4-7.
        const v128_t blueGreen0 = wasm_i16x8_shuffle(pair01, pair23, 0, 4, 8, 12, 1, 5, 9, 13);
        const v128_t redCount0 = wasm_i16x8_shuffle(pair01, pair23, 2, 6, 10, 14, 3, 7, 11, 15);
        const v128_t blueGreen4 = wasm_i16x8_shuffle(pair45, pair67, 0, 4, 8, 12, 1, 5, 9, 13);
        const v128_t redCount4 = wasm_i16x8_shuffle(pair45, pair67, 2, 6, 10, 14, 3, 7, 11, 15);
        const v128_t blue = wasm_i64x2_shuffle(blueGreen0, blueGreen4, 0, 2);
        const v128_t green = wasm_i64x2_shuffle(blueGreen0, blueGreen4, 1, 3);
        const v128_t red = wasm_i64x2_shuffle(redCount0, redCount4, 0, 2);
        const v128_t pixels = wasm_i64x2_shuffle(redCount0, redCount4, 1, 3);
        // Eight all-black footprints leave the frame as it is.
        if (!wasm_v128_any_true(pixels)) continue;
        const v128_t allBlack = wasm_i16x8_eq(pixels, wasm_i16x8_splat(0));
        const v128_t counts = wasm_u16x8_max(pixels, Lanes16x8(1));
        const v128_t average = JoinChannels8(quotients8(blue, counts), quotients8(green, counts), quotients8(red, counts));
        const v128_t frame = Load8Pixels(to + i);
        const v128_t drawn = opacity == OPAQUE ? average : MixPixels8(average, frame, s, rest);
        Store8Pixels(to + i, wasm_v128_bitselect(frame, drawn, allBlack));
    }
    if (i < count) drawAverages<mode>(to + i, totals, ends + i, starts + i, count - i, opacity, reciprocals);
}
#endif

}  // namespace

void initBlitKernels(RenderKernels* kernels, uint32_t cpuFlags) {
    kernels->keyedRow = drawKeyedRow;
    kernels->gatherSamples = gatherSamples;
    kernels->sumColumns = sumColumns;
    kernels->footprintAverages[FOOTPRINT_NARROW] = drawAverages<FOOTPRINT_NARROW>;
    // Running totals make adjoining footprints a case of the general one for the plain kernel.
    kernels->footprintAverages[FOOTPRINT_ADJOINING] = drawAverages<FOOTPRINT_GENERAL>;
    kernels->footprintAverages[FOOTPRINT_GENERAL] = drawAverages<FOOTPRINT_GENERAL>;
#if RENDER_HAVE_AVX2_KERNELS
    if (cpuFlags & RENDER_CPU_AVX2) {
        kernels->keyedRow = drawKeyedRowAvx2;
        kernels->gatherSamples = gatherSamplesAvx2;
        kernels->sumColumns = sumColumnsAvx2;
        kernels->footprintAverages[FOOTPRINT_NARROW] = drawAveragesAvx2<FOOTPRINT_NARROW>;
        kernels->footprintAverages[FOOTPRINT_ADJOINING] = drawAveragesAvx2<FOOTPRINT_ADJOINING>;
        kernels->footprintAverages[FOOTPRINT_GENERAL] = drawAveragesAvx2<FOOTPRINT_GENERAL>;
    }
#endif
#if RENDER_HAVE_WASM_SIMD_KERNELS
    if (cpuFlags & RENDER_CPU_WASM_SIMD128) {
        kernels->keyedRow = drawKeyedRowWasm;
        kernels->sumColumns = sumColumnsWasm;
        kernels->footprintAverages[FOOTPRINT_NARROW] = drawAveragesWasm<FOOTPRINT_NARROW>;
        kernels->footprintAverages[FOOTPRINT_ADJOINING] = drawAveragesWasm<FOOTPRINT_ADJOINING>;
        kernels->footprintAverages[FOOTPRINT_GENERAL] = drawAveragesWasm<FOOTPRINT_GENERAL>;
    }
#endif
    (void)cpuFlags;
}

void CopyKeyedRect(const RenderKernels& kernels, uint16_t* destination, const uint16_t* source, int32_t width,
                   int32_t rows, int32_t sourceStride) {
    const auto keyedRow = kernels.keyedRow;
    for (int32_t row = rows - 1; row >= 0; --row)
        keyedRow(destination + int64_t(row) * FRAME_WIDTH, source + int64_t(row) * sourceStride, width, OPAQUE);
}

void DrawImage(Renderer& renderer, uint16_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const Picture& picture, int32_t opacity) {
    opacity = std::clamp(opacity, 0, OPAQUE);
    // Visibility is decided on the rectangle as given, before the view transform.
    if (opacity == 0 || x0 >= W || x1 < 0 || y0 >= H || y1 < 0) return;
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels == nullptr) return;

    const ViewTransform& view = renderer.view;
    const int32_t divisor = view.divisor == 0 ? 1 : view.divisor;
    Placement at{};
    const int32_t tx0 = viewTransform(x0, FRAME_WIDTH / 2, view.panX, divisor);
    const int32_t tx1 = viewTransform(x1, FRAME_WIDTH / 2, view.panX, divisor);
    const int32_t ty0 = viewTransform(y0, FRAME_HEIGHT / 2, view.panY, divisor);
    const int32_t ty1 = viewTransform(y1, FRAME_HEIGHT / 2, view.panY, divisor);
    at.x0 = tx0;
    at.x1 = tx1;
    at.y0 = ty0;
    at.y1 = ty1;
    at.xstep = stepFor(picture.width, wrap32(int64_t(tx1) - tx0));
    at.ystep = stepFor(picture.height, wrap32(int64_t(ty1) - ty0));
    at.startU = tx0 < 0 ? float(-int64_t(tx0)) * at.xstep : 0.0f;
    at.startV = ty0 < 0 ? float(-int64_t(ty0)) * at.ystep : 0.0f;

    // Not-a-number fails every comparison, so `!(step > 1)` counts it as at most 1.0.
    const RenderKernels& k = renderer.kernels;
    if (at.xstep == 1.0f && at.ystep == 1.0f)
        drawUnscaled(k, frame, at, picture, opacity);
    else if (!(at.xstep > 1.0f) && !(at.ystep > 1.0f))
        drawEnlarged(k, frame, at, picture, opacity);
    else
        drawReduced(k, renderer.columnTotals, renderer.wideColumnTotals, frame, at, picture, opacity);
}
