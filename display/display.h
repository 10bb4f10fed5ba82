// The display: one interface, two back ends chosen at link time (fullscreen for player_fs,
// a zoomable window for player_win).
#pragma once
#include <cstdint>

// Opens the display with `title` as caption. Returns true on success, false on failure (no
// display server, no renderer, no usable pixel format; the reason is printed on standard
// error); the caller then ends with exit code 1.
bool display_create(const char* title, int width, int height);

// What the viewer asked for while a frame was presented.
enum class DisplayEvent {
    NONE,  // nothing: go on
    QUIT,  // Escape, or the window was closed: the run ends (the caller shuts down, exit code 0)
};

// Handles pending window events, converts `image` (width x height pixels 0x00RRGGBB, rows of
// width pixels) into the display surface and shows it. A frame that cannot be drawn (the
// surface could not be locked) is skipped. After a QUIT nothing more is drawn.
DisplayEvent display_present(const uint32_t* image);

// Restores the desktop (pointer, screen saver, window). Safe to call more than once.
void display_shutdown();
