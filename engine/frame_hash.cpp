#include "engine/frame_hash.h"

#include "base/frame_size.h"

namespace {

constexpr uint64_t FNV_OFFSET_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

template <typename Pixel>
uint64_t fnv1a(const Pixel* pixels, int32_t count) {
    uint64_t hash = FNV_OFFSET_BASIS;
    for (int32_t i = 0; i < count; ++i) {
        for (size_t byte = 0; byte < sizeof(Pixel); ++byte) {
            hash ^= (uint32_t(pixels[i]) >> (8 * byte)) & 0xFF;
            hash *= FNV_PRIME;
        }
    }
    return hash;
}

}  // namespace

uint64_t frameHash(const uint16_t* frame) { return fnv1a(frame, FRAME_PIXELS); }

uint64_t screenHash(const uint32_t* screen) { return fnv1a(screen, SCREEN_PIXELS); }
