#include "display/sdl_display.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

SdlDisplay sdlDisplay;

namespace {

// Tried when neither the window's format nor any format the renderer lists has a converter:
// the eight layouts, 32-bit first, then 24-bit, then 16-bit.
const uint32_t fallbackFormats[] = {
    SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_BGR24,  SDL_PIXELFORMAT_RGB24,
    SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_BGR555,
};

const char* const invisibleVideoDrivers[] = {"offscreen", "dummy", "evdev"};

bool addCandidate(uint32_t format, uint32_t* out, int capacity, int& count) {
    if (count >= capacity || !converterForSdlFormat(format)) return false;
    for (int i = 0; i < count; ++i) {
        if (out[i] == format) return false;
    }
    out[count++] = format;
    return true;
}

bool createTexture(uint32_t format) {
    SDL_Texture* texture = SDL_CreateTexture(sdlDisplay.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                             sdlDisplay.width, sdlDisplay.height);
    if (!texture) return false;
    // The converters leave any alpha bits at zero: the picture must be copied, not blended.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    sdlDisplay.texture = texture;
    sdlDisplay.textureFormat = format;
    sdlDisplay.converter = converterForSdlFormat(format);
    return true;
}

bool chooseTexture() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdlDisplay.renderer, &info) != 0) return false;
    uint32_t candidates[std::extent_v<decltype(info.texture_formats)> + std::size(fallbackFormats) + 1];
    int count = textureFormatCandidates(SDL_GetWindowPixelFormat(sdlDisplay.window), info.texture_formats,
                                          static_cast<int>(info.num_texture_formats), candidates,
                                          static_cast<int>(std::size(candidates)));
    for (int i = 0; i < count; ++i) {
        if (createTexture(candidates[i])) return true;
    }
    return false;
}

// After a renderer reset the old texture is gone; make a new one of the same layout.
void recreateTexture() {
    if (sdlDisplay.texture) SDL_DestroyTexture(sdlDisplay.texture);
    sdlDisplay.texture = nullptr;
    createTexture(sdlDisplay.textureFormat);
}

bool failOpen(const char* what) {
    fprintf(stderr, "Cannot open the display: %s: %s\n", what, SDL_GetError());
    sdlDisplayClose();
    return false;
}

}  // namespace

RowConverter converterForSdlFormat(uint32_t format) {
    if (SDL_ISPIXELFORMAT_FOURCC(format)) return nullptr;
    int bitsPerPixel = 0;
    Uint32 red = 0, green = 0, blue = 0, alpha = 0;
    if (!SDL_PixelFormatEnumToMasks(format, &bitsPerPixel, &red, &green, &blue, &alpha)) return nullptr;
    // SDL counts the bits that carry colour (15 for 5-5-5, 24 for the padded 32-bit layouts);
    // the table counts the bits a pixel occupies.
    return selectRowConverter(SDL_BYTESPERPIXEL(format) * 8u, red, green, blue);
}

int textureFormatCandidates(uint32_t windowFormat, const uint32_t* rendererFormats, int rendererFormatCount,
                              uint32_t* out, int capacity) {
    int count = 0;
    for (int i = 0; i < rendererFormatCount; ++i) {
        if (rendererFormats[i] == windowFormat) addCandidate(windowFormat, out, capacity, count);
    }
    for (int i = 0; i < rendererFormatCount; ++i) addCandidate(rendererFormats[i], out, capacity, count);
    for (uint32_t format : fallbackFormats) addCandidate(format, out, capacity, count);
    return count;
}

SDL_Rect fitKeepingAspect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
    SDL_Rect rect;
    const int64_t wide = int64_t{outputWidth} * pictureHeight;
    const int64_t tall = int64_t{outputHeight} * pictureWidth;
    if (wide >= tall) {  // output wider than the picture: bars left and right
        rect.h = outputHeight;
        rect.w = static_cast<int>(tall / pictureHeight);
    } else {
        rect.w = outputWidth;
        rect.h = static_cast<int>(wide / pictureWidth);
    }
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

