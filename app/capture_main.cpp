// player_capture: renders the piece frame by frame, exactly, faster than real time.
#include <cstdio>

#include "app/capture.h"
#include "app/sys.h"
#include "engine/engine.h"
#include "music/music.h"
#include "render/kernels.h"

namespace {

// The demo in the working directory.
constexpr const char* DEMO_DIR = "";

}  // namespace

int main(int argc, char** argv) {
    Capture capture;
    const int exitCode = parseCaptureArguments(argc, argv, &capture.settings);
    if (exitCode >= 0) return exitCode;
    if (!captureBegin(capture)) return 1;
    setbuf(stdout, nullptr);
    Engine* engine = engine_start(consoleReporter(), renderCpuFlags());
    if (!engine) sys_exit(1);
    captureClockLoad(capture.clock, MUSIC_PATH);
    if (!engine_load(engine, DEMO_DIR)) {
        // Nothing to show: the report has been given, the run ends.
        captureFinish(capture, engine);
        sys_exit(1);
    }
    captureClockStart(capture.clock);

    bool goOn = true;
    while (goOn && !engine_has_ended(engine)) {
        const int32_t ms = captureClockTime(capture.clock, captureTimeMs(capture.settings, capture.frameIndex));
        const uint16_t* frame = engine_frame(engine, ms);
        goOn = captureFrame(capture, engine, frame);
    }
    // The process ends at once: no destructors race with the PNG writers' exit.
    sys_exit(captureFinish(capture, engine) ? 0 : 1);
}
