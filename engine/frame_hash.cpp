/*
 * Fingerprints a composed frame or a screen image by feeding each pixel, as little-endian bytes,
 * through one FNV-1a loop shared by both pixel widths.
 */
#include "engine/frame_hash.h"

#include "base/fnv1a.h"
#include "base/frame_size.h"

namespace {

template <typename Pixel>
uint64_t hashPixels(const Pixel* pixels, int32_t count) {
    Fnv1a fingerprint;
    for (int32_t i = 0; i < count; ++i) fingerprint.addLittleEndian(pixels[i]);
    return fingerprint.hash;
}

}  // namespace

uint64_t frameHash(const uint16_t* frame) { return hashPixels(frame, FRAME_PIXELS); }

uint64_t screenHash(const uint32_t* screen) { return hashPixels(screen, SCREEN_PIXELS); }
