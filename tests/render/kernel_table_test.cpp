// Every entry of the kernel table of each feature set this machine has (AVX2 natively, the
// 128-bit SIMD set in WebAssembly) against the plain table's entry, on random inputs and on the
// edges each kernel has (counts around its block size, black and non-black mixes, every opacity
// or strength, extreme tables, the first and last rows). A new entry in RenderKernels needs one
// case in KERNEL_CASES; the static_assert below fails until it has one. A new feature bit needs
// a line in FEATURE_SETS; a test fails while this machine reports one that is not listed. Sets
// the machine lacks, and entries a set leaves plain, are reported as skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/render/render_test_util.h"

namespace {

using AnyKernel = void (*)();
using Pixels = std::vector<uint16_t>;

// Counts around the vector kernels' blocks of 8 and 16, and a whole frame row.
constexpr int32_t COUNTS[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 319, 320};

constexpr uint16_t EXTREMES[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0001, 0x8410};

// How many of a picture's pixels are black, the key colour.
enum Keying { NO_BLACK, SOME_BLACK, MOSTLY_BLACK, ALL_BLACK, BLACK_BLOCKS, KEYINGS };

uint16_t anyPixel(std::mt19937& random) {
    return pick(random, 0, 5) == 0 ? EXTREMES[pick(random, 0, int32_t(std::size(EXTREMES)) - 1)]
                                   : uint16_t(pick(random, 1, 0xFFFF));
}

Pixels keyedPixels(std::mt19937& random, size_t count, Keying keying) {
    Pixels pixels(count);
    for (size_t i = 0; i < count; ++i) {
        bool black = false;
        switch (keying) {
            case NO_BLACK: black = false; break;
            case SOME_BLACK: black = pick(random, 0, 3) == 0; break;
            case MOSTLY_BLACK: black = pick(random, 0, 7) != 0; break;
            case ALL_BLACK: black = true; break;
            default: black = (i / 16) % 2 == 0; break;  // whole blocks of sixteen
        }
        pixels[i] = black ? 0 : anyPixel(random);
    }
    return pixels;
}

Pixels randomPixels(std::mt19937& random, size_t count) { return keyedPixels(random, count, SOME_BLACK); }

// ---- Blitter entries ------------------------------------------------------------------------

void checkKeyedRow(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(1);
    for (int32_t count : COUNTS)
        for (int32_t keying = 0; keying < KEYINGS; ++keying) {
            const Pixels from = keyedPixels(random, size_t(count), Keying(keying));
            const Pixels start = randomPixels(random, size_t(count));
            for (int32_t opacity = 1; opacity <= 63; ++opacity) {
                Pixels expected = start, actual = start;
                plain.keyedRow(expected.data(), from.data(), count, opacity);
                fast.keyedRow(actual.data(), from.data(), count, opacity);
                ASSERT_EQ(actual, expected) << "count " << count << ", keying " << keying << ", opacity " << opacity;
            }
        }
}

void checkGatherSamples(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(2);
    for (int32_t width : {1, 2, 17, 320, 700})
        for (int32_t count : COUNTS)
            for (bool pixelBeforeReadable : {false, true}) {
                // Two rows, sized exactly: the first row's line has nothing before it, the
                // second's ends the picture.
                const Pixels picture = randomPixels(random, size_t(width) * 2);
                const uint16_t* line = picture.data() + (pixelBeforeReadable ? width : 0);
                std::vector<int32_t> sourceColumn(static_cast<size_t>(count));
                for (int32_t& column : sourceColumn) {
                    const int32_t edge = pick(random, 0, 5);
                    column = edge == 0 ? 0 : edge == 1 ? width - 1 : pick(random, 0, width - 1);
                }
                Pixels expected(size_t(count), 0xDEAD), actual = expected;
                plain.gatherSamples(line, sourceColumn.data(), count, expected.data(), pixelBeforeReadable);
                fast.gatherSamples(line, sourceColumn.data(), count, actual.data(), pixelBeforeReadable);
                ASSERT_EQ(actual, expected) << "width " << width << ", count " << count << ", pixel before "
                                            << pixelBeforeReadable;
            }
}

void checkSumColumns(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(3);
    // Up to 1040 rows of white: the largest sums a packed field holds.
    for (int32_t rows : {1, 2, 3, 16, 65, 1040})
        for (int32_t count : COUNTS)
            for (bool white : {false, true}) {
                const int32_t stride = count + pick(random, 0, 5);
                const size_t size = size_t(stride) * size_t(rows - 1) + size_t(count);
                const Pixels pixels = white ? Pixels(size, 0xFFFF) : keyedPixels(random, size, Keying(pick(random, 0, KEYINGS - 1)));
                std::vector<uint64_t> expected(size_t(count), 0x5A5A5A5A5A5A5A5Aull), actual = expected;
                plain.sumColumns(pixels.data(), stride, rows, count, expected.data());
                fast.sumColumns(pixels.data(), stride, rows, count, actual.data());
                ASSERT_EQ(actual, expected) << rows << " rows of " << count << " columns, white " << white;
            }
}

// Column sums and footprints as the reduce method forms them for one destination row; every
// footprint has at most 1040 pixels.
template <FootprintSums mode>
void checkFootprintAverages(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(40 + mode);
    std::vector<uint64_t> reciprocals(1041);
    for (size_t n = 1; n < reciprocals.size(); ++n) reciprocals[n] = (uint64_t(1) << 32) / n + 1;
    for (int32_t count : COUNTS) {
        if (count == 0) continue;  // a row has at least one column
        for (bool largest : {false, true}) {
            // Footprint widths and rows: the narrow mode's are one or two columns wide; the
            // largest footprints hold 1040 (narrow) or 1024 pixels of white.
            const int32_t maxWidth = mode == FOOTPRINT_NARROW ? 2 : largest ? 32 : pick(random, 1, 40);
            const int32_t rows = mode == FOOTPRINT_NARROW ? (largest ? 520 : pick(random, 1, 520))
                                                          : (largest ? 32 : pick(random, 1, 1040 / maxWidth));
            std::vector<int32_t> first(static_cast<size_t>(count)), last(first);
            int32_t span = 0;
            if (mode == FOOTPRINT_ADJOINING) {
                for (int32_t i = 0; i < count; ++i) {
                    first[size_t(i)] = span;
                    span += largest ? maxWidth : pick(random, 1, maxWidth);
                    last[size_t(i)] = span - 1;
                }
            } else {
                span = maxWidth + pick(random, 0, 2 * count);
                for (int32_t i = 0; i < count; ++i) {
                    const int32_t width = largest ? maxWidth : pick(random, 1, maxWidth);
                    first[size_t(i)] = pick(random, 0, span - width);
                    last[size_t(i)] = first[size_t(i)] + width - 1;
                }
            }
            // Pixels with a black stretch wide enough for whole black footprints.
            Pixels strip = largest ? Pixels(size_t(rows) * size_t(span), 0xFFFF)
                                   : keyedPixels(random, size_t(rows) * size_t(span), Keying(pick(random, 0, KEYINGS - 1)));
            if (!largest)
                for (int32_t y = 0; y < rows; ++y)
                    for (int32_t x = span / 3; x < span / 2; ++x) strip[size_t(y) * size_t(span) + size_t(x)] = 0;

            std::vector<uint64_t> totals(size_t(span) + 1, 0);
            plainKernels().sumColumns(strip.data(), span, rows, span, totals.data() + 1);
            std::vector<int32_t> ends(static_cast<size_t>(count)), starts(ends);
            for (size_t i = 0; i < size_t(count); ++i) {
                if (mode == FOOTPRINT_NARROW) {
                    ends[i] = first[i] + 1;
                    starts[i] = last[i] > first[i] ? ends[i] + 1 : 0;
                } else {
                    ends[i] = last[i] + 1;
                    starts[i] = first[i];
                }
            }
            if (mode != FOOTPRINT_NARROW)
                for (size_t c = 1; c < totals.size(); ++c) totals[c] += totals[c - 1];

            const Pixels start = randomPixels(random, size_t(count));
            for (int32_t opacity = 1; opacity <= 63; ++opacity) {
                Pixels expected = start, actual = start;
                plain.footprintAverages[mode](expected.data(), totals.data(), ends.data(), starts.data(), count, opacity,
                                              reciprocals.data());
                fast.footprintAverages[mode](actual.data(), totals.data(), ends.data(), starts.data(), count, opacity,
                                             reciprocals.data());
                ASSERT_EQ(actual, expected) << count << " footprints of up to " << maxWidth << " x " << rows
                                            << ", opacity " << opacity;
            }
        }
    }
}

// ---- Displacement entries -------------------------------------------------------------------

constexpr int32_t INT_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT_HIGHEST = std::numeric_limits<int32_t>::max();

// Tables of random entries within +-reach columns and +-reachRows rows; extremes of 32 bits
// at random entries and at the first and last when `extremes` is set.
void fillTables(std::mt19937& random, int32_t reach, int32_t reachRows, bool extremes, std::vector<int32_t>* x,
                std::vector<int32_t>* y) {
    x->resize(DISPLACEMENT_TABLE_SIZE);
    y->resize(DISPLACEMENT_TABLE_SIZE);
    for (int32_t h = 0; h < DISPLACEMENT_TABLE_SIZE; ++h) {
        (*x)[size_t(h)] = pick(random, -reach, reach);
        (*y)[size_t(h)] = pick(random, -reachRows, reachRows) * FRAME_WIDTH;
    }
    if (!extremes) return;
    const int32_t values[] = {INT_LOWEST, INT_HIGHEST, INT_LOWEST + 1, INT_HIGHEST - 1};
    for (int32_t n = 0; n < 40; ++n) {
        (*x)[size_t(pick(random, 0, DISPLACEMENT_TABLE_SIZE - 1))] = values[pick(random, 0, 3)];
        (*y)[size_t(pick(random, 0, DISPLACEMENT_TABLE_SIZE - 1))] = values[pick(random, 0, 3)];
    }
    x->front() = values[pick(random, 0, 3)];
    y->back() = values[pick(random, 0, 3)];
}

void checkDisplacementTableRange(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(5);
    std::vector<int32_t> x, y;
    // Entries where a single extreme stands out: the ends of the tables and of blocks of eight.
    constexpr int32_t OUTLIERS[] = {0, 1, 7, 8, 1023, DISPLACEMENT_TABLE_SIZE - 8, DISPLACEMENT_TABLE_SIZE - 2,
                                    DISPLACEMENT_TABLE_SIZE - 1};
    constexpr int32_t OUTLIER_ROUNDS = 4 * int32_t(std::size(OUTLIERS));
    for (int32_t round = 0; round < 60 + OUTLIER_ROUNDS; ++round) {
        if (round < 2) {
            // Every entry alike: the range is that one value.
            x.assign(DISPLACEMENT_TABLE_SIZE, round == 0 ? INT_LOWEST : INT_HIGHEST);
            y.assign(DISPLACEMENT_TABLE_SIZE, round == 0 ? INT_HIGHEST : INT_LOWEST);
        } else if (round < 2 + OUTLIER_ROUNDS) {
            // One of the four extremes at one entry, all others well inside.
            fillTables(random, 100, 100, false, &x, &y);
            const int32_t at = OUTLIERS[(round - 2) / 4];
            const int32_t which = (round - 2) % 4;
            std::vector<int32_t>& table = which < 2 ? x : y;
            table[size_t(at)] = which % 2 == 0 ? -1000 * FRAME_WIDTH : 1000 * FRAME_WIDTH;
        } else {
            fillTables(random, pick(random, 0, 400), pick(random, 0, 300), round % 3 == 0, &x, &y);
        }
        const TableRange expected = plain.displacementTableRange(x.data(), y.data());
        const TableRange actual = fast.displacementTableRange(x.data(), y.data());
        ASSERT_EQ(actual.leftmost, expected.leftmost) << "round " << round;
        ASSERT_EQ(actual.rightmost, expected.rightmost) << "round " << round;
        ASSERT_EQ(actual.highest, expected.highest) << "round " << round;
        ASSERT_EQ(actual.lowest, expected.lowest) << "round " << round;
    }
}

// Spans of a row: empty, around the blocks of eight, the whole row and its ends.
constexpr int32_t SPANS[][2] = {{0, -1}, {5, 4}, {0, 0}, {0, 6}, {0, 7}, {0, 8}, {3, 19}, {1, 318}, {0, 319}, {319, 319}};
constexpr int32_t SPAN_ROWS[] = {0, 1, FRAME_HEIGHT / 2, FRAME_HEIGHT - 2, FRAME_HEIGHT - 1};

void checkDisplaceInteriorSpan(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(6);
    const Frame source = noiseFrame(61);
    std::vector<int32_t> offset(DISPLACEMENT_TABLE_SIZE);
    for (int32_t y : SPAN_ROWS)
        for (const auto& span : SPANS)
            for (int32_t round = 0; round < 4; ++round) {
                const int32_t x0 = span[0], x1 = span[1];
                // Offsets that keep every pixel of the span inside the frame, up to its edges.
                const int32_t lowest = -(y * FRAME_WIDTH + x0);
                const int32_t highest = FRAME_PIXELS - 1 - (y * FRAME_WIDTH + std::max(x0, x1));
                for (int32_t& o : offset) o = round == 0 ? (pick(random, 0, 1) ? lowest : highest) : pick(random, lowest, highest);
                std::vector<uint16_t> heights(size_t(std::max(x1 - x0 + 1, 0)));
                for (uint16_t& h : heights) h = uint16_t(pick(random, 0, DISPLACEMENT_TABLE_SIZE - 1));
                Frame expected = flatFrame(1), actual = flatFrame(1);
                plain.displaceInteriorSpan(source.data(), expected.data(), heights.data(), offset.data(), y, x0, x1);
                fast.displaceInteriorSpan(source.data(), actual.data(), heights.data(), offset.data(), y, x0, x1);
                ASSERT_EQ(actual, expected) << "row " << y << ", columns " << x0 << ".." << x1 << ", round " << round;
            }
}

void checkDisplaceClampedSpan(const RenderKernels& plain, const RenderKernels& fast) {
    std::mt19937 random(7);
    const Frame source = noiseFrame(71);
    std::vector<int32_t> x, y;
    // Small moves, moves past every edge, and extremes of 32 bits.
    const int32_t reaches[][2] = {{3, 2}, {400, 300}, {FRAME_WIDTH, FRAME_HEIGHT}, {5, 0}, {0, 5}};
    for (int32_t row : SPAN_ROWS)
        for (const auto& span : SPANS)
            for (int32_t round = 0; round < 6; ++round) {
                const auto& reach = reaches[size_t(round) % std::size(reaches)];
                fillTables(random, reach[0], reach[1], round == 5, &x, &y);
                std::vector<uint16_t> heights(size_t(std::max(span[1] - span[0] + 1, 0)));
                for (uint16_t& h : heights) h = uint16_t(pick(random, 0, DISPLACEMENT_TABLE_SIZE - 1));
                Frame expected = flatFrame(1), actual = flatFrame(1);
                plain.displaceClampedSpan(source.data(), expected.data(), heights.data(), x.data(), y.data(), row, span[0],
                                          span[1]);
                fast.displaceClampedSpan(source.data(), actual.data(), heights.data(), x.data(), y.data(), row, span[0],
                                         span[1]);
                ASSERT_EQ(actual, expected) << "row " << row << ", columns " << span[0] << ".." << span[1] << ", round "
                                            << round;
            }
}

// ---- Whole-frame entries ----------------------------------------------------------------------

// Noise, flat extremes, the channel maxima side by side, and sparse bright dots on black.
std::vector<Frame> wholeFrames() {
    std::vector<Frame> frames = {noiseFrame(81), flatFrame(0), flatFrame(0xFFFF)};
    Frame channels(FRAME_PIXELS), dots = flatFrame(0);
    std::mt19937 random(82);
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        channels[size_t(i)] = EXTREMES[size_t(i / 3 + i / FRAME_WIDTH) % std::size(EXTREMES)];
        if (random() % 50 == 0) dots[size_t(i)] = uint16_t(random() | 0x8410);
    }
    frames.push_back(channels);
    frames.push_back(dots);
    return frames;
}

