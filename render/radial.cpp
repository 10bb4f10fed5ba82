// Radial blur: every pixel is mixed, in place, with two pixels a little closer to the frame
// centre. The frame is visited outward ring by ring, so mixed values are carried outward from
// pixel to pixel and bright areas smear into streaks radiating from the centre.
#include <algorithm>
#include <vector>

#include "base/portable_math.h"
#include "render/avx2_pixels.h"
#include "render/render.h"
#include "render/wasm_pixels.h"

int32_t RadialSelf[RADIAL_POSITIONS];
int32_t RadialInner1[RADIAL_POSITIONS];
int32_t RadialInner2[RADIAL_POSITIONS];

namespace {

// ---- Row order -------------------------------------------------------------------------
// Away from the centre both inner pixels of a pixel lie in rows nearer the centre, and almost
// always on a smaller ring, which the visiting order has finished before the pixel. So the
// pass can run a central band in visiting order and then the other rows from the band
// outward, each row whole, many pixels at a time. The few pixels outside the band whose inner
// pixel is on the same ring but later in the visiting order read that pixel's value from
// before the pass; they are fixed up from a copy taken at the start, right after their row.
// BuildRadialTables proves all of this from the tables, so the result is exactly that of the
// visiting order.
constexpr int32_t BLOCK = 16;  // pixels per AVX2 step
constexpr int32_t BLOCKS_PER_ROW = FRAME_WIDTH / BLOCK;
static_assert(FRAME_WIDTH % BLOCK == 0);

bool rowOrderProven = false;
int32_t bandTop = 0;     // first row of the central band
int32_t bandBottom = 0;  // last row of the central band
// The visiting positions inside the band, in order, with their pixels copied out of the
// tables, so that the band reads one short list instead of three long ones at scattered places.
struct BandStep {
    int32_t self, inner1, inner2;
};
BandStep bandSteps[RADIAL_POSITIONS];
int32_t bandStepCount = 0;
// Pixels outside the band that read an inner pixel before the visiting order rewrites it.
struct Fixup {
    int32_t self;
    int32_t inner[2];
    bool readsOriginal[2];
};
constexpr int32_t MAX_FIXUPS = 256;
Fixup fixups[MAX_FIXUPS];
int32_t fixupCount = 0;
int32_t firstFixupOfRow[FRAME_HEIGHT + 1];  // row y has fixups firstFixupOfRow[y] .. [y + 1] - 1
// Inside the band the visiting order is one long chain of reads of pixels just written. Each
// band step gets a level: above the level of every earlier step that wrote a pixel it reads
// (itself included), and above the level of every earlier step that read the pixel it writes.
// Then no pixel is written by one step of a level and read by another, each read finds the
// value the visiting order gives it, and the last write of every pixel comes last; so the steps
// of one level can run in any order, eight at a time. Levels are padded to whole batches by
// repeating their last step, which writes the same value twice. The steps work on a copy of
// the band with one pixel per 32-bit word, indexed from the band's first pixel: a gather of a
// whole word then never overlaps a neighbour's recent 16-bit store, which would stall it.
constexpr int32_t LEVEL_BATCH = 8;  // one AVX2 register of 32-bit lanes
constexpr int32_t MAX_LEVELLED_STEPS = 16384;
constexpr int32_t MAX_BAND_PIXELS = 16384;
int32_t bandPixelCount = 0;
int32_t levelledSelf[MAX_LEVELLED_STEPS];
int32_t levelledInner1[MAX_LEVELLED_STEPS];
int32_t levelledInner2[MAX_LEVELLED_STEPS];
int32_t levelledStepCount = 0;  // 0 when the band runs in visiting order
// The inner pixels split into a row that depends on y only and a column that depends on x only.
int32_t innerRow[2][FRAME_HEIGHT];
int32_t innerColumn[2][FRAME_WIDTH];
// An AVX2 step fetches each half of its sixteen inner pixels from eight columns starting at
// innerStart and puts them in place with one byte shuffle.
int32_t innerStart[2][BLOCKS_PER_ROW][2];
alignas(32) uint8_t innerShuffle[2][BLOCKS_PER_ROW][32];

constexpr int32_t CENTRE_X = FRAME_WIDTH / 2;
constexpr int32_t CENTRE_Y = FRAME_HEIGHT / 2;
// The ring of the corner pixel (0, 0): sqrt(160^2 + 120^2) = 200, the farthest from the centre.
constexpr int32_t OUTERMOST_RING = 200;
// 1024 / 10 and 1024 / 13, truncated: the inner pixels lie 1/10 and 1/13 of the way to the centre.
constexpr int32_t INNER1_FACTOR = 102;
constexpr int32_t INNER2_FACTOR = 78;
constexpr double RADIANS_PER_DEGREE = 0.0174;

// The ring of every pixel: the smallest whole radius R with (x - cx)^2 + (y - cy)^2 <= R^2,
// looked up by the squared distance (at most 200^2, the corner's).
uint8_t ringOfPixel[FRAME_PIXELS];
uint8_t ringOfSquare[OUTERMOST_RING * OUTERMOST_RING + 1];

void findRings() {
    for (int32_t ring = 0, squared = 0; ring <= OUTERMOST_RING; ++ring)
        for (; squared <= ring * ring; ++squared) ringOfSquare[squared] = uint8_t(ring);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const int32_t dx = x - CENTRE_X;
            const int32_t dy = y - CENTRE_Y;
            ringOfPixel[y * FRAME_WIDTH + x] = ringOfSquare[dx * dx + dy * dy];
        }
}

