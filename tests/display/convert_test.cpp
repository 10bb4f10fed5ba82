// The row converters against two oracles: SDL's own pixel conversion for random rows of every
// length class, and hand-worked bytes for a few colours.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/convert.h"

namespace {

struct Layout {
    const char* name;
    RowConverter converter;
    uint32_t sdlFormat;
    int bytesPerPixel;
};

// SDL names packed formats by their bit order in a native-endian word, and byte-array formats
// (RGB24, BGR24) by their byte order in memory.
const Layout layouts[] = {
    {"rgb32", convertRowRgb32, SDL_PIXELFORMAT_RGB888, 4},
    {"bgr32", convertRowBgr32, SDL_PIXELFORMAT_BGR888, 4},
    {"rgb24", convertRowRgb24, SDL_PIXELFORMAT_BGR24, 3},
    {"bgr24", convertRowBgr24, SDL_PIXELFORMAT_RGB24, 3},
    {"rgb565", convertRowRgb565, SDL_PIXELFORMAT_RGB565, 2},
    {"bgr565", convertRowBgr565, SDL_PIXELFORMAT_BGR565, 2},
    {"rgb555", convertRowRgb555, SDL_PIXELFORMAT_RGB555, 2},
    {"bgr555", convertRowBgr555, SDL_PIXELFORMAT_BGR555, 2},
};

constexpr uint8_t GUARD = 0xA5;
constexpr int GUARD_BYTES = 16;

// Converts `source` with the converter into a buffer `offset` bytes past an aligned start (so
// the block paths also see misaligned destinations) and checks that no byte around the row
// was touched. Returns the row's bytes.
std::vector<uint8_t> convertGuarded(const Layout& layout, const std::vector<uint32_t>& source, int offset) {
    const size_t rowBytes = source.size() * static_cast<size_t>(layout.bytesPerPixel);
    std::vector<uint8_t> buffer(GUARD_BYTES + static_cast<size_t>(offset) + rowBytes + GUARD_BYTES, GUARD);
    uint8_t* row = buffer.data() + GUARD_BYTES + offset;
    layout.converter(source.data(), row, static_cast<int32_t>(source.size()));
    for (size_t i = 0; i < buffer.size(); ++i) {
        const bool inRow = buffer.data() + i >= row && buffer.data() + i < row + rowBytes;
        if (!inRow) {
            EXPECT_EQ(buffer[i], GUARD) << layout.name << ": byte " << i << " outside the row was written";
        }
    }
    return std::vector<uint8_t>(row, row + rowBytes);
}

std::vector<uint8_t> convertWithSdl(const Layout& layout, const std::vector<uint32_t>& source) {
    const int count = static_cast<int>(source.size());
    std::vector<uint8_t> out(source.size() * static_cast<size_t>(layout.bytesPerPixel));
    EXPECT_EQ(SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_ARGB8888, source.data(), count * 4, layout.sdlFormat,
                                out.data(), count * layout.bytesPerPixel),
              0)
        << SDL_GetError();
    return out;
}

// Any 0x00RRGGBB value, not only those made from 5-6-5 frames: the converters must agree with
// SDL on the bits they drop too.
TEST(RowConverters, MatchSdlConversionForRandomRowsOfEveryLength) {
    std::mt19937 random(20240611);
    std::vector<int> counts = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 639, 640, 641};
    for (int i = 0; i < 40; ++i) counts.push_back(1 + 2 * static_cast<int>(random() % 200));  // odd lengths
    for (const Layout& layout : layouts) {
        for (int count : counts) {
            std::vector<uint32_t> source(static_cast<size_t>(count));
            for (uint32_t& pixel : source) pixel = random() & 0x00FFFFFFu;
            const int offset = count % 4;
            ASSERT_EQ(convertGuarded(layout, source, offset), convertWithSdl(layout, source))
                << layout.name << ", " << count << " pixels, destination offset " << offset;
        }
    }
}

TEST(RowConverters, EmptyRowWritesNothing) {
    for (const Layout& layout : layouts) convertGuarded(layout, {}, 0);
}

