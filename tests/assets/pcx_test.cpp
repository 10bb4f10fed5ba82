#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <utility>

#include "assets/memfile.h"
#include "assets/pcx.h"
#include "tests/support/test_support.h"
#include "tools/pcx_writer.h"

namespace {

uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A 128-byte header with the fields the decoder reads.
std::vector<uint8_t> header(int xmin, int ymin, int xmax, int ymax, int planes, int bytesPerLine) {
    std::vector<uint8_t> h(128, 0);
    auto put16 = [&](int at, int v) {
        h[size_t(at)] = uint8_t(v & 0xFF);
        h[size_t(at) + 1] = uint8_t((v >> 8) & 0xFF);
    };
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    h[65] = uint8_t(planes);
    put16(66, bytesPerLine);
    return h;
}

std::vector<uint8_t> withBody(std::vector<uint8_t> bytes, const std::vector<uint8_t>& body) {
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Decodes bytes held in memory, at the picture's own size unless w and h are given; empty when
// refused, with the reason in *reason when asked for.
std::vector<uint16_t> decode(const std::vector<uint8_t>& bytes, int32_t w = 0, int32_t h = 0,
                             const char** reason = nullptr) {
    MemoryFile* file = openMemoryFileFromBytes(bytes.data(), int32_t(bytes.size()));
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    int32_t W = 0, H = 0;
    const char* why = nullptr;
    std::vector<uint16_t> out;
    if (readPcxSize(*file, &W, &H, &why)) {
        if (w == 0) w = W;
        if (h == 0) h = H;
        out.assign(size_t(w) * size_t(h), 0xDEAD);
        if (!decodePcx(*file, out.data(), w, h, &why)) out.clear();
    }
    closeMemoryFile(file);
    if (reason) *reason = why;
    return out;
}

std::vector<uint8_t> rgbOf(const std::vector<std::array<uint8_t, 3>>& pixels) {
    std::vector<uint8_t> rgb;
    for (const auto& p : pixels) rgb.insert(rgb.end(), p.begin(), p.end());
    return rgb;
}

TEST(PcxDecode, ColourConversionTable) {
    const std::vector<std::array<uint8_t, 3>> colours = {
        {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {7, 3, 7}, {128, 128, 128}};
    const std::vector<uint16_t> expected = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x8410};
    EXPECT_EQ(decode(encodePcx24(6, 1, rgbOf(colours))), expected);
}

TEST(PcxDecode, OwnSizeCopiesEveryPixelAtOddWidth) {
    std::mt19937 random(7);
    const int32_t W = 37, H = 11;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (uint8_t& b : rgb) b = uint8_t(random() % 4 == 0 ? 0xFF : random());  // runs and high bytes alike
    std::vector<uint16_t> expected;
    for (size_t i = 0; i < rgb.size(); i += 3) expected.push_back(rgb565(rgb[i], rgb[i + 1], rgb[i + 2]));
    EXPECT_EQ(decode(encodePcx24(W, H, rgb)), expected);
}

TEST(PcxDecode, RunRules) {
    // 3 x 2 picture, BytesPerLine 3, 3 planes: a scanline is 9 bytes.
    const std::vector<uint8_t> h = header(0, 0, 2, 1, 3, 3);
    // Row 0: a length-0 run (0xC0 0x99) stores nothing; 0xC1 0xF0 stores one 0xF0 byte; then a
    // run of 10 that passes the end of the scanline, whose excess is dropped.
    // Row 1 starts afresh at the next byte: nine literal bytes.
    const std::vector<uint8_t> body = {0xC0, 0x99, 0xC1, 0xF0, 0xCA, 0x40, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint16_t> expected = {rgb565(0xF0, 0x40, 0x40), rgb565(0x40, 0x40, 0x40), rgb565(0x40, 0x40, 0x40),
                                            rgb565(1, 4, 7), rgb565(2, 5, 8), rgb565(3, 6, 9)};
    EXPECT_EQ(decode(withBody(h, body)), expected);
}

TEST(PcxDecode, LongRunIntoAShortScanlineIsCutAtTheLineEnd) {
    // A 2 x 2 picture with 6-byte scanlines: a run of 63 fills row 0 and its excess is dropped;
    // row 1 is read from the next bytes, not from the run's remainder.
    const std::vector<uint8_t> body = {0xFF, 0x80, 0xC6, 0x08};
    EXPECT_EQ(decode(withBody(header(0, 0, 1, 1, 3, 2), body)),
              (std::vector<uint16_t>{rgb565(0x80, 0x80, 0x80), rgb565(0x80, 0x80, 0x80), rgb565(8, 8, 8), rgb565(8, 8, 8)}));
}

TEST(PcxDecode, OffOriginSizeAndPlanesBeyondThree) {
    // Xmin 10, Xmax 11, Ymin 5, Ymax 5: a 2 x 1 picture. A fourth plane only lengthens the line.
    const std::vector<uint8_t> h = header(10, 5, 11, 5, 4, 2);
    const std::vector<uint8_t> body = {10, 20, 30, 40, 50, 60, 0xC2, 0x77};
    EXPECT_EQ(decode(withBody(h, body)), (std::vector<uint16_t>{rgb565(10, 30, 50), rgb565(20, 40, 60)}));
}

TEST(PcxDecode, WideScanlinesDecode) {
    // 1500 pixels: a scanline of 4500 bytes, over twice the classic 2048-byte buffer.
    const int32_t W = 1500;
    std::vector<uint8_t> rgb(size_t(W) * 2 * 3);
    for (int32_t i = 0; i < 2 * W; ++i) {
        const int32_t x = i % W;
        rgb[size_t(i) * 3] = uint8_t(x);
        rgb[size_t(i) * 3 + 1] = uint8_t(x / 6);
        rgb[size_t(i) * 3 + 2] = uint8_t(255 - x);
    }
    const std::vector<uint16_t> pixels = decode(encodePcx24(W, 2, rgb));
    ASSERT_EQ(pixels.size(), size_t(2 * W));
    for (int32_t x = 0; x < W; ++x) ASSERT_EQ(pixels[size_t(W + x)], rgb565(uint8_t(x), uint8_t(x / 6), uint8_t(255 - x))) << x;
}

// A row of W distinct pixels (pixel value = column + 1) resampled to w columns.
std::vector<int> resampledColumns(int32_t W, int32_t w) {
    std::vector<uint8_t> rgb(size_t(W) * 3, 0);
    for (int32_t x = 0; x < W; ++x) rgb[size_t(x) * 3 + 2] = uint8_t((x + 1) << 3);  // blue = x + 1
    std::vector<int> columns;
    for (uint16_t p : decode(encodePcx24(W, 1, rgb), w, 1)) columns.push_back(int(p & 0x1F) - 1);
    return columns;
}

TEST(PcxResample, DoublesAndShrinksByNearestSample) {
    // 31 distinct columns doubled to 62: first and last map to first and last.
    const std::vector<int> doubled = resampledColumns(31, 62);
    ASSERT_EQ(doubled.size(), 62u);
    EXPECT_EQ((std::vector<int>(doubled.begin(), doubled.begin() + 5)), (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(doubled.back(), 30);
    EXPECT_EQ(resampledColumns(4, 3), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(resampledColumns(4, 1), (std::vector<int>{0}));
}

TEST(PcxResample, DoubleA320Row) {
    const int32_t W = 320;
    std::vector<uint8_t> rgb(size_t(W) * 3, 0);
    for (int32_t x = 0; x < W; ++x) {
        rgb[size_t(x) * 3] = uint8_t((x >> 5) << 3);
        rgb[size_t(x) * 3 + 2] = uint8_t((x & 31) << 3);
    }
    const std::vector<uint16_t> out = decode(encodePcx24(W, 1, rgb), 640, 2);
    ASSERT_EQ(out.size(), 1280u);
    auto column = [](uint16_t p) { return int(p >> 11) * 32 + int(p & 0x1F); };
    EXPECT_EQ(column(out[0]), 0);
    EXPECT_EQ(column(out[1]), 0);
    EXPECT_EQ(column(out[2]), 0);
    EXPECT_EQ(column(out[3]), 1);
    EXPECT_EQ(column(out[4]), 1);
    EXPECT_EQ(column(out[5]), 2);
    EXPECT_EQ(column(out[6]), 2);
    EXPECT_EQ(column(out[639]), 319);
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

std::vector<RefusalCase> refusalCases() {
    const std::vector<uint8_t> row = {0xC9, 0x10};  // a 2 x 1 picture with BytesPerLine 3: 9 bytes
    return {
        {"ShortHeader", std::vector<uint8_t>(127, 0), "header"},
        {"XminAboveXmax", withBody(header(5, 0, 4, 0, 3, 2), row), "width or height"},
        {"Huge", withBody(header(0, 0, 65535, 65534, 3, 65535), row), "larger than"},
        {"TooManyPixels", withBody(header(0, 0, 16383, 4999, 3, 16384), row), "larger than"},
        {"BytesPerLineBelowWidth", withBody(header(0, 0, 3, 0, 3, 2), row), "BytesPerLine"},
        {"BytesPerLineZero", withBody(header(0, 0, 1, 0, 3, 0), row), "BytesPerLine"},
        {"OnePlane", withBody(header(0, 0, 1, 0, 1, 2), row), "planes"},
        {"EndsMidRow", withBody(header(0, 0, 1, 1, 3, 3), {0xC9, 0x10, 0xC4, 0x10}), "ends before the last row"},
        {"EndsOnRunByte", withBody(header(0, 0, 1, 1, 3, 3), {0xC9, 0x10, 0xC9}), "ends before the last row"},
        {"NoData", header(0, 0, 1, 1, 3, 2), "ends before the last row"},
    };
}

TEST(PcxRefusal, EachBadFileIsRefusedWithOneClearReason) {
    for (const RefusalCase& c : refusalCases()) {
        SCOPED_TRACE(c.name);
        StdoutCapture out;
        const char* reason = nullptr;
        EXPECT_TRUE(decode(c.bytes, 0, 0, &reason).empty());
        ASSERT_NE(reason, nullptr);
        const std::string text = reason;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // The loader prints it inside one line of its own.
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;

        // loadPicture refuses it for the same reason and leaves the picture empty.
        MemoryFile* file = openMemoryFileFromBytes(c.bytes.data(), int32_t(c.bytes.size()));
        ASSERT_NE(file, nullptr);
        uint16_t stale = 0;
        Picture picture{7, 9, &stale};
        const char* loadReason = nullptr;
        EXPECT_FALSE(loadPicture(*file, &picture, &loadReason));
        closeMemoryFile(file);
        EXPECT_EQ(picture.width, 0);
        EXPECT_EQ(picture.height, 0);
        EXPECT_EQ(picture.pixels, nullptr);
        ASSERT_NE(loadReason, nullptr);
        EXPECT_STREQ(loadReason, reason);
        EXPECT_EQ(out.finish(), "") << "the decoder prints nothing";
    }
}

TEST(PcxRefusal, TargetSizesOutOfRangeAreRefused) {
    const std::vector<uint8_t> bytes = encodePcx24(2, 1, {255, 0, 0, 0, 0, 255});
    MemoryFile* file = openMemoryFileFromBytes(bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(file, nullptr);
    uint16_t pixels[4] = {};
    for (const auto& size : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 1}, std::pair{PCX_MAX_SIDE + 1, 1}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        const char* reason = nullptr;
        EXPECT_FALSE(decodePcx(*file, pixels, size.first, size.second, &reason));
        EXPECT_NE(reason, nullptr);
    }
    closeMemoryFile(file);
}

TEST(PcxLoad, LoadsAWholePictureAtItsOwnSize) {
    TempDir dir;
    ASSERT_TRUE(writePcx24(dir.file("DATA/PCX/TWO.PCX"), 2, 1, {255, 0, 0, 0, 0, 255}));
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFile(dir.path.c_str(), "data/pcx/two.pcx", &reason);
    ASSERT_NE(file, nullptr) << reason;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readPcxSize(*file, &w, &h, &reason)) << reason;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    Picture p{0, 0, nullptr};
    ASSERT_TRUE(loadPicture(*file, &p, &reason)) << reason;
    closeMemoryFile(file);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    EXPECT_EQ(p.pixels[0], 0xF800);
    EXPECT_EQ(p.pixels[1], 0x001F);
    freePicture(&p);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.pixels, nullptr);
    freePicture(&p);  // an empty picture is allowed
}

// ImageMagick's own PCX encoder, from a PNG made here, must decode to the PNG's pixels.
TEST(PcxRealWorld, ImageMagickPcxDecodesToThePngPixels) {
    ASSERT_STRNE(IMAGEMAGICK_CONVERT, "") << "ImageMagick is not installed (scripts/install-deps --test)";
    TempDir dir;
    const int W = 33, H = 7;  // odd width: BytesPerLine is padded
    std::mt19937 random(3);
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i % 5 == 0 ? 255 : random());
    {
        std::ofstream ppm(dir.file("in.ppm"), std::ios::binary);
        ppm << "P6\n" << W << " " << H << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    const std::string convert = IMAGEMAGICK_CONVERT;
    ASSERT_EQ(runCommand(convert + " " + dir.file("in.ppm") + " " + dir.file("in.png")), 0);
    ASSERT_EQ(runCommand(convert + " " + dir.file("in.png") + " -type TrueColor " + dir.file("out.pcx")), 0);
    std::vector<uint16_t> expected;
    for (size_t i = 0; i < rgb.size(); i += 3) expected.push_back(rgb565(rgb[i], rgb[i + 1], rgb[i + 2]));
    EXPECT_EQ(decode(readBytes(dir.file("out.pcx"))), expected);
}

}  // namespace
