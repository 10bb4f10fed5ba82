// player_capture: renders the piece frame by frame, exactly, faster than real time.
#include "app/capture.h"
#include "app/demo.h"

int main(int argc, char** argv) {
    const int exitCode = parseCaptureArguments(argc, argv);
    if (exitCode >= 0) return exitCode;
    return demoEntry();
}
