// The record icon: the window icon keeps its exact 32 x 32 pixels, the drawing scales to any
// size with the same geometry, and the build-time writer's PNG holds that drawing.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "display/record_icon.h"
#include "display/sdl_display.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t TRANSPARENT = 0x00000000;
constexpr uint32_t DISC = 0xFF141414;
constexpr uint32_t GROOVE = 0xFF3A3A3A;
constexpr uint32_t LABEL = 0xFFF08A24;
constexpr uint32_t LABEL_EDGE = 0xFFB85A10;

// The window icon as it has always looked: '.' transparent, '#' disc, '=' groove, 'o' label,
// 'O' the label's edge.
const char* const WINDOW_ICON[RECORD_ICON_BASE_SIZE] = {
    "............########............",
    ".........##=########=##.........",
    ".......#=##############=#.......",
    "......#=####========####=#......",
    ".....#####=##########=#####.....",
    "....####=##############=####....",
    "...####=####=######=####=####...",
    "..#=##=###=##########=###=##=#..",
    "..=##=#######======#######=##=..",
    ".##########=########=##########.",
    ".###=##=##=##OOOOOO##=##=##=###.",
    ".=#######=#OOooooooOO#=#######=.",
    "###=##=####OooooooooO####=##=###",
    "###=####=#OooooooooooO#=####=###",
    "###=####=#Ooooo..ooooO#=####=###",
    "###=####=#Oooo....oooO#=####=###",
    "###=####=#Oooo....oooO#=####=###",
    "###=####=#Ooooo..ooooO#=####=###",
    "###=####=#OooooooooooO#=####=###",
    "###=##=####OooooooooO####=##=###",
    ".=#######=#OOooooooOO#=#######=.",
    ".###=##=##=##OOOOOO##=##=##=###.",
    ".##########=########=##########.",
    "..=##=#######======#######=##=..",
    "..#=##=###=##########=###=##=#..",
    "...####=####=######=####=####...",
    "....####=##############=####....",
    ".....#####=##########=#####.....",
    "......#=####========####=#......",
    ".......#=##############=#.......",
    ".........##=########=##.........",
    "............########............",
};

uint32_t colourOf(char c) {
    switch (c) {
        case '#': return DISC;
        case '=': return GROOVE;
        case 'o': return LABEL;
        case 'O': return LABEL_EDGE;
        default: return TRANSPARENT;
    }
}

TEST(RecordIcon, WindowIconKeepsItsPixels) {
    SDL_Surface* icon = createWindowIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->w, 32);
    ASSERT_EQ(icon->h, 32);
    ASSERT_EQ(icon->format->format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < 32; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(row[x], colourOf(WINDOW_ICON[y][x])) << "x " << x << " y " << y;
        }
    }
    SDL_FreeSurface(icon);
}

uint32_t at(const std::vector<uint32_t>& pixels, int size, int x, int y) { return pixels[size_t(y) * size_t(size) + size_t(x)]; }