// Pure red, the white a 5-6-5 frame gives (0xFFFF becomes 0x00F8FCF8) and a mixed colour,
// written out by hand; every pixel of a row comes out in its own colour whatever its place in a
// block.
TEST(RowConverters, KnownColoursGiveTheTabulatedBytes) {
    const uint32_t red = 0x00F80000, white = 0x00F8FCF8, mixed = 0x00102030;
    const struct {
        const char* name;
        std::vector<uint8_t> red, white, mixed;
    } expected[] = {
        {"rgb32", {0x00, 0x00, 0xF8, 0x00}, {0xF8, 0xFC, 0xF8, 0x00}, {0x30, 0x20, 0x10, 0x00}},
        {"bgr32", {0xF8, 0x00, 0x00, 0x00}, {0xF8, 0xFC, 0xF8, 0x00}, {0x10, 0x20, 0x30, 0x00}},
        {"rgb24", {0x00, 0x00, 0xF8}, {0xF8, 0xFC, 0xF8}, {0x30, 0x20, 0x10}},
        {"bgr24", {0xF8, 0x00, 0x00}, {0xF8, 0xFC, 0xF8}, {0x10, 0x20, 0x30}},
        {"rgb565", {0x00, 0xF8}, {0xFF, 0xFF}, {0x06, 0x11}},  // 0x1106: r 2, g 8, b 6
        {"bgr565", {0x1F, 0x00}, {0xFF, 0xFF}, {0x02, 0x31}},  // 0x3102: b 6, g 8, r 2
        {"rgb555", {0x00, 0x7C}, {0xFF, 0x7F}, {0x86, 0x08}},  // 0x0886: r 2, g 4, b 6
        {"bgr555", {0x1F, 0x00}, {0xFF, 0x7F}, {0x82, 0x18}},  // 0x1882: b 6, g 4, r 2
    };
    for (size_t i = 0; i < std::size(layouts); ++i) {
        const Layout& layout = layouts[i];
        ASSERT_STREQ(layout.name, expected[i].name);
        // 19 pixels: each colour lands in a block and in the scalar tail.
        std::vector<uint32_t> source;
        std::vector<uint8_t> wanted;
        for (int k = 0; k < 19; ++k) {
            const uint32_t colour = k % 3 == 0 ? red : k % 3 == 1 ? white : mixed;
            const std::vector<uint8_t>& bytes = k % 3 == 0 ? expected[i].red : k % 3 == 1 ? expected[i].white : expected[i].mixed;
            source.push_back(colour);
            wanted.insert(wanted.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(convertGuarded(layout, source, 1), wanted) << layout.name;
    }
}

TEST(SelectRowConverter, MatchesAllFourValuesExactly) {
    const struct {
        uint32_t bits, red, green, blue;
        RowConverter expected;
    } cases[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, convertRowRgb32},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000, convertRowBgr32},
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF, convertRowRgb24},
        {24, 0x000000FF, 0x0000FF00, 0x00FF0000, convertRowBgr24},
        {16, 0xF800, 0x07E0, 0x001F, convertRowRgb565},
        {16, 0x001F, 0x07E0, 0xF800, convertRowBgr565},
        {16, 0x7C00, 0x03E0, 0x001F, convertRowRgb555},
        {16, 0x001F, 0x03E0, 0x7C00, convertRowBgr555},
        {15, 0x7C00, 0x03E0, 0x001F, nullptr},              // 5-5-5 counted as 15 bits
        {8, 0, 0, 0, nullptr},                              // palettised
        {32, 0xF800, 0x07E0, 0x001F, nullptr},              // masks of another bit count
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF + 1, nullptr},
        {16, 0x00FF0000, 0x0000FF00, 0x000000FF, nullptr},
        {32, 0xFF000000, 0x00FF0000, 0x0000FF00, nullptr},  // red in the top byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectRowConverter(c.bits, c.red, c.green, c.blue), c.expected)
            << c.bits << " bits, masks " << std::hex << c.red << " " << c.green << " " << c.blue;
    }
}

}  // namespace
