// The picture generator's files decode, through the player's decoder and through ImageMagick,
// to exactly the pixels the generator drew.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assets/memfile.h"
#include "assets/pcx.h"
#include "tests/support/test_support.h"
#include "tools/sample/pictures.h"

namespace {

// The generator runs once for the whole suite into one shared directory; each test asserts its
// exit status before looking at the files.
class GeneratedPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static members outlive each test, so the directory is created here and removed with its
        // files in TearDownTestSuite.
        dir = new TempDir();
        status = runCommand(std::string(SAMPLEPICTURES_PATH) + " " + dir->path);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
    static int status;
};
TempDir* GeneratedPictures::dir = nullptr;
int GeneratedPictures::status = -1;

TEST_F(GeneratedPictures, PlayerDecodesThePixelsTheGeneratorMeant) {
    ASSERT_EQ(status, 0);
    for (int id = 0; id < PIC_COUNT; ++id) {
        const SamplePicture meant = makeSamplePicture(SamplePictureId(id));
        SCOPED_TRACE(meant.fileName);
        const char* reason = nullptr;
        MemoryFile* file = openMemoryFile(dir->path.c_str(), meant.fileName.c_str(), &reason);
        ASSERT_NE(file, nullptr) << reason;
        Picture decoded{0, 0, nullptr};
        const bool loaded = loadPicture(*file, &decoded, &reason);
        // The memory file is closed before the result is asserted, so a failed load does not leave
        // it open.
        closeMemoryFile(file);
        ASSERT_TRUE(loaded) << reason;
        ASSERT_EQ(decoded.width, meant.width);
        ASSERT_EQ(decoded.height, meant.height);
        size_t mismatches = 0;
        // Every pixel is compared with the drawn RGB converted to RGB565, and mismatches are
        // counted rather than stopping at the first.
        for (size_t p = 0; p < size_t(meant.width) * size_t(meant.height); ++p) {
            const uint8_t* rgb = &meant.rgb[p * 3];
            mismatches += decoded.pixels[p] != toRgb565(rgb[0], rgb[1], rgb[2]) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);
        freePicture(&decoded);
    }
}

TEST_F(GeneratedPictures, ImageMagickReadsTheSamePixels) {
    ASSERT_EQ(status, 0);
    // Without convert on the PATH the test is skipped, not failed.
    if (runCommand("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (int id = 0; id < PIC_COUNT; ++id) {
        const SamplePicture meant = makeSamplePicture(SamplePictureId(id));
        SCOPED_TRACE(meant.fileName);
        const std::string raw = dir->file(meant.fileName + ".rgb");
        // "rgb:" with -depth 8 writes raw interleaved 8-bit RGB with no header, the layout of
        // meant.rgb, so the bytes can be compared directly.
        ASSERT_EQ(runCommand("convert '" + dir->file(meant.fileName) + "' -depth 8 'rgb:" + raw + "'"), 0);
        EXPECT_TRUE(readBytes(raw) == meant.rgb);
    }
}

// Pixels that no object covers keep an old frame, and black is transparent: pictures that fill
// the frame must have no black pixel, while the shapes must have black around them.
TEST(SamplePictures, BackgroundsHaveNoKeyColourAndShapesAreKeyedOut) {
    // Counts the pixels whose RGB565 form is 0, the key colour.
    auto keyPixels = [](const SamplePicture& p) {
        size_t count = 0;
        for (size_t i = 0; i < p.rgb.size(); i += 3) count += toRgb565(p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]) == 0 ? 1 : 0;
        return count;
    };
    for (SamplePictureId id : {PIC_NIGHT, PIC_TUNNEL, PIC_TILES_FIRST, PIC_TILES_LAST, PIC_PLASMA_COOL, PIC_COPPER, PIC_SKY, PIC_FLOOR,
                              PIC_SUNBURST_FIRST, PIC_SUNBURST_LAST, PIC_PLASMA_WARM, PIC_SPACE, PIC_DUSK, PIC_CHECKERS_FIRST,
                              PIC_CHECKERS_LAST, PIC_SHADE, PIC_WHITE}) {
        const SamplePicture p = makeSamplePicture(id);
        EXPECT_EQ(keyPixels(p), 0u) << p.fileName;
    }
    for (SamplePictureId id : {PIC_CITY, PIC_MOON, PIC_HILLS, PIC_LOGO, PIC_BALL, PIC_STAR, PIC_DIGIT_FIRST, PIC_DIGIT_LAST, PIC_TEXT_FIRST,
                              PIC_TEXT_LAST}) {
        const SamplePicture p = makeSamplePicture(id);
        // A shape must have more than a tenth of its pixels keyed out but not all of them: a
        // 100-pixel picture needs 11 to 99.
        EXPECT_GT(keyPixels(p), p.rgb.size() / 3 / 10) << p.fileName;
        EXPECT_LT(keyPixels(p), p.rgb.size() / 3) << p.fileName;
        // The first pixel, the top-left corner, must be the key colour.
        EXPECT_EQ(toRgb565(p.rgb[0], p.rgb[1], p.rgb[2]), 0) << p.fileName << ": top-left corner";
    }
}

}  // namespace