void checkBumpLightInterior(const RenderKernels& plain, const RenderKernels& fast) {
    buildTablesOnce();
    const std::vector<Frame> frames = wholeFrames();
    // Blue, green and red light: at one point (effect phase 0's, then others, some far off the
    // frame), and apart, up to and past the reach that a kernel of 16-bit lanes handles itself.
    const LightPosition lights[][3] = {
        {{160, 240}, {160, 240}, {160, 240}}, {{0, 0}, {0, 0}, {0, 0}},         {{319, 1}, {319, 1}, {319, 1}},
        {{-300, 900}, {-300, 900}, {-300, 900}}, {{160, 240}, {170, 239}, {180, 236}}, {{10, 20}, {300, 200}, {160, 120}},
        {{8192, -8192}, {-8192, 8192}, {200, 100}}, {{8193, 0}, {100, -8193}, {-40000, 70000}},
        {{65636, 120}, {65636, 120}, {65636, 120}}, {{-65436, -65416}, {-65436, -65416}, {-65436, -65416}},
    };
    for (int32_t s = 0; s <= 63; ++s)
        for (size_t l = 0; l < std::size(lights); ++l) {
            if (s % 7 != 0 && l != size_t(s) % std::size(lights)) continue;  // every strength, every light at some
            const Frame& source = frames[size_t(s) % frames.size()];
            Frame expected = flatFrame(0x1234), actual = expected;
            plain.bumpLightInterior(source.data(), expected.data(), s, lights[l][0], lights[l][1], lights[l][2]);
            fast.bumpLightInterior(source.data(), actual.data(), s, lights[l][0], lights[l][1], lights[l][2]);
            ASSERT_EQ(actual, expected) << "strength " << s << ", lights " << l;
        }
}