// At every size the record is symmetric about both axes and both diagonals, and the colours
// sit at the same fractions of its radius: hole below 1/8, label to 11/32, its edge to 13/32,
// grooved disc to the icon's border. Drawn with samples, a pixel whose points all fall in one
// colour of the hard-edged drawing at the finer size has that colour, edge pixels are partly
// transparent, and the opaque area is the ring's, pi/4 x (1 - 1/64) of the square.
TEST(RecordIcon, EverySizeHasTheSameGeometry) {
    const struct {
        int size, samples;
    } cases[] = {{32, 1}, {32, 4}, {48, 1}, {48, 4}, {64, 1}, {100, 1}, {100, 2}, {256, 1}, {256, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " samples " + std::to_string(c.samples));
        const std::vector<uint32_t> icon = drawRecordIcon(c.size, c.samples);
        ASSERT_EQ(icon.size(), size_t(c.size) * size_t(c.size));
        const int n = c.size - 1;
        int partlyTransparent = 0, grooves = 0;
        double opaque = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const uint32_t p = at(icon, c.size, x, y);
                ASSERT_EQ(p, at(icon, c.size, n - x, y)) << x << "," << y;
                ASSERT_EQ(p, at(icon, c.size, x, n - y)) << x << "," << y;
                ASSERT_EQ(p, at(icon, c.size, y, x)) << x << "," << y;
                const uint32_t alpha = p >> 24;
                if (alpha == 0) {
                    ASSERT_EQ(p, TRANSPARENT) << "a transparent pixel carries no colour";
                }
                partlyTransparent += alpha > 0 && alpha < 255;
                grooves += p == GROOVE;
                opaque += alpha / 255.0;
            }
        }
        EXPECT_EQ(at(icon, c.size, 0, 0), TRANSPARENT);
        if (c.samples == 1) {
            EXPECT_EQ(partlyTransparent, 0);
            EXPECT_GT(grooves, 0);
            // Along the middle row, at a fraction of the radius from the centre line.
            auto onRadius = [&](double fraction) {
                return at(icon, c.size, int(c.size / 2.0 + fraction * c.size / 2.0), c.size / 2);
            };
            EXPECT_EQ(onRadius(0), TRANSPARENT);
            EXPECT_EQ(onRadius(0.2), LABEL);
            EXPECT_EQ(onRadius(0.345), LABEL_EDGE);
            EXPECT_EQ(onRadius(0.5), DISC);
            continue;
        }
        EXPECT_GT(partlyTransparent, 0);
        const double ring = std::acos(-1.0) / 4 * (1 - 1.0 / 64);
        EXPECT_NEAR(opaque / (double(c.size) * c.size), ring, c.size >= 100 ? 0.005 : 0.02);
        const int fine = c.size * c.samples;
        const std::vector<uint32_t> hard = drawRecordIcon(fine, 1);
        int uniform = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const uint32_t first = at(hard, fine, x * c.samples, y * c.samples);
                bool same = true;
                for (int sy = 0; sy < c.samples; ++sy)
                    for (int sx = 0; sx < c.samples; ++sx) same &= at(hard, fine, x * c.samples + sx, y * c.samples + sy) == first;
                if (!same) continue;
                ++uniform;
                ASSERT_EQ(at(icon, c.size, x, y), first) << x << "," << y;
            }
        }
        EXPECT_GT(uniform, c.size * c.size / 3);
    }
}

// Smoothing only changes pixels that straddle a boundary: inside the label the 32-pixel icon
// drawn with 4 x 4 samples is the window icon.
TEST(RecordIcon, SamplingKeepsTheColoursAwayFromEdges) {
    const std::vector<uint32_t> hard = drawRecordIcon(32, 1);
    const std::vector<uint32_t> smooth = drawRecordIcon(32, 4);
    for (int x : {12, 13, 18, 19}) EXPECT_EQ(at(smooth, 32, x, 16), at(hard, 32, x, 16)) << x;
    EXPECT_EQ(at(smooth, 32, 0, 0), TRANSPARENT);
}

struct Png {
    bool read = false;
    png_uint_32 width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

Png readRgba(const std::string& path) {
    Png result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    if (!(image.format & PNG_FORMAT_FLAG_ALPHA)) return result;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return result;
    for (size_t i = 0; i < rgba.size(); i += 4)
        result.pixels.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    result.width = image.width;
    result.height = image.height;
    result.read = true;
    return result;
}

// The icon theme's files: the drawing with 4 x 4 samples per pixel, with alpha, under the name
// asked for and nothing else in the directory.
TEST(RecordIconWriter, WritesTheDrawingAsRgbaPng) {
    for (int size : {48, 256}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string path = dir.file("icon.png");
        ASSERT_EQ(runCommand(std::string(RECORDICON_PATH) + " " + std::to_string(size) + " " + path), 0);
        const Png png = readRgba(path);
        ASSERT_TRUE(png.read);
        EXPECT_EQ(png.width, png_uint_32(size));
        EXPECT_EQ(png.height, png_uint_32(size));
        EXPECT_TRUE(png.pixels == drawRecordIcon(size, 4));
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
        EXPECT_EQ(files, 1);
    }
}

TEST(RecordIconWriter, RefusesBadArgumentsAndUnwritablePaths) {
    TempDir dir;
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {"48", 2},
        {"0 " + dir.file("a.png"), 2},
        {"-5 " + dir.file("a.png"), 2},
        {"48px " + dir.file("a.png"), 2},
        {"4096 " + dir.file("a.png"), 2},
        {"48 " + dir.file("a.png") + " extra", 2},
        {"48 " + dir.file("no/such/dir/a.png"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(runCommand(std::string(RECORDICON_PATH) + " " + c.arguments + " 2> /dev/null"), c.status);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
