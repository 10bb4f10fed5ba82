// The display: one interface, two back ends chosen at link time. Both show the picture in a
// window or fullscreen and switch between the two; they differ in how they start (player_fs
// fullscreen, player_win in a window) and in what they do while another window has the focus.
#pragma once
#include <cstdint>

struct DisplaySettings {
    int32_t startMode = 0;      // 0: the back end's own; 1: fullscreen; 2: window
    int32_t zoom = 1;           // the window's zoom: 1, 2 or 4 (see display_zoom)
    bool vsync = true;          // wait for the display's refresh when presenting
    bool integerScale = false;  // scale the picture by whole numbers only
};
constexpr int32_t DISPLAY_START_FULLSCREEN = 1;
constexpr int32_t DISPLAY_START_WINDOW = 2;

// Opens the display with `title` as caption for a picture of width x height. Returns true on
// success, false on failure (no display server, no renderer, no usable pixel format; the
// reason is printed on standard error); the caller then ends with exit code 1.
bool display_create(const char* title, int width, int height, const DisplaySettings& settings);

// The keys the players act on; every other key is ignored.
enum class DisplayKey {
    ESCAPE, SPACE, LEFT, RIGHT, PAGE_UP, PAGE_DOWN, HOME, ENTER, TAB,
    F11, F12, ZOOM_1, ZOOM_2, ZOOM_4, LEFT_BRACKET, RIGHT_BRACKET, BACKSLASH, MINUS, EQUALS,
};

struct DisplayEvent {
    enum class Type { QUIT, KEY } type;  // QUIT: the window was closed
    DisplayKey key;                      // with KEY
    bool shift, alt;                     // modifiers held with the key
};

// Takes the next event the caller acts on into *event; false when none is pending. Events of
// the window itself (resizing, a renderer reset, the focus) are handled in here.
bool display_poll(DisplayEvent* event);

// True when the window was closed or Escape pressed since the last display_poll; the events stay
// for display_poll. For a front end that must notice them in the middle of a long frame.
bool display_quit_pending();

// Converts `image` (width x height pixels 0x00RRGGBB, rows of width pixels) into the display
// surface and shows it: scaled to the largest size of the picture's aspect that fits (whole
// numbers only with integerScale), centred between black bars, nearest neighbour. A frame that
// cannot be drawn (the surface could not be locked) is skipped.
void display_present(const uint32_t* image);

// Switches between fullscreen (true) and a window (false); the window gets back its size.
void display_set_fullscreen(bool fullscreen);
bool display_is_fullscreen();

// Gives the window a client area of exactly `factor` (1, 2 or 4) times the picture, every
// picture pixel factor x factor screen pixels; a smaller whole factor where that does not fit
// the screen's usable area. The window is kept on the screen. Leaves fullscreen first.
void display_zoom(int32_t factor);

// Restores the desktop (pointer, screen saver, window). Safe to call more than once.
void display_shutdown();