void checkRadialBlur(const RenderKernels& plain, const RenderKernels& fast) {
    buildTablesOnce();
    const std::vector<Frame> frames = wholeFrames();
    for (int32_t k = 0; k <= 63; ++k) {
        Frame expected = frames[size_t(k) % frames.size()], actual = expected;
        plain.radialBlur(expected.data(), k);
        fast.radialBlur(actual.data(), k);
        ASSERT_EQ(actual, expected) << "strength " << k;
    }
}

// ---- The walk ---------------------------------------------------------------------------------

struct KernelCase {
    const char* name;
    size_t offset;  // where the entry sits in RenderKernels
    void (*check)(const RenderKernels& plain, const RenderKernels& fast);
};

constexpr size_t footprintEntry(FootprintSums mode) {
    return offsetof(RenderKernels, footprintAverages) + size_t(mode) * sizeof(AnyKernel);
}

constexpr KernelCase KERNEL_CASES[] = {
    {"keyedRow", offsetof(RenderKernels, keyedRow), checkKeyedRow},
    {"gatherSamples", offsetof(RenderKernels, gatherSamples), checkGatherSamples},
    {"sumColumns", offsetof(RenderKernels, sumColumns), checkSumColumns},
    {"footprintAveragesNarrow", footprintEntry(FOOTPRINT_NARROW), checkFootprintAverages<FOOTPRINT_NARROW>},
    {"footprintAveragesAdjoining", footprintEntry(FOOTPRINT_ADJOINING), checkFootprintAverages<FOOTPRINT_ADJOINING>},
    {"footprintAveragesGeneral", footprintEntry(FOOTPRINT_GENERAL), checkFootprintAverages<FOOTPRINT_GENERAL>},
    {"displacementTableRange", offsetof(RenderKernels, displacementTableRange), checkDisplacementTableRange},
    {"displaceInteriorSpan", offsetof(RenderKernels, displaceInteriorSpan), checkDisplaceInteriorSpan},
    {"displaceClampedSpan", offsetof(RenderKernels, displaceClampedSpan), checkDisplaceClampedSpan},
    {"bumpLightInterior", offsetof(RenderKernels, bumpLightInterior), checkBumpLightInterior},
    {"radialBlur", offsetof(RenderKernels, radialBlur), checkRadialBlur},
};
static_assert(sizeof(RenderKernels) == std::size(KERNEL_CASES) * sizeof(AnyKernel),
              "every entry of RenderKernels needs a case in KERNEL_CASES");