// The inner pixel of (x, y) at `factor` is self - ((y - cy) x factor / 1024) x W -
// ((x - cx) x factor >> 10): the vertical term truncates towards zero, the horizontal one is an
// arithmetic shift that rounds towards minus infinity, and the pair keeps both inner pixels
// inside the frame. Its row depends on y alone and its column on x alone, so the tables are
// filled from one term per row and one per column.
void splitInnerPixels() {
    for (int32_t inner = 0; inner < 2; ++inner) {
        const int32_t factor = inner == 0 ? INNER1_FACTOR : INNER2_FACTOR;
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) innerRow[inner][y] = y - (y - CENTRE_Y) * factor / 1024;
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) innerColumn[inner][x] = x - (((x - CENTRE_X) * factor) >> 10);
    }
}

int32_t innerPixel(int32_t inner, int32_t x, int32_t y) {
    return innerRow[inner][y] * FRAME_WIDTH + innerColumn[inner][x];
}

// True when the visiting order visits pixel a after pixel b: rings go outward and each ring
// is in row-major order, that is by pixel index (the centre, alone on ring 0, comes first). So
// the ring above the pixel index (below 2^17) orders the pixels as the visiting list does.
bool visitedAfter(int32_t a, int32_t b) {
    static_assert(FRAME_PIXELS <= (1 << 17));
    return (int32_t(ringOfPixel[a]) << 17 | a) > (int32_t(ringOfPixel[b]) << 17 | b);
}

// True when both inner rows of row y lie strictly nearer the centre, on its side.
bool innerRowsAreNearer(int32_t y) {
    for (const int32_t* rows : innerRow) {
        const int32_t r = rows[y];
        const bool nearer = y < CENTRE_Y ? (r > y && r <= CENTRE_Y) : (r < y && r >= CENTRE_Y);
        if (!nearer) return false;
    }
    return true;
}

// Lists the pixels of row y (outside the band) that the visiting order visits before one of
// their inner pixels; false when there are more than the list holds.
bool listFixups(int32_t y) {
    firstFixupOfRow[y] = fixupCount;
    for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
        Fixup fixup{y * FRAME_WIDTH + x, {}, {}};
        bool needed = false;
        for (int32_t inner = 0; inner < 2; ++inner) {
            fixup.inner[inner] = innerPixel(inner, x, y);
            fixup.readsOriginal[inner] = visitedAfter(fixup.inner[inner], fixup.self);
            needed = needed || fixup.readsOriginal[inner];
        }
        if (!needed) continue;
        if (fixupCount == MAX_FIXUPS) return false;
        fixups[fixupCount++] = fixup;
    }
    return true;
}

