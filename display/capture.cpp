// display.h for the capture program: no window; every presented frame goes to the capture's
// outputs (files, video encoder) instead of a screen.
#include "app/capture.h"
#include "display/display.h"

int display_create(const char*, int, int) { return captureBegin(); }

int display_present(const uint32_t* image) {
    captureFrame(image);
    return 1;
}

void display_shutdown() { captureFinish(); }
