// What the fullscreen and windowed back ends share: the SDL window, renderer and the streaming
// texture the picture is converted into, the choice of the texture's pixel layout, and the
// events both treat alike. Internal to display/.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "display/convert.h"

#include "display/display.h"

struct SdlDisplay {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;        // width x height, streaming; null while it could not be (re)made
    uint32_t textureFormat;      // an SDL_PIXELFORMAT_* value with a row converter
    RowConverter converter;
    int width;
    int height;
    bool videoStarted;           // SDL's video subsystem is initialised and must be shut down
    bool fullscreen;             // covering the screen rather than in a window
    bool integerScale;           // whole-number scales only
    bool pauseWhileUnfocused;    // draw nothing while another window has the focus (fullscreen)
    bool focused;                // the window has the input focus (or nothing said otherwise)
    int32_t zoom;                // the window's zoom, given back when leaving fullscreen
};

extern SdlDisplay sdlDisplay;

// The row converter for an SDL pixel format: its bytes per pixel x 8 and its colour masks looked
// up in the converter table (an alpha mask plays no part). Null for other formats.
RowConverter converterForSdlFormat(uint32_t format);

// The texture formats to try, best first: the window's own format when the renderer lists it,
// then the renderer's listed formats in order, then the eight layouts from 32 to 16 bits; only
// formats with a converter, each once. Returns how many were written to `out` (at most
// `capacity`).
int textureFormatCandidates(uint32_t windowFormat, const uint32_t* rendererFormats, int rendererFormatCount,
                              uint32_t* out, int capacity);

// The largest rectangle of the picture's aspect ratio that fits the output, centred: the black
// bars of the fullscreen display.
SDL_Rect fitKeepingAspect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight);

// True when SDL picked its invisible "offscreen" or "dummy" video driver although the user did
// not ask for it through SDL_VIDEODRIVER: there is no display to show anything on.
bool isFallbackVideoDriver(const char* currentDriver, const char* requestedDrivers);

// Starts SDL video, opens the window (fullscreen over the primary screen, or centred at the
// settings' zoom), sets its icon, makes a renderer (with vsync unless the settings say no) and
// the width x height streaming texture. On failure prints one line on standard error, closes
// what was made and returns false. `fullscreen` is the start mode the back end chose.
bool sdlDisplayOpen(const char* title, int width, int height, const DisplaySettings& settings, bool fullscreen);

// The largest rectangle of the picture's aspect at a whole-number scale that fits the output,
// centred; the aspect fit when not even scale 1 fits.
SDL_Rect fitAtWholeScale(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight);

// The window's client area for zoom `factor`: factor x the picture, or the largest smaller whole
// factor whose outer window (client plus the frame) fits `usable`; centred on `usable` and never
// off its top-left. Returns the factor used.
int zoomedClientArea(int factor, const SDL_Rect& usable, int width, int height, int frameLeft, int frameTop,
                     int frameRight, int frameBottom, SDL_Rect* client);

// The player key for an SDL key (keys 1, 2, 4 also on the keypad, whatever Num Lock says);
// false for keys the players ignore.
bool displayKeyFor(const SDL_Keysym& key, DisplayKey* displayKey);

// Converts `image` into the texture and shows it at `destination` (renderer output pixels) on a
// black background. Returns false when the texture could not be locked (nothing shown).
bool sdlDisplayDraw(const uint32_t* image, const SDL_Rect& destination);

// The renderer's output size in pixels (differs from the window size on HiDPI screens).
void sdlDisplayOutputSize(int* width, int* height);


// Destroys texture, renderer and window and stops SDL video. Safe to call more than once.
void sdlDisplayClose();

// The window icon, 32 x 32 ARGB. The caller frees it.
SDL_Surface* createWindowIcon();