// Orders the band steps by level (see levelledSelf); false when the padded list does not fit.
bool levelBand() {
    const int32_t bandStart = bandTop * FRAME_WIDTH;
    bandPixelCount = (bandBottom - bandTop + 1) * FRAME_WIDTH;
    if (bandPixelCount > MAX_BAND_PIXELS) return false;
    // Per band pixel, the highest level that wrote it and that read it so far; -1 for none.
    std::vector<int32_t> writtenAt(static_cast<size_t>(bandPixelCount), -1), readAt(writtenAt);
    std::vector<int32_t> levelOfStep(static_cast<size_t>(bandStepCount));
    int32_t levels = 0;
    for (int32_t n = 0; n < bandStepCount; ++n) {
        const BandStep& step = bandSteps[n];
        const int32_t self = step.self - bandStart;
        const int32_t reads[] = {self, step.inner1 - bandStart, step.inner2 - bandStart};
        int32_t level = readAt[size_t(self)] + 1;
        for (const int32_t pixel : reads) level = std::max(level, writtenAt[size_t(pixel)] + 1);
        for (const int32_t pixel : reads) readAt[size_t(pixel)] = std::max(readAt[size_t(pixel)], level);
        writtenAt[size_t(self)] = level;
        levelOfStep[size_t(n)] = level;
        levels = std::max(levels, level + 1);
    }
    // A counting sort by level keeps the visiting order within a level; each level starts at a
    // whole batch.
    std::vector<int32_t> stepsOfLevel(static_cast<size_t>(levels), 0);
    for (const int32_t level : levelOfStep) ++stepsOfLevel[size_t(level)];
    std::vector<int32_t> next(static_cast<size_t>(levels));
    int32_t padded = 0;
    for (int32_t level = 0; level < levels; ++level) {
        next[size_t(level)] = padded;
        padded += (stepsOfLevel[size_t(level)] + LEVEL_BATCH - 1) / LEVEL_BATCH * LEVEL_BATCH;
    }
    if (padded > MAX_LEVELLED_STEPS) return false;
    for (int32_t n = 0; n < bandStepCount; ++n) {
        const int32_t at = next[size_t(levelOfStep[size_t(n)])]++;
        levelledSelf[at] = bandSteps[n].self - bandStart;
        levelledInner1[at] = bandSteps[n].inner1 - bandStart;
        levelledInner2[at] = bandSteps[n].inner2 - bandStart;
    }
    for (int32_t level = 0; level < levels; ++level)
        for (int32_t at = next[size_t(level)]; at % LEVEL_BATCH != 0; ++at) {
            levelledSelf[at] = levelledSelf[at - 1];
            levelledInner1[at] = levelledInner1[at - 1];
            levelledInner2[at] = levelledInner2[at - 1];
        }
    levelledStepCount = padded;
    return true;
}

