// The window icon: the record drawn at its base size with hard edges.
#include <cstring>

#include "display/record_icon.h"
#include "display/sdl_display.h"

SDL_Surface* createWindowIcon() {
    const int size = RECORD_ICON_BASE_SIZE;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    const std::vector<uint32_t> pixels = drawRecordIcon(size, 1);
    for (int y = 0; y < size; ++y) {
        memcpy(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch, pixels.data() + size_t(y) * size,
               size * sizeof(uint32_t));
    }
    return icon;
}
