/*
 * The SDL code both back ends share: it opens the window, renderer and a streaming texture,
 * converts each frame's 0x00RRGGBB rows into that texture, draws it scaled into a centred
 * rectangle, and turns SDL events into the players' events. All state lives in the one global
 * sdlDisplay, which sdlDisplayOpen fills, the display_* functions read and change, and
 * sdlDisplayClose resets to zero. The texture's layout is picked by trying candidate formats in
 * order until SDL makes one, and its converter is stored beside it so drawing never looks it up
 * again. Leaving fullscreen reapplies the stored zoom to give the window back its size.
 */
#include "display/sdl_display.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

// As a global it starts zero-initialised, so every pointer is null and sdlDisplayClose can run
// before anything was opened.
SdlDisplay sdlDisplay;

namespace {

// Tried when neither the window's format nor any format the renderer lists has a converter:
// the eight layouts, 32-bit first, then 24-bit, then 16-bit.
const uint32_t fallbackFormats[] = {
    SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_BGR24,  SDL_PIXELFORMAT_RGB24,
    SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_BGR555,
};

// Drivers that show nothing; isFallbackVideoDriver compares against them without regard to case.
const char* const invisibleVideoDrivers[] = {"offscreen", "dummy", "evdev"};

// Appends `format` unless `out` is full, the format has no row converter, or it is already listed;
// returns whether it was appended. `count` advances in place, so callers chain calls on one
// counter.
bool addCandidate(uint32_t format, uint32_t* out, int capacity, int& count) {
    if (count >= capacity || !converterForSdlFormat(format)) return false;
    for (int i = 0; i < count; ++i) {
        if (out[i] == format) return false;
    }
    out[count++] = format;
    return true;
}

// Records the texture, its format and its converter only on success, so a failure leaves
// sdlDisplay untouched and the next candidate can be tried. It does not destroy an existing
// texture; recreateTexture does that first.
bool createTexture(uint32_t format) {
    SDL_Texture* texture = SDL_CreateTexture(sdlDisplay.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                             sdlDisplay.width, sdlDisplay.height);
    if (!texture) return false;
    // The converters leave any alpha bits at zero: the picture must be copied, not blended.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    // Each picture pixel becomes a block of output pixels rather than a blend of neighbours.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    sdlDisplay.texture = texture;
    sdlDisplay.textureFormat = format;
    sdlDisplay.converter = converterForSdlFormat(format);
    return true;
}

bool chooseTexture() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdlDisplay.renderer, &info) != 0) return false;
    // Room for every format the renderer can list plus every fallback, and addCandidate drops
    // duplicates, so capacity never cuts a candidate off.
    uint32_t candidates[std::extent_v<decltype(info.texture_formats)> + std::size(fallbackFormats) + 1];
    int count = textureFormatCandidates(SDL_GetWindowPixelFormat(sdlDisplay.window), info.texture_formats,
                                          static_cast<int>(info.num_texture_formats), candidates,
                                          static_cast<int>(std::size(candidates)));
    // The first format SDL accepts wins; false only when every candidate is refused.
    for (int i = 0; i < count; ++i) {
        if (createTexture(candidates[i])) return true;
    }
    return false;
}

// After a renderer reset the old texture is gone; make a new one of the same layout.
void recreateTexture() {
    if (sdlDisplay.texture) SDL_DestroyTexture(sdlDisplay.texture);
    sdlDisplay.texture = nullptr;
    // Reuses the layout chosen at open. On failure the texture stays null and sdlDisplayDraw calls
    // this again on every frame until it succeeds.
    createTexture(sdlDisplay.textureFormat);
}

// Closing resets the whole of sdlDisplay, so the caller can return this false directly with
// nothing left half open.
bool failOpen(const char* what) {
    fprintf(stderr, "Cannot open the display: %s: %s\n", what, SDL_GetError());
    sdlDisplayClose();
    return false;
}

}  // namespace