// Checks that each AVX2 half-step's inner columns fit one 8-pixel load, finds the central band
// and lists the fixups. Any failed check leaves the pass in plain visiting order.
bool proveRowOrder() {
    for (int32_t inner = 0; inner < 2; ++inner)
        for (int32_t block = 0; block < BLOCKS_PER_ROW; ++block)
            for (int32_t half = 0; half < 2; ++half) {
                const int32_t first = block * BLOCK + half * 8;
                const int32_t start = innerColumn[inner][first];
                if (start < 0 || start + 8 > FRAME_WIDTH) return false;
                innerStart[inner][block][half] = start;
                for (int32_t lane = 0; lane < 8; ++lane) {
                    const int32_t offset = innerColumn[inner][first + lane] - start;
                    if (offset < 0 || offset > 7) return false;
                    innerShuffle[inner][block][half * 16 + 2 * lane] = uint8_t(2 * offset);
                    innerShuffle[inner][block][half * 16 + 2 * lane + 1] = uint8_t(2 * offset + 1);
                }
            }

    bandTop = CENTRE_Y;
    bandBottom = CENTRE_Y;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        if (y == CENTRE_Y || innerRowsAreNearer(y)) continue;
        bandTop = std::min(bandTop, y);
        bandBottom = std::max(bandBottom, y);
    }
    fixupCount = 0;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        const bool inBand = y >= bandTop && y <= bandBottom;
        if (inBand) firstFixupOfRow[y] = fixupCount;
        else if (!listFixups(y)) return false;
    }
    firstFixupOfRow[FRAME_HEIGHT] = fixupCount;
    bandStepCount = 0;
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) {
        const int32_t y = RadialSelf[i] / FRAME_WIDTH;
        if (y < bandTop || y > bandBottom) continue;
        // The band runs before the other rows, so it must read only band rows.
        for (const int32_t inner : {RadialInner1[i], RadialInner2[i]})
            if (inner / FRAME_WIDTH < bandTop || inner / FRAME_WIDTH > bandBottom) return false;
        bandSteps[bandStepCount++] = {RadialSelf[i], RadialInner1[i], RadialInner2[i]};
    }
    if (!levelBand()) levelledStepCount = 0;
    return true;
}

// Centre pixel a mixed with the two inner pixels b1 and b2 at strength k.
inline uint16_t triMix(int32_t k, uint16_t a, uint16_t b1, uint16_t b2) {
    return uint16_t(TriMixBlue[k][a & 0x1F][(b1 & 0x1F) + (b2 & 0x1F)] +
                    TriMixGreen[k][(a & 0x07E0) >> 5][((b1 & 0x07E0) + (b2 & 0x07E0)) >> 5] +
                    TriMixRed[k][a >> 11][(b1 >> 11) + (b2 >> 11)]);
}

// One visiting position of the plain pass.
inline void blurPosition(uint16_t* frame, int32_t k, int32_t i) {
    // Read in the frame's current state: inner pixels on smaller rings were already rewritten.
    frame[RadialSelf[i]] = triMix(k, frame[RadialSelf[i]], frame[RadialInner1[i]], frame[RadialInner2[i]]);
}

#if RENDER_HAVE_AVX2_KERNELS || RENDER_HAVE_WASM_SIMD_KERNELS

// The values from before the pass that the fixups need.
struct FixupOriginals {
    uint16_t self[MAX_FIXUPS];
    uint16_t inner[MAX_FIXUPS][2];
};

void keepFixupOriginals(const uint16_t* frame, FixupOriginals* originals) {
    for (int32_t n = 0; n < fixupCount; ++n) {
        originals->self[n] = frame[fixups[n].self];
        for (int32_t inner = 0; inner < 2; ++inner) originals->inner[n][inner] = frame[fixups[n].inner[inner]];
    }
}

// Redoes the fixup pixels of row y, just written, with the values the visiting order reads.
void applyFixups(uint16_t* frame, int32_t k, int32_t y, const FixupOriginals& originals) {
    for (int32_t n = firstFixupOfRow[y]; n < firstFixupOfRow[y + 1]; ++n) {
        const Fixup& fixup = fixups[n];
        uint16_t b[2];
        for (int32_t inner = 0; inner < 2; ++inner)
            b[inner] = fixup.readsOriginal[inner] ? originals.inner[n][inner] : frame[fixup.inner[inner]];
        frame[fixup.self] = triMix(k, originals.self[n], b[0], b[1]);
    }
}

// The band in visiting order, from its short list of steps.
void blurBandInVisitingOrder(uint16_t* frame, int32_t k) {
    for (int32_t n = 0; n < bandStepCount; ++n) {
        const BandStep& step = bandSteps[n];
        frame[step.self] = triMix(k, frame[step.self], frame[step.inner1], frame[step.inner2]);
    }
}

#endif

#if RENDER_HAVE_AVX2_KERNELS

// The sixteen inner pixels of one step from their row.
RENDER_AVX2 inline __m256i innerPixels(const uint16_t* row, int32_t inner, int32_t block) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + innerStart[inner][block][0]));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + innerStart[inner][block][1]));
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    return _mm256_shuffle_epi8(both, _mm256_load_si256(reinterpret_cast<const __m256i*>(innerShuffle[inner][block])));
}

