// The fullscreen display of player_fs: a borderless window over the whole desktop without a
// mode switch (many of today's displays refuse or dislike a 640 x 480 mode). The picture is
// scaled to the largest 4:3 area that fits, centred between black bars, with nearest-neighbour
// sampling so that a whole-number scale stays sharp. The pointer is hidden and the screen saver
// kept off for the run.
#include "display/display.h"
#include "display/sdl_display.h"

namespace {

// Drawing pauses while another window has the input focus; the main loop and its clock go on.
// The window asks for the focus when it opens, so it starts out active: without a window
// manager no focus event ever arrives.
bool active;

// Handles the pending events up to the first that ends the run (QUIT); the rest are left.
DisplayEvent pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (sdlDisplayHandleEvent(event)) return DisplayEvent::QUIT;
        if (event.type != SDL_WINDOWEVENT) continue;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) active = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) active = false;
    }
    return DisplayEvent::NONE;
}

}  // namespace

bool display_create(const char* title, int width, int height) {
    if (!sdlDisplayOpen(title, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI))
        return false;
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(sdlDisplay.window);
    active = true;
    return true;
}

DisplayEvent display_present(const uint32_t* image) {
    if (pumpEvents() == DisplayEvent::QUIT) return DisplayEvent::QUIT;
    if (!active) {
        SDL_Delay(1);
        return DisplayEvent::NONE;
    }
    int outputWidth = 0, outputHeight = 0;
    sdlDisplayOutputSize(&outputWidth, &outputHeight);
    sdlDisplayDraw(image, fitKeepingAspect(outputWidth, outputHeight, sdlDisplay.width, sdlDisplay.height));
    return DisplayEvent::NONE;
}

void display_shutdown() {
    if (sdlDisplay.videoStarted) SDL_ShowCursor(SDL_ENABLE);
    sdlDisplayClose();
    active = false;
}
