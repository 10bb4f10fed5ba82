// The zoom commands of the windowed display: 1x, 2x and 4x the window's normal outer size,
// centred on the screen.
#pragma once
#include <SDL.h>

constexpr int ZOOM_1X_COMMAND = 1025;
constexpr int ZOOM_2X_COMMAND = 1026;
constexpr int ZOOM_4X_COMMAND = 1028;

// The command a key issues (keys 1, 2, 4 and their keypad twins), or 0.
int zoomCommandForKey(const SDL_Keysym& key);

// The window's client area after zoom command `command` (an id from 1024 to 1039, factor = its
// low three bits): the outer size (client `width` x `height` plus the frame) times the factor,
// centred on `screen` (rounding down, so a window larger than the screen gets a negative
// position), returned as the client area's position and size. Returns false for other ids and
// for a factor of 0.
bool zoomedClientArea(int command, const SDL_Rect& screen, int width, int height, int frameLeft, int frameTop,
                        int frameRight, int frameBottom, SDL_Rect* client);