// The three-input tables' formula for one channel, (q + (2q(63 - k) + r k) / 63) / 3, as one
// truncated division: (q(189 - 2k) + r k) / 189, since floor(floor(a / 63) / 3) = floor(a / 189)
// for a = 63q + 2q(63 - k) + r k >= 0. With q <= 63 and r <= 126, a <= 63 x 189 = 11907, and
// floor(a x 22193 / 2^22) = floor(a / 189) for every a up to that (checked for each one).
// `keep` is 189 - 2k in every lane, `weight` k.
RENDER_AVX2 inline __m256i triChannel(__m256i q, __m256i r, __m256i keep, __m256i weight) {
    const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(q, keep), _mm256_mullo_epi16(r, weight));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(a, Lanes16(22193)), 6);
}

RENDER_AVX2 void blurRowAvx2(uint16_t* frame, int32_t y, __m256i keep, __m256i weight) {
    uint16_t* row = frame + y * FRAME_WIDTH;
    const uint16_t* row1 = frame + innerRow[0][y] * FRAME_WIDTH;
    const uint16_t* row2 = frame + innerRow[1][y] * FRAME_WIDTH;
    for (int32_t block = 0; block < BLOCKS_PER_ROW; ++block) {
        const __m256i a = Load16Pixels(row + block * BLOCK);
        const __m256i b1 = innerPixels(row1, 0, block);
        const __m256i b2 = innerPixels(row2, 1, block);
        const __m256i blue = _mm256_add_epi16(BlueOf(b1), BlueOf(b2));
        const __m256i green = _mm256_add_epi16(GreenOf(b1), GreenOf(b2));
        const __m256i red = _mm256_add_epi16(RedOf(b1), RedOf(b2));
        Store16Pixels(row + block * BLOCK, JoinChannels(triChannel(BlueOf(a), blue, keep, weight),
                                                        triChannel(GreenOf(a), green, keep, weight),
                                                        triChannel(RedOf(a), red, keep, weight)));
    }
}

// The band pixels at eight band indices, one per 32-bit lane.
RENDER_AVX2 inline __m256i levelledPixels(const uint32_t* widenedBand, const int32_t* indices) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(widenedBand), index, 4);
}

// The band, level by level, eight steps at a time. The 16-bit arithmetic leaves the zero upper
// half of each 32-bit lane zero (every formula maps 0 to 0). The widened copy of the band is
// this call's own, on the stack.
RENDER_AVX2 void blurBandLevelledAvx2(uint16_t* frame, int32_t k) {
    alignas(32) uint32_t widenedBand[MAX_BAND_PIXELS];
    uint16_t* band = frame + bandTop * FRAME_WIDTH;
    for (int32_t i = 0; i < bandPixelCount; i += 16) {
        const __m256i pixels = Load16Pixels(band + i);
        _mm256_store_si256(reinterpret_cast<__m256i*>(widenedBand + i), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(pixels)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(widenedBand + i + 8), _mm256_cvtepu16_epi32(_mm256_extracti128_si256(pixels, 1)));
    }
    const __m256i keep = Lanes16(189 - 2 * k);
    const __m256i weight = Lanes16(k);
    for (int32_t n = 0; n < levelledStepCount; n += LEVEL_BATCH) {
        const __m256i a = levelledPixels(widenedBand, levelledSelf + n);
        const __m256i b1 = levelledPixels(widenedBand, levelledInner1 + n);
        const __m256i b2 = levelledPixels(widenedBand, levelledInner2 + n);
        const __m256i blue = _mm256_add_epi16(BlueOf(b1), BlueOf(b2));
        const __m256i green = _mm256_add_epi16(GreenOf(b1), GreenOf(b2));
        const __m256i red = _mm256_add_epi16(RedOf(b1), RedOf(b2));
        const __m256i result = JoinChannels(triChannel(BlueOf(a), blue, keep, weight),
                                            triChannel(GreenOf(a), green, keep, weight),
                                            triChannel(RedOf(a), red, keep, weight));
        // Each result goes from the register straight to its pixel.
        const int32_t* self = levelledSelf + n;
        const __m128i low = _mm256_castsi256_si128(result), high = _mm256_extracti128_si256(result, 1);
        widenedBand[self[0]] = uint32_t(_mm_cvtsi128_si32(low));
        widenedBand[self[1]] = uint32_t(_mm_extract_epi32(low, 1));
        widenedBand[self[2]] = uint32_t(_mm_extract_epi32(low, 2));
        widenedBand[self[3]] = uint32_t(_mm_extract_epi32(low, 3));
        widenedBand[self[4]] = uint32_t(_mm_cvtsi128_si32(high));
        widenedBand[self[5]] = uint32_t(_mm_extract_epi32(high, 1));
        widenedBand[self[6]] = uint32_t(_mm_extract_epi32(high, 2));
        widenedBand[self[7]] = uint32_t(_mm_extract_epi32(high, 3));
    }
    for (int32_t i = 0; i < bandPixelCount; i += 16) {
        const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(widenedBand + i));
        const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(widenedBand + i + 8));
        Store16Pixels(band + i, _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8));
    }
    _mm256_zeroupper();
}


