// The display of player_win: it starts in an ordinary resizable window, centred on the desktop,
// with the arrow pointer, at the zoom the settings ask for (keys 1, 2 and 4 change it). The
// picture keeps its 4:3 aspect in any window size, between black bars.
#include "display/display.h"
#include "display/sdl_display.h"

bool display_create(const char* title, int width, int height, const DisplaySettings& settings) {
    sdlDisplay.pauseWhileUnfocused = false;
    return sdlDisplayOpen(title, width, height, settings, settings.startMode == DISPLAY_START_FULLSCREEN);
}
