#include "app/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool writeStream(FILE* file, const uint8_t* rgb, int32_t width, int32_t height) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    bool ok = writer && info;
    if (ok && setjmp(png_jmpbuf(writer)) == 0) {
        png_init_io(writer, file);
        png_set_compression_level(writer, 1);
        png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, info);
        for (int32_t y = 0; y < height; ++y) png_write_row(writer, rgb + size_t(y) * size_t(width) * 3);
        png_write_end(writer, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(writer ? &writer : nullptr, info ? &info : nullptr);
    return ok;
}

}  // namespace

bool writePngFile(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height) {
    const std::string temporary = path + ".partial";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = writeStream(file, rgb, width, height);
    const bool closed = fclose(file) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