#endif

// The plain pass: every position in visiting order.
void blurInVisitingOrder(uint16_t* frame, int32_t k) {
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) blurPosition(frame, k, i);
}

#if RENDER_HAVE_AVX2_KERNELS || RENDER_HAVE_WASM_SIMD_KERNELS
// By rows around the band when the start-up proof holds, in visiting order otherwise: the band
// by blurBand(), then the other rows from the band outward on both sides by blurRow(y), each
// followed by its fixups.
template <typename BlurBand, typename BlurRow>
void blurByRows(uint16_t* frame, int32_t k, BlurBand blurBand, BlurRow blurRow) {
    if (!rowOrderProven) {
        blurInVisitingOrder(frame, k);
        return;
    }
    FixupOriginals originals;
    keepFixupOriginals(frame, &originals);
    blurBand();
    for (int32_t y = bandTop - 1; y >= 0; --y) {
        blurRow(y);
        applyFixups(frame, k, y, originals);
    }
    for (int32_t y = bandBottom + 1; y < FRAME_HEIGHT; ++y) {
        blurRow(y);
        applyFixups(frame, k, y, originals);
    }
}
#endif

#if RENDER_HAVE_AVX2_KERNELS
void blurAvx2(uint16_t* frame, int32_t k) {
    blurByRows(
        frame, k,
        [&] {
            if (levelledStepCount > 0) blurBandLevelledAvx2(frame, k);
            else blurBandInVisitingOrder(frame, k);
        },
        [&](int32_t y) RENDER_AVX2 {
            blurRowAvx2(frame, y, Lanes16(189 - 2 * k), Lanes16(k));
            _mm256_zeroupper();
        });
}
#endif

#if RENDER_HAVE_WASM_SIMD_KERNELS
// The rows outside the band as blurRowAvx2 does them, with 128-bit vectors: each half of an
// AVX2 step's sixteen pixels is one step of eight here, with the same inner-column starts and
// byte shuffles.
//
// triChannel's division by 189 for eight lanes; a <= 11907 as shown there.
inline v128_t triChannel8(v128_t q, v128_t r, v128_t keep, v128_t weight) {
    const v128_t a = wasm_i16x8_add(wasm_i16x8_mul(q, keep), wasm_i16x8_mul(r, weight));
    return wasm_u16x8_shr(MulHigh8(a, Lanes16x8(22193)), 6);
}

inline v128_t innerPixels8(const uint16_t* row, int32_t inner, int32_t block, int32_t half) {
    return wasm_i8x16_swizzle(wasm_v128_load(row + innerStart[inner][block][half]),
                              wasm_v128_load(innerShuffle[inner][block] + 16 * half));
}