RowConverter converterForSdlFormat(uint32_t format) {
    // FourCC formats (YUV and similar) have no RGB masks to look up.
    if (SDL_ISPIXELFORMAT_FOURCC(format)) return nullptr;
    int bitsPerPixel = 0;
    Uint32 red = 0, green = 0, blue = 0, alpha = 0;
    // SDL_PixelFormatEnumToMasks reports false for a format it cannot describe as masks.
    if (!SDL_PixelFormatEnumToMasks(format, &bitsPerPixel, &red, &green, &blue, &alpha)) return nullptr;
    // SDL counts the bits that carry colour (15 for 5-5-5, 24 for the padded 32-bit layouts);
    // the table counts the bits a pixel occupies.
    return selectRowConverter(SDL_BYTESPERPIXEL(format) * 8u, red, green, blue);
}

int textureFormatCandidates(uint32_t windowFormat, const uint32_t* rendererFormats, int rendererFormatCount,
                              uint32_t* out, int capacity) {
    int count = 0;
    for (int i = 0; i < rendererFormatCount; ++i) {
        // The window's format goes first, but only when the renderer lists it.
        if (rendererFormats[i] == windowFormat) addCandidate(windowFormat, out, capacity, count);
    }
    // A repeat of the window's format is dropped by addCandidate, so the renderer's own order
    // follows unchanged.
    for (int i = 0; i < rendererFormatCount; ++i) addCandidate(rendererFormats[i], out, capacity, count);
    for (uint32_t format : fallbackFormats) addCandidate(format, out, capacity, count);
    return count;
}

SDL_Rect fitKeepingAspect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
    SDL_Rect rect;
    // Compares width/height ratios by cross-multiplying in 64 bits, with no division and no
    // overflow. Output 1920 x 1080, picture 640 x 480: wide 921600 >= tall 691200, so h = 1080, w
    // = 691200 / 480 = 1440, x = 240, y = 0.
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
    // No driver at all counts as nothing to show on.
    if (!currentDriver) return true;
    bool invisible = false;
    for (const char* name : invisibleVideoDrivers) invisible = invisible || SDL_strcasecmp(currentDriver, name) == 0;
    if (!invisible) return false;
    // SDL_VIDEODRIVER may list several drivers separated by commas.
    const size_t length = strlen(currentDriver);
    // With "x11,dummy" requested and "dummy" current, "x11" fails on length and "dummy" matches,
    // so the user asked for it. A null or empty request skips the loop and the answer is true.
    for (const char* item = requestedDrivers; item && *item;) {
        const char* end = strchr(item, ',');
        const size_t itemLength = end ? static_cast<size_t>(end - item) : strlen(item);
        // The length test stops a request such as "dumm" from matching "dummy" as a prefix.
        if (itemLength == length && SDL_strncasecmp(item, currentDriver, length) == 0) return false;
        item = end ? end + 1 : nullptr;
    }
    return true;
}

