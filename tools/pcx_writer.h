// Writes 24-bit run-length encoded PCX files (three 8-bit planes per scanline): the picture
// format the player reads. Used by the sample demo's picture generator and by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// `rgb` holds width x height pixels of three bytes R, G, B, row-major. Each scanline is encoded
// on its own; bytes of 0xC0 and above are always written as runs. BytesPerLine is the width
// rounded up to even, as common encoders do (the pad byte is 0). Returns an empty vector when
// the size is not at least 1 x 1 or `rgb` holds fewer than width x height pixels.
std::vector<uint8_t> encodePcx24(int32_t width, int32_t height, const std::vector<uint8_t>& rgb);

// encodePcx24 into a file, creating parent directories. Returns false when the picture is not
// encodable or writing failed.
bool writePcx24(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb);
