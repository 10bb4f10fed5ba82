// The windowed display of player_win: an ordinary resizable window, centred on the desktop,
// with the arrow pointer. The 640 x 480 picture is stretched over the whole client area, which
// is read again every frame, so the picture follows any change of the window's size. Keys 1, 2
// and 4 resize the window to 1, 2 or 4 times its normal size.
#include "display/display.h"
#include "display/sdl_display.h"
#include "display/window_zoom.h"

namespace {

// Arithmetic halving that rounds toward minus infinity, also for negative values.
int halfRoundingDown(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

void zoomWindow(int command) {
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdlDisplay.window), &screen) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(sdlDisplay.window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    SDL_Rect client;
    if (!zoomedClientArea(command, screen, sdlDisplay.width, sdlDisplay.height, left, top, right, bottom, &client)) return;
    SDL_SetWindowSize(sdlDisplay.window, client.w, client.h);
    SDL_SetWindowPosition(sdlDisplay.window, client.x, client.y);
}

// Handles the pending events up to the first that ends the run (QUIT); the rest are left.
DisplayEvent pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (sdlDisplayHandleEvent(event)) return DisplayEvent::QUIT;
        if (event.type == SDL_KEYDOWN) {
            if (int command = zoomCommandForKey(event.key.keysym)) zoomWindow(command);
        }
    }
    return DisplayEvent::NONE;
}

}  // namespace

int zoomCommandForKey(const SDL_Keysym& key) {
    // The main row by the key's symbol, the keypad by its position (whatever Num Lock says).
    if (key.sym == SDLK_1 || key.scancode == SDL_SCANCODE_KP_1) return ZOOM_1X_COMMAND;
    if (key.sym == SDLK_2 || key.scancode == SDL_SCANCODE_KP_2) return ZOOM_2X_COMMAND;
    if (key.sym == SDLK_4 || key.scancode == SDL_SCANCODE_KP_4) return ZOOM_4X_COMMAND;
    return 0;
}

bool zoomedClientArea(int command, const SDL_Rect& screen, int width, int height, int frameLeft, int frameTop,
                        int frameRight, int frameBottom, SDL_Rect* client) {
    if ((command & ~0xF) != 0x400) return false;
    const int factor = command & 7;
    if (factor == 0) return false;  // ids 1024 and 1032 would shrink the window to nothing
    const int outerWidth = (width + frameLeft + frameRight) * factor;
    const int outerHeight = (height + frameTop + frameBottom) * factor;
    client->x = screen.x + halfRoundingDown(screen.w - outerWidth) + frameLeft;
    client->y = screen.y + halfRoundingDown(screen.h - outerHeight) + frameTop;
    client->w = outerWidth - frameLeft - frameRight;
    client->h = outerHeight - frameTop - frameBottom;
    return true;
}

bool display_create(const char* title, int width, int height) {
    if (!sdlDisplayOpen(title, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI))
        return false;
    SDL_ShowCursor(SDL_ENABLE);  // SDL's default pointer is the arrow
    return true;
}

DisplayEvent display_present(const uint32_t* image) {
    if (pumpEvents() == DisplayEvent::QUIT) return DisplayEvent::QUIT;
    SDL_Rect whole = {0, 0, 0, 0};
    sdlDisplayOutputSize(&whole.w, &whole.h);
    sdlDisplayDraw(image, whole);
    return DisplayEvent::NONE;
}

void display_shutdown() { sdlDisplayClose(); }