SDL_Rect fitAtWholeScale(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
    // Output 1920 x 1080, picture 640 x 480: min(3, 2) = 2, so 1280 x 960 at (320, 60). The scale
    // is 0 when the output is smaller than the picture on either side.
    const int scale = std::min(outputWidth / pictureWidth, outputHeight / pictureHeight);
    if (scale < 1) return fitKeepingAspect(outputWidth, outputHeight, pictureWidth, pictureHeight);
    SDL_Rect rect = {0, 0, pictureWidth * scale, pictureHeight * scale};
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

int zoomedClientArea(int factor, const SDL_Rect& usable, int width, int height, int frameLeft, int frameTop,
                     int frameRight, int frameBottom, SDL_Rect* client) {
    // Factors below 1 count as 1. The loop steps down one at a time and stops at 1 even if 1 does
    // not fit.
    int fitting = factor < 1 ? 1 : factor;
    // Picture 640 x 480, factor 4, usable 1920 x 1040, top frame 30: 4 gives 2560 wide, too wide;
    // 3 gives 1470 high, too tall; 2 gives 1280 x 990, which fits. The client is 1280 x 960 at
    // (320, 55).
    while (fitting > 1 && (width * fitting + frameLeft + frameRight > usable.w ||
                           height * fitting + frameTop + frameBottom > usable.h))
        --fitting;
    const int outerWidth = width * fitting + frameLeft + frameRight;
    const int outerHeight = height * fitting + frameTop + frameBottom;
    client->w = width * fitting;
    client->h = height * fitting;
    // max(0, …) keeps the frame's top-left inside `usable` when even factor 1 is too large.
    client->x = usable.x + std::max(0, (usable.w - outerWidth) / 2) + frameLeft;
    client->y = usable.y + std::max(0, (usable.h - outerHeight) / 2) + frameTop;
    return fitting;
}

bool displayKeyFor(const SDL_Keysym& key, DisplayKey* displayKey) {
    // The keypad's digits, minus and plus by position, whatever Num Lock says.
    switch (key.scancode) {
        case SDL_SCANCODE_KP_1: *displayKey = DisplayKey::ZOOM_1; return true;
        case SDL_SCANCODE_KP_2: *displayKey = DisplayKey::ZOOM_2; return true;
        case SDL_SCANCODE_KP_4: *displayKey = DisplayKey::ZOOM_4; return true;
        case SDL_SCANCODE_KP_ENTER: *displayKey = DisplayKey::ENTER; return true;
        case SDL_SCANCODE_KP_MINUS: *displayKey = DisplayKey::MINUS; return true;
        case SDL_SCANCODE_KP_PLUS: *displayKey = DisplayKey::EQUALS; return true;
        default: break;
    }
    switch (key.sym) {
        case SDLK_ESCAPE: *displayKey = DisplayKey::ESCAPE; return true;
        case SDLK_SPACE: *displayKey = DisplayKey::SPACE; return true;
        case SDLK_LEFT: *displayKey = DisplayKey::LEFT; return true;
        case SDLK_RIGHT: *displayKey = DisplayKey::RIGHT; return true;
        case SDLK_PAGEUP: *displayKey = DisplayKey::PAGE_UP; return true;
        case SDLK_PAGEDOWN: *displayKey = DisplayKey::PAGE_DOWN; return true;
        case SDLK_HOME: *displayKey = DisplayKey::HOME; return true;
        case SDLK_RETURN: *displayKey = DisplayKey::ENTER; return true;
        case SDLK_TAB: *displayKey = DisplayKey::TAB; return true;
        case SDLK_F11: *displayKey = DisplayKey::F11; return true;
        case SDLK_F12: *displayKey = DisplayKey::F12; return true;
        case SDLK_1: *displayKey = DisplayKey::ZOOM_1; return true;
        case SDLK_2: *displayKey = DisplayKey::ZOOM_2; return true;
        case SDLK_4: *displayKey = DisplayKey::ZOOM_4; return true;
        case SDLK_LEFTBRACKET: *displayKey = DisplayKey::LEFT_BRACKET; return true;
        case SDLK_RIGHTBRACKET: *displayKey = DisplayKey::RIGHT_BRACKET; return true;
        case SDLK_BACKSLASH: *displayKey = DisplayKey::BACKSLASH; return true;
        case SDLK_MINUS: *displayKey = DisplayKey::MINUS; return true;
        case SDLK_EQUALS: *displayKey = DisplayKey::EQUALS; return true;
        default: return false;
    }
}

namespace {

// Covers the whole screen the window is on. Also made borderless and screen-sized by hand:
// without a window manager to carry out the fullscreen request the window would stay as it is.
void enterFullscreen() {
    SDL_Rect screen;
    // An index error (-1) falls back to display 0. If the bounds cannot be read, nothing changes
    // and `fullscreen` stays false.
    const int index = std::max(0, SDL_GetWindowDisplayIndex(sdlDisplay.window));
    if (SDL_GetDisplayBounds(index, &screen) != 0) return;
    SDL_SetWindowBordered(sdlDisplay.window, SDL_FALSE);
    SDL_SetWindowPosition(sdlDisplay.window, screen.x, screen.y);
    SDL_SetWindowSize(sdlDisplay.window, screen.w, screen.h);
    SDL_SetWindowFullscreen(sdlDisplay.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(sdlDisplay.window);
    sdlDisplay.fullscreen = true;
    // display_present draws at once instead of skipping frames until a focus event arrives.
    sdlDisplay.focused = true;
}

// Sizes and places the window for the zoom factor; see zoomedClientArea.
void applyZoom(int32_t factor) {
    const int index = std::max(0, SDL_GetWindowDisplayIndex(sdlDisplay.window));
    SDL_Rect usable;
    // Usable bounds first, the full bounds if those fail; with neither, nothing changes, not even
    // the stored zoom.
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0 && SDL_GetDisplayBounds(index, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Borders SDL cannot report count as zero.
    if (SDL_GetWindowBordersSize(sdlDisplay.window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    SDL_Rect client;
    zoomedClientArea(factor, usable, sdlDisplay.width, sdlDisplay.height, left, top, right, bottom, &client);
    SDL_SetWindowSize(sdlDisplay.window, client.w, client.h);
    SDL_SetWindowPosition(sdlDisplay.window, client.x, client.y);
    // The requested factor is stored, not the one that fitted, so a later leaveFullscreen asks for
    // it again.
    sdlDisplay.zoom = factor;
}

void leaveFullscreen() {
    SDL_SetWindowFullscreen(sdlDisplay.window, 0);
    SDL_SetWindowBordered(sdlDisplay.window, SDL_TRUE);
    SDL_ShowCursor(SDL_ENABLE);  // SDL's default pointer is the arrow
    sdlDisplay.fullscreen = false;
    sdlDisplay.focused = true;
    // Gives the window back its zoomed size and position after the screen-sized fullscreen
    // geometry.
    applyZoom(sdlDisplay.zoom);
}

}  // namespace

bool sdlDisplayOpen(const char* title, int width, int height, const DisplaySettings& settings, bool fullscreen) {
    sdlDisplay.width = width;
    sdlDisplay.height = height;
    sdlDisplay.integerScale = settings.integerScale;
    sdlDisplay.zoom = settings.zoom;
    sdlDisplay.focused = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failOpen("video");
    sdlDisplay.videoStarted = true;
    if (isFallbackVideoDriver(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        fprintf(stderr, "Cannot open the display: no X server or Wayland compositor to show it on\n");
        sdlDisplayClose();
        return false;
    }
    SDL_Rect area = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    uint32_t windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) {
        // The fullscreen window is created screen-sized at display 0's origin.
        if (SDL_GetDisplayBounds(0, &area) != 0) return failOpen("screen size");
        windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    }
    sdlDisplay.window = SDL_CreateWindow(title, area.x, area.y, area.w, area.h, windowFlags);
    if (!sdlDisplay.window) return failOpen("window");
    // The icon is optional; without one SDL keeps its default.
    if (SDL_Surface* icon = createWindowIcon()) {
        SDL_SetWindowIcon(sdlDisplay.window, icon);
        SDL_FreeSurface(icon);
    }
    sdlDisplay.renderer = SDL_CreateRenderer(sdlDisplay.window, -1, settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!sdlDisplay.renderer) return failOpen("renderer");
    // Needs the renderer made above; the texture's formats come from its info.
    if (!chooseTexture()) return failOpen("no texture in a usable pixel format");
    SDL_DisableScreenSaver();
    sdlDisplay.fullscreen = fullscreen;
    if (fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_RaiseWindow(sdlDisplay.window);
    } else {
        SDL_ShowCursor(SDL_ENABLE);
        // At zoom 1 the window already has the picture's size from creation; other zooms resize it
        // and place it again.
        if (settings.zoom != 1) applyZoom(settings.zoom);
    }
    return true;
}

bool display_poll(DisplayEvent* event) {
    SDL_Event e;
    // Events handled here (focus, resets, unmapped keys, unwanted repeats) are consumed, and the
    // loop goes on to the next. The first event for the caller returns at once.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                *event = DisplayEvent{DisplayEvent::Type::QUIT, DisplayKey::ESCAPE, false, false};
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    *event = DisplayEvent{DisplayEvent::Type::QUIT, DisplayKey::ESCAPE, false, false};
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) sdlDisplay.focused = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) sdlDisplay.focused = false;
                break;
            case SDL_KEYDOWN: {
                DisplayKey key;
                if (!displayKeyFor(e.key.keysym, &key)) break;
                // A held key repeats only where that means something: the seek keys.
                const bool seeks = key == DisplayKey::LEFT || key == DisplayKey::RIGHT || key == DisplayKey::PAGE_UP ||
                                   key == DisplayKey::PAGE_DOWN;
                if (e.key.repeat && !seeks) break;
                const Uint16 mod = e.key.keysym.mod;
                *event = DisplayEvent{DisplayEvent::Type::KEY, key, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0};
                return true;
            }
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // After a reset the texture is made again from the stored format.
                recreateTexture();
                break;
            default:
                break;
        }
    }
    return false;
}

bool display_quit_pending() {
    // Peeking leaves the events queued for display_poll; at most 64 of each kind are looked at.
    SDL_PumpEvents();
    SDL_Event events[64];
    // Each kind apart, so that many events of one kind cannot hide another.
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < count; ++i)
        if (events[i].key.keysym.sym == SDLK_ESCAPE) return true;
    return false;
}

