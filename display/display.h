// The display: one interface, two back ends chosen at link time (fullscreen for player_fs,
// a zoomable window for player_win).
#pragma once
#include <cstdint>

constexpr int DISPLAY_WIDTH = 640;
constexpr int DISPLAY_HEIGHT = 480;

// Opens the display with `title` as caption. Returns 1 on success, 0 on failure (no display
// server, no renderer, no usable pixel format); the caller then ends with exit code 1.
int display_create(const char* title, int width, int height);

// Handles pending window events, converts `image` (width x height pixels 0x00RRGGBB, rows of
// width pixels) into the display surface and shows it. Escape or closing the window call
// display_shutdown and end the process with exit code 0 from in here. Returns 1, or 0 when
// nothing could be drawn this frame (the surface could not be locked).
int display_present(const uint32_t* image);

// Restores the desktop (pointer, screen saver, window). Safe to call more than once.
void display_shutdown();
