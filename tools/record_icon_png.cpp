// recordicon: writes the record icon (the window icon's drawing) as an RGBA PNG of any size, for
// the icon theme. Usage: recordicon SIZE FILE.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/record_icon.h"

namespace {

// Large icons are drawn with 4 x 4 points per pixel, so their edges are smooth.
constexpr int SAMPLES = 4;

bool writeIcon(int size, const std::string& path) {
    const std::vector<uint32_t> pixels = drawRecordIcon(size, SAMPLES);
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgba[4 * i] = uint8_t(pixels[i] >> 16);
        rgba[4 * i + 1] = uint8_t(pixels[i] >> 8);
        rgba[4 * i + 2] = uint8_t(pixels[i]);
        rgba[4 * i + 3] = uint8_t(pixels[i] >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    // Written under a temporary name and renamed when complete, so a stopped build never leaves
    // a cut icon that looks up to date.
    const std::string temp = path + ".tmp";
    if (!png_image_write_to_file(&image, temp.c_str(), 0, rgba.data(), 0, nullptr)) {
        fprintf(stderr, "recordicon: %s: %s\n", temp.c_str(), image.message);
        remove(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        perror(("recordicon: " + path).c_str());
        remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || size < 1 || size > 1024) {
        fputs("usage: recordicon SIZE FILE.png   (SIZE from 1 to 1024 pixels)\n", stderr);
        return 2;
    }
    return writeIcon(int(size), argv[2]) ? 0 : 1;
}