// The entry at `offset` of a table, as an untyped pointer for comparing.
AnyKernel entryAt(const RenderKernels& kernels, size_t offset) {
    AnyKernel entry;
    std::memcpy(&entry, reinterpret_cast<const char*>(&kernels) + offset, sizeof entry);
    return entry;
}

TEST(KernelTable, EveryEntryIsFilledAndHasOneCase) {
    std::set<size_t> offsets;
    for (const KernelCase& c : KERNEL_CASES) {
        EXPECT_TRUE(offsets.insert(c.offset).second) << c.name << " shares its entry with another case";
        EXPECT_EQ(c.offset % sizeof(AnyKernel), 0u) << c.name;
        EXPECT_NE(entryAt(plainKernels(), c.offset), nullptr) << c.name << " of the plain table";
        EXPECT_NE(entryAt(nativeKernels(), c.offset), nullptr) << c.name << " of this machine's table";
    }
    EXPECT_EQ(offsets.size() * sizeof(AnyKernel), sizeof(RenderKernels));
}

TEST(KernelTable, FeaturesTheProcessorLacksAreIgnored) {
    RenderKernels everything{};
    renderKernelsInit(&everything, ~0u);
    for (const KernelCase& c : KERNEL_CASES)
        EXPECT_EQ(entryAt(everything, c.offset), entryAt(nativeKernels(), c.offset)) << c.name;
}