void blurRowWasm(uint16_t* frame, int32_t y, v128_t keep, v128_t weight) {
    uint16_t* row = frame + y * FRAME_WIDTH;
    const uint16_t* row1 = frame + innerRow[0][y] * FRAME_WIDTH;
    const uint16_t* row2 = frame + innerRow[1][y] * FRAME_WIDTH;
    for (int32_t block = 0; block < BLOCKS_PER_ROW; ++block)
        for (int32_t half = 0; half < 2; ++half) {
            uint16_t* at = row + block * BLOCK + 8 * half;
            const v128_t a = Load8Pixels(at);
            const v128_t b1 = innerPixels8(row1, 0, block, half);
            const v128_t b2 = innerPixels8(row2, 1, block, half);
            const v128_t blue = wasm_i16x8_add(BlueOf8(b1), BlueOf8(b2));
            const v128_t green = wasm_i16x8_add(GreenOf8(b1), GreenOf8(b2));
            const v128_t red = wasm_i16x8_add(RedOf8(b1), RedOf8(b2));
            Store8Pixels(at, JoinChannels8(triChannel8(BlueOf8(a), blue, keep, weight),
                                           triChannel8(GreenOf8(a), green, keep, weight),
                                           triChannel8(RedOf8(a), red, keep, weight)));
        }
}

// The band in visiting order (WebAssembly has no gather for the levelled order), the other rows
// eight pixels per step.
void blurWasm(uint16_t* frame, int32_t k) {
    blurByRows(
        frame, k, [&] { blurBandInVisitingOrder(frame, k); },
        [&](int32_t y) { blurRowWasm(frame, y, Lanes16x8(189 - 2 * k), Lanes16x8(k)); });
}
#endif

}  // namespace

void initRadialKernels(RenderKernels* kernels, uint32_t cpuFlags) {
    kernels->radialBlur = blurInVisitingOrder;
#if RENDER_HAVE_AVX2_KERNELS
    if (cpuFlags & RENDER_CPU_AVX2) kernels->radialBlur = blurAvx2;
#endif
#if RENDER_HAVE_WASM_SIMD_KERNELS
    if (cpuFlags & RENDER_CPU_WASM_SIMD128) kernels->radialBlur = blurWasm;
#endif
    (void)cpuFlags;
}

void BuildRadialTables() {
    // The visiting list: the centre, then every pixel by ring, row-major within a ring (the
    // centre is ring 0 and so appears twice). Counting the pixels of each ring gives the
    // position where the ring begins.
    findRings();
    splitInnerPixels();
    int32_t nextPosition[OUTERMOST_RING + 1] = {};
    for (const uint8_t ring : ringOfPixel) ++nextPosition[ring];
    int32_t position = 1;
    for (int32_t& ring : nextPosition) {
        const int32_t pixels = ring;
        ring = position;
        position += pixels;
    }

    const auto visit = [](int32_t position, int32_t x, int32_t y) {
        RadialSelf[position] = y * FRAME_WIDTH + x;
        RadialInner1[position] = innerPixel(0, x, y);
        RadialInner2[position] = innerPixel(1, x, y);
    };
    visit(0, CENTRE_X, CENTRE_Y);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) visit(nextPosition[ringOfPixel[y * FRAME_WIDTH + x]]++, x, y);
    rowOrderProven = proveRowOrder();
}

int32_t RadialStrength(int32_t amount) {
    // 64-bit so that the magnitude of the most negative amount and the product stay exact.
    const int64_t magnitude = amount < 0 ? -int64_t(amount) : int64_t(amount);
    const int64_t degrees = magnitude * 90 / 63;  // 63 means 90 degrees
    const int32_t strength = int32_t(63 * portableSin(double(degrees) * RADIANS_PER_DEGREE));
    // Amounts of 128 and more give a negative sine; the tables only have planes 0-63.
    return std::clamp(strength, 0, 63);
}

bool RadialBlurRunsByRows() {
    return rowOrderProven && levelledStepCount > 0;
}

void ApplyRadialBlur(const RenderKernels& kernels, uint16_t* frame, int32_t amount) {
    kernels.radialBlur(frame, RadialStrength(amount));
}
