// The PNG encoder and its run deflater: every picture decodes back (with libpng and zlib, the
// reference readers) to exactly its pixels, whatever its content and size.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/png_deflate.h"
#include "app/png_file.h"

namespace {

struct Picture {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> rgb;
};

// Calls pixel once per position in row-major order, each time with a fresh draw from the
// generator, and stores the low 24 bits of its result as R, G, B bytes. Anything above bit 23 is
// dropped.
Picture makePicture(const char* name, int32_t width, int32_t height, uint32_t (*pixel)(int32_t, int32_t, uint32_t)) {
    // Sized once and filled: g++ 12 at -O3 takes a vector grown by insert for an overflow.
    Picture p{name, width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    // The fixed seed restarts the sequence for each picture, so "noise" gets the same pixels on
    // every run and a failure reproduces.
    std::mt19937 random(12345);
    uint8_t* out = p.rgb.data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y, uint32_t(random()));
            *out++ = uint8_t(c >> 16);
            *out++ = uint8_t(c >> 8);
            *out++ = uint8_t(c);
        }
    return p;
}

std::vector<Picture> pictures() {
    return {
        makePicture("one pixel", 1, 1, [](int32_t, int32_t, uint32_t) { return 0xABCDEFu; }),
        makePicture("one black row", 7, 1, [](int32_t, int32_t, uint32_t) { return 0u; }),
        makePicture("noise", 97, 31, [](int32_t, int32_t, uint32_t r) { return r; }),
        makePicture("flat, runs longer than a match", 1000, 3, [](int32_t, int32_t, uint32_t) { return 0x102030u; }),
        makePicture("doubled noise", 64, 48, [](int32_t x, int32_t y, uint32_t) {
            // Halving x and y makes each value cover a 2x2 block: x = 0 and x = 1 both give 0, so
            // every pixel repeats once within a row and rows come in equal pairs.
            return uint32_t(((x / 2) * 2654435761u) ^ ((y / 2) * 40503u));
        }),
        makePicture("gradient with every byte value", 256, 9,
                    [](int32_t x, int32_t y, uint32_t) { return uint32_t(x * 0x010101 + y * 0x1F); }),
        makePicture("stripes of 3 and 4 pixels", 301, 5,
                    [](int32_t x, int32_t, uint32_t) { return (x / 3 + x / 4) % 2 ? 0xFFFFFFu : 0x0000FFu; }),
    };
}

// Decodes with libpng's simplified API into tightly packed 8-bit RGB rows, the same layout as
// Picture. On any read failure it returns an empty vector and leaves width and height untouched,
// so the caller's comparison fails because every test picture has pixels.
std::vector<uint8_t> decodePng(const std::vector<uint8_t>& file, int32_t* width, int32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_RGB;
    // With the format set to RGB this is width * 3 * height bytes. The row stride of 0 in
    // finish_read asks for rows with no padding.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    return rgb;
}

TEST(PngFile, EveryPictureDecodesToItsPixels) {
    PngEncoder encoder;  // one encoder for all: its buffers are reused between pictures
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> file;
        ASSERT_TRUE(encoder.encode(p.rgb.data(), p.width, p.height, &file));
        int32_t width = 0, height = 0;
        EXPECT_EQ(decodePng(file, &width, &height), p.rgb);
        EXPECT_EQ(width, p.width);
        EXPECT_EQ(height, p.height);
    }
}

TEST(PngFile, EmptyOrHugePicturesAreRefused) {
    PngEncoder encoder;
    std::vector<uint8_t> file;
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(encoder.encode(pixel, 0, 1, &file));
    EXPECT_FALSE(encoder.encode(pixel, 1, 0, &file));
    EXPECT_FALSE(encoder.encode(pixel, 70000, 1, &file));
}

TEST(RunDeflater, StreamsInflateToTheirInput) {
    std::mt19937 random(99);
    std::vector<std::vector<uint8_t>> inputs = {{}, {7}, {1, 2}, {1, 2, 3}, {1, 2, 3, 1, 2, 3}};
    // Runs of every length around the match limits, between literals.
    for (size_t length : {3u, 4u, 257u, 258u, 259u, 260u, 516u, 517u, 5000u}) {
        std::vector<uint8_t> data = {9, 8, 7};
        // Each new byte copies the one three places back, so the 9, 8, 7 pattern continues. For
        // length 4 this gives 9,8,7,9,8,7,9 and then the closing 1, eight bytes in all.
        for (size_t i = 0; i < length; ++i) data.push_back(data[data.size() - 3]);
        data.push_back(1);
        inputs.push_back(data);
    }
    std::vector<uint8_t> skewed;  // a few very frequent and many rare bytes: deep Huffman trees
    for (int i = 0; i < 200000; ++i) {
        const uint32_t r = uint32_t(random());
        // About 99 in 100 draws give 0, 1 or 2, and the rest give any byte value.
        skewed.push_back(uint8_t(r % 1000 < 990 ? r % 3 : r % 256));
    }
    inputs.push_back(skewed);
    RunDeflater deflater;
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE(input.size());
        std::vector<uint8_t> stream = {0xEE};  // appended after what is there
        deflater.compress(input.data(), input.size(), &stream);
        ASSERT_EQ(stream[0], 0xEE);
        std::vector<uint8_t> back(input.size() + 16);
        uLongf backSize = back.size();
        // uncompress reads a zlib stream, header and Adler-32 included, starting past the sentinel
        // byte. Output longer than back makes it return Z_BUF_ERROR instead of Z_OK, so extra
        // bytes also fail the assertion.
        ASSERT_EQ(uncompress(back.data(), &backSize, stream.data() + 1, uLong(stream.size() - 1)), Z_OK);
        back.resize(backSize);
        EXPECT_EQ(back, input);
    }
}

TEST(RunDeflater, CodeLengthsRespectTheLimitAndFormACompleteCode) {
    // Fibonacci frequencies give the deepest unlimited Huffman tree.
    std::vector<uint32_t> frequencies = {1, 1};
    while (frequencies.size() < 30) frequencies.push_back(frequencies[frequencies.size() - 1] + frequencies[frequencies.size() - 2]);
    // With 30 Fibonacci weights an unlimited Huffman tree is 29 deep, so both limits below force
    // the lengths to be shortened.
    frequencies.push_back(0);  // an unused symbol gets no code
    for (int32_t limit : {7, 15}) {
        SCOPED_TRACE(limit);
        std::vector<uint8_t> lengths(frequencies.size());
        huffmanCodeLengths(frequencies.data(), int32_t(frequencies.size()), limit, lengths.data());
        double kraft = 0;
        for (size_t s = 0; s + 1 < lengths.size(); ++s) {
            EXPECT_GE(lengths[s], 1);
            EXPECT_LE(lengths[s], limit);
            // The lengths are at most 15, so the shift does not overflow and each term is an exact
            // power of two. The sum is exactly 1 only when no code word is left unused.
            kraft += 1.0 / double(1u << lengths[s]);
        }
        EXPECT_EQ(lengths.back(), 0);
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
    const uint32_t single[3] = {0, 5, 0};
    uint8_t singleLengths[3];
    huffmanCodeLengths(single, 3, 15, singleLengths);
    // A lone used symbol still gets a one-bit code, even though its Kraft sum is only one half.
    EXPECT_EQ(singleLengths[1], 1);
    EXPECT_EQ(singleLengths[0] + singleLengths[2], 0);
}

}  // namespace
