// Test program for the display back ends: opens the back end it is linked with, as the players
// do, and shows the probe pattern until Escape or closing the window ends it (exit code 0); the
// zoom keys and Alt+Enter / F11 act as in the players. Prints "format <SDL pixel format>" once
// the display is up and "ready" after a few frames, so a test knows when to look.
//   display_probe [--frames N] [--seconds S] [--animate]
// --animate moves the pattern one pixel to the left every frame, so a test can see whether
// frames are being drawn.
// --frames N ends the run itself after N frames (exit code 0); after S seconds (default 20) the
// probe gives up with exit code 3, so a test that never ends it cannot hang.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame_size.h"
#include "display/display.h"
#include "display/sdl_display.h"
#include "tests/display/probe_pattern.h"

constexpr int READY_AFTER_FRAMES = 5;

// Ends the process as the players do: at once, without the exit handlers of the libraries the
// display loaded (whose leftovers a leak checker would report).
[[noreturn]] void endProbe(int code) {
    fflush(stdout);
    _exit(code);
}

// The players' window keys: Escape or closing the window end the run (false), 1, 2 and 4 zoom,
// Alt+Enter and F11 switch between fullscreen and window (printing the new mode).
bool handleEvents() {
    DisplayEvent event;
    while (display_poll(&event)) {
        if (event.type == DisplayEvent::Type::QUIT || event.key == DisplayKey::ESCAPE) return false;
        if (event.key == DisplayKey::ZOOM_1) display_zoom(1);
        if (event.key == DisplayKey::ZOOM_2) display_zoom(2);
        if (event.key == DisplayKey::ZOOM_4) display_zoom(4);
        if (event.key == DisplayKey::F11 || (event.key == DisplayKey::ENTER && event.alt)) {
            display_set_fullscreen(!display_is_fullscreen());
            printf("fullscreen %s\n", display_is_fullscreen() ? "on" : "off");
        }
    }
    return true;
}

int main(int argc, char** argv) {
    long frameLimit = -1;
    long secondsLimit = 20;
    bool animate = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--animate") == 0) animate = true;
        if (i + 1 < argc && strcmp(argv[i], "--frames") == 0) frameLimit = strtol(argv[i + 1], nullptr, 10);
        if (i + 1 < argc && strcmp(argv[i], "--seconds") == 0) secondsLimit = strtol(argv[i + 1], nullptr, 10);
    }
    setbuf(stdout, nullptr);
    if (!display_create("Display probe", SCREEN_WIDTH, SCREEN_HEIGHT, DisplaySettings{})) return 1;
    printf("format %s\n", SDL_GetPixelFormatName(sdlDisplay.textureFormat));

    std::vector<uint32_t> image(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(secondsLimit) * 1000;
    for (long frame = 1;; ++frame) {
        if (frame == 1 || animate) {
            const int shift = animate ? static_cast<int>(frame % 1024) : 0;
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                for (int x = 0; x < SCREEN_WIDTH; ++x)
                    image[static_cast<size_t>(y) * SCREEN_WIDTH + x] = probePixel(x + shift, y);
            }
        }
        if (!handleEvents()) break;
        display_present(image.data());
        if (frame == READY_AFTER_FRAMES) printf("ready\n");
        if (frame == frameLimit) break;
        if (SDL_GetTicks64() > deadline) {
            fprintf(stderr, "display_probe: nobody ended the run within %ld seconds\n", secondsLimit);
            display_shutdown();
            endProbe(3);
        }
    }
    display_shutdown();
    display_shutdown();  // a second call must do no harm
    endProbe(0);
}
