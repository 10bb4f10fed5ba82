// PNG files of 8-bit RGB pictures, for the capture's frames and the players' screenshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/png_deflate.h"

// Writes PNG files one after another, keeping its compressor and buffers between pictures so
// that a stream of frames allocates nothing per frame. One encoder per thread.
class PngEncoder {
public:
    PngEncoder() = default;
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Writes width x height RGB pixels (rows of width x 3 bytes) to `path`: first to a
    // temporary name in the same directory, renamed over `path` only when the whole file is
    // written, so a reader never sees half a picture and a failure leaves no file behind. Every
    // row has the Up filter (a doubled picture's every other row repeats the one above and
    // becomes zeros) and the data is deflated by a RunDeflater. Returns false on any failure.
    bool write(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height);

    // The PNG file's bytes for the picture, as write() stores them. Returns false when the
    // picture is empty or too large.
    bool encode(const uint8_t* rgb, int32_t width, int32_t height, std::vector<uint8_t>* png);

private:
    RunDeflater deflater_;
    std::vector<uint8_t> filtered_;
    std::vector<uint8_t> file_;
};

// One picture with a PngEncoder of its own.
bool writePngFile(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height);

// Writes `size` bytes to `path` through a temporary name in the same directory (`path` +
// ".partial"), renamed over `path` once everything is written and closed; on failure the
// temporary file is removed and `path` is left as it was. Returns false on any failure.
bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size);