void display_present(const uint32_t* image) {
    // Without a draw, RenderPresent's vsync wait is skipped; the 1 ms sleep stops the frame loop
    // from spinning at full speed meanwhile.
    if (sdlDisplay.fullscreen && sdlDisplay.pauseWhileUnfocused && !sdlDisplay.focused) {
        SDL_Delay(1);
        return;
    }
    int outputWidth = 0, outputHeight = 0;
    // Output pixels, not window size, because the destination rectangle is in renderer output
    // pixels.
    sdlDisplayOutputSize(&outputWidth, &outputHeight);
    const SDL_Rect destination =
        sdlDisplay.integerScale ? fitAtWholeScale(outputWidth, outputHeight, sdlDisplay.width, sdlDisplay.height)
                                : fitKeepingAspect(outputWidth, outputHeight, sdlDisplay.width, sdlDisplay.height);
    sdlDisplayDraw(image, destination);
}

void display_set_fullscreen(bool fullscreen) {
    // Without a window or with no change this does nothing, so repeated calls raise nothing and
    // reapply no zoom.
    if (!sdlDisplay.window || fullscreen == sdlDisplay.fullscreen) return;
    if (fullscreen) enterFullscreen();
    else leaveFullscreen();
}

bool display_is_fullscreen() { return sdlDisplay.fullscreen; }

