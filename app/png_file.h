// PNG files of 8-bit RGB pictures, for the capture's frames and the players' screenshots.
#pragma once
#include <cstdint>
#include <string>

// Writes width x height RGB pixels (rows of width x 3 bytes) to `path`: first to a temporary
// name in the same directory, renamed over `path` only when the whole file is written, so a
// reader never sees half a picture and a failure leaves no file behind. Fast compression with
// the Up filter (a doubled picture's every other row repeats the one above). Returns false on
// any failure.
bool writePngFile(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height);