// The instruction sets with kernels of their own, by feature bit.
struct FeatureSet {
    const char* name;
    uint32_t flag;
};

constexpr FeatureSet FEATURE_SETS[] = {
    {"Avx2", RENDER_CPU_AVX2},
    {"WasmSimd128", RENDER_CPU_WASM_SIMD128},
};

TEST(KernelTable, EveryFeatureOfThisMachineHasASetToCheck) {
    uint32_t listed = 0;
    for (const FeatureSet& set : FEATURE_SETS) listed |= set.flag;
    EXPECT_EQ(renderCpuFlags() & ~listed, 0u) << "a feature bit without a line in FEATURE_SETS goes unchecked";
}

void PrintTo(const FeatureSet& set, std::ostream* out) { *out << set.name; }
void PrintTo(const KernelCase& c, std::ostream* out) { *out << c.name; }

using SetAndCase = std::tuple<FeatureSet, KernelCase>;

class EveryKernel : public ::testing::TestWithParam<SetAndCase> {};

TEST_P(EveryKernel, MatchesThePlainKernel) {
    const FeatureSet& set = std::get<0>(GetParam());
    const KernelCase& c = std::get<1>(GetParam());
    if ((renderCpuFlags() & set.flag) == 0) GTEST_SKIP() << "this machine has no " << set.name;
    // The plain kernels mix through the blend tables; without them every mix would read zeros.
    buildTablesOnce();
    RenderKernels fast{};
    renderKernelsInit(&fast, set.flag);
    c.check(plainKernels(), fast);
    if (entryAt(fast, c.offset) == entryAt(plainKernels(), c.offset))
        GTEST_SKIP() << set.name << " has no " << c.name << " of its own; the plain kernel was compared with itself";
}

INSTANTIATE_TEST_SUITE_P(KernelTable, EveryKernel,
                         ::testing::Combine(::testing::ValuesIn(FEATURE_SETS), ::testing::ValuesIn(KERNEL_CASES)),
                         [](const ::testing::TestParamInfo<SetAndCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