void display_zoom(int32_t factor) {
    if (!sdlDisplay.window) return;
    // Stored first so that leaveFullscreen's applyZoom uses the new factor.
    sdlDisplay.zoom = factor;
    if (sdlDisplay.fullscreen) leaveFullscreen();
    else applyZoom(factor);
}

void display_shutdown() {
    // The pointer is only touched while the video subsystem is still up.
    if (sdlDisplay.videoStarted) SDL_ShowCursor(SDL_ENABLE);
    sdlDisplayClose();
}

bool sdlDisplayDraw(const uint32_t* image, const SDL_Rect& destination) {
    if (!sdlDisplay.texture) recreateTexture();
    if (!sdlDisplay.texture) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdlDisplay.texture, nullptr, &pixels, &pitch) != 0) return false;
    uint8_t* row = static_cast<uint8_t*>(pixels);
    // The source advances by `width` pixels per row, the texture by `pitch` bytes, which may
    // exceed the width in bytes. Each converter call writes exactly one row of `width` pixels.
    for (int y = 0; y < sdlDisplay.height; ++y, row += pitch)
        sdlDisplay.converter(image + static_cast<size_t>(y) * static_cast<size_t>(sdlDisplay.width), row, sdlDisplay.width);
    SDL_UnlockTexture(sdlDisplay.texture);
    SDL_SetRenderDrawColor(sdlDisplay.renderer, 0, 0, 0, 255);
    // Clearing to black paints the bars around `destination`.
    SDL_RenderClear(sdlDisplay.renderer);
    SDL_RenderCopy(sdlDisplay.renderer, sdlDisplay.texture, nullptr, &destination);
    SDL_RenderPresent(sdlDisplay.renderer);  // waits for the vertical blank (with vsync)
    return true;
}

void sdlDisplayOutputSize(int* width, int* height) {
    // Falls back to the window size when the renderer cannot report its output.
    if (SDL_GetRendererOutputSize(sdlDisplay.renderer, width, height) != 0)
        SDL_GetWindowSize(sdlDisplay.window, width, height);
}

void sdlDisplayClose() {
    // Texture before renderer before window, each belonging to the next.
    if (sdlDisplay.texture) SDL_DestroyTexture(sdlDisplay.texture);
    if (sdlDisplay.renderer) SDL_DestroyRenderer(sdlDisplay.renderer);
    if (sdlDisplay.window) SDL_DestroyWindow(sdlDisplay.window);
    if (sdlDisplay.videoStarted) {
        SDL_EnableScreenSaver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Zeroes every field, so a second call passes all the null checks and does nothing. It also
    // clears pauseWhileUnfocused, which a back end must set again before opening again.
    sdlDisplay = SdlDisplay{};
}
