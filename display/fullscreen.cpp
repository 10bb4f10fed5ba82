// The display of player_fs: it starts fullscreen, as a borderless window over the whole desktop
// without a mode switch (many of today's displays refuse or dislike a 640 x 480 mode), with the
// pointer hidden, and draws nothing while another window has the input focus (the frame loop
// and its clock go on). The picture is scaled to the largest 4:3 area that fits, centred
// between black bars, with nearest-neighbour sampling so that a whole-number scale stays sharp.
#include "display/display.h"
#include "display/sdl_display.h"

bool display_create(const char* title, int width, int height, const DisplaySettings& settings) {
    sdlDisplay.pauseWhileUnfocused = true;
    return sdlDisplayOpen(title, width, height, settings, settings.startMode != DISPLAY_START_WINDOW);
}