bool isFallbackVideoDriver(const char* currentDriver, const char* requestedDrivers) {
    if (!currentDriver) return true;
    bool invisible = false;
    for (const char* name : invisibleVideoDrivers) invisible = invisible || SDL_strcasecmp(currentDriver, name) == 0;
    if (!invisible) return false;
    // SDL_VIDEODRIVER may list several drivers separated by commas.
    const size_t length = strlen(currentDriver);
    for (const char* item = requestedDrivers; item && *item;) {
        const char* end = strchr(item, ',');
        const size_t itemLength = end ? static_cast<size_t>(end - item) : strlen(item);
        if (itemLength == length && SDL_strncasecmp(item, currentDriver, length) == 0) return false;
        item = end ? end + 1 : nullptr;
    }
    return true;
}

bool sdlDisplayOpen(const char* title, int width, int height, uint32_t windowFlags) {
    sdlDisplay.width = width;
    sdlDisplay.height = height;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failOpen("video");
    sdlDisplay.videoStarted = true;
    if (isFallbackVideoDriver(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        fprintf(stderr, "Cannot open the display: no X server or Wayland compositor to show it on\n");
        sdlDisplayClose();
        return false;
    }
    // A desktop-fullscreen window is also made borderless and as large as the screen: without a
    // window manager to carry out the fullscreen request it would stay at the picture's size.
    SDL_Rect area = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    if ((windowFlags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
        if (SDL_GetDisplayBounds(0, &area) != 0) return failOpen("screen size");
        windowFlags |= SDL_WINDOW_BORDERLESS;
    }
    sdlDisplay.window = SDL_CreateWindow(title, area.x, area.y, area.w, area.h, windowFlags);
    if (!sdlDisplay.window) return failOpen("window");
    if (SDL_Surface* icon = createWindowIcon()) {
        SDL_SetWindowIcon(sdlDisplay.window, icon);
        SDL_FreeSurface(icon);
    }
    sdlDisplay.renderer = SDL_CreateRenderer(sdlDisplay.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!sdlDisplay.renderer) return failOpen("renderer");
    if (!chooseTexture()) return failOpen("no texture in a usable pixel format");
    SDL_DisableScreenSaver();
    return true;
}

int sdlDisplayDraw(const uint32_t* image, const SDL_Rect& destination) {
    if (!sdlDisplay.texture) recreateTexture();
    if (!sdlDisplay.texture) return 0;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdlDisplay.texture, nullptr, &pixels, &pitch) != 0) return 0;
    uint8_t* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < sdlDisplay.height; ++y, row += pitch)
        sdlDisplay.converter(image + static_cast<size_t>(y) * static_cast<size_t>(sdlDisplay.width), row, sdlDisplay.width);
    SDL_UnlockTexture(sdlDisplay.texture);
    SDL_SetRenderDrawColor(sdlDisplay.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdlDisplay.renderer);
    SDL_RenderCopy(sdlDisplay.renderer, sdlDisplay.texture, nullptr, &destination);
    SDL_RenderPresent(sdlDisplay.renderer);  // waits for the vertical blank
    return 1;
}

void sdlDisplayOutputSize(int* width, int* height) {
    if (SDL_GetRendererOutputSize(sdlDisplay.renderer, width, height) != 0)
        SDL_GetWindowSize(sdlDisplay.window, width, height);
}

bool sdlDisplayHandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return true;
        case SDL_WINDOWEVENT:
            return event.window.event == SDL_WINDOWEVENT_CLOSE;
        case SDL_KEYDOWN:
            return event.key.keysym.sym == SDLK_ESCAPE;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            recreateTexture();
            return false;
        default:
            return false;
    }
}

void sdlDisplayClose() {
    if (sdlDisplay.texture) SDL_DestroyTexture(sdlDisplay.texture);
    if (sdlDisplay.renderer) SDL_DestroyRenderer(sdlDisplay.renderer);
    if (sdlDisplay.window) SDL_DestroyWindow(sdlDisplay.window);
    if (sdlDisplay.videoStarted) {
        SDL_EnableScreenSaver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    sdlDisplay = SdlDisplay{};
}
