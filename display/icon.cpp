// The window icon, drawn from code: a vinyl record seen from above. A near-black disc with
// lighter groove rings, an orange label with a darker ring at its edge, and the spindle hole in
// the middle; everything outside the disc and the hole are transparent.
#include "display/sdl_display.h"

namespace {

constexpr int ICON_SIZE = 32;

constexpr uint32_t TRANSPARENT = 0x00000000;
constexpr uint32_t DISC = 0xFF141414;
constexpr uint32_t GROOVE = 0xFF3A3A3A;
constexpr uint32_t LABEL = 0xFFF08A24;
constexpr uint32_t LABEL_EDGE = 0xFFB85A10;

int integerSqrt(int value) {
    int root = 0;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// Distances are measured in half pixels from the centre between the four middle pixels, so a
// radius of r pixels is 2r here and every test stays in integers.
uint32_t iconPixel(int x, int y) {
    const int dx = 2 * x + 1 - ICON_SIZE;
    const int dy = 2 * y + 1 - ICON_SIZE;
    const int distance = integerSqrt(dx * dx + dy * dy);
    if (distance > 31 || distance <= 3) return TRANSPARENT;
    if (distance <= 10) return LABEL;
    if (distance <= 12) return LABEL_EDGE;
    return distance % 5 == 0 ? GROOVE : DISC;
}

}  // namespace

SDL_Surface* createWindowIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    for (int y = 0; y < ICON_SIZE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < ICON_SIZE; ++x) row[x] = iconPixel(x, y);
    }
    return icon;
}
