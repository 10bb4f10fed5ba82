// player_capture: renders the piece frame by frame, exactly, faster than real time.
#include <signal.h>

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
    sys_show_message_box_if_asked(argc, argv);
    Capture capture;
    const int exitCode = parseCaptureArguments(argc, argv, &capture.settings);
    if (exitCode >= 0) return exitCode;
    // A failing ffmpeg shows as a write error, reported with ffmpeg's own words; SIGINT and
    // SIGTERM end the loop at a frame boundary.
    signal(SIGPIPE, SIG_IGN);
    sys_catch_quit_signals();
    const int refused = capturePrepare(capture);
    if (refused >= 0) return refused;

    setbuf(stdout, nullptr);
    Engine* engine = engine_start(consoleReporter(), renderCpuFlags());
    if (!engine) sys_exit(1);
    captureClockLoad(capture.clock, MUSIC_PATH);
    // Nothing to show: the report has been given, the run ends.
    if (!engine_load(engine, DEMO_DIR)) sys_exit(1);
    captureClockStart(capture.clock);

    const CaptureSettings& s = capture.settings;
    const int32_t startTick = engine_start_tick(engine);
    capture.plan = planCapture(s, startTick, captureClockLengthMs(capture.clock));
    const CapturePlan& plan = capture.plan;
    const double lastSeconds = double(captureTimeMs(s, plan.lastComposed)) / 1000;
    if (plan.soundtrackEndsFirst)
        fprintf(stderr, "player_capture: the soundtrack ends before the piece; capture stops at frame %lld (%.3f s)\n",
                static_cast<long long>(plan.lastComposed), lastSeconds);
    if (plan.count() == 0) {
        fprintf(stderr,
                "player_capture: nothing to capture: no frame is in the requested range (the frames run from tick %d "
                "at 0.000 s to tick %d at %.3f s)\n",
                tickFromMusicTime(0, startTick), plan.lastTick, lastSeconds);
        sys_exit(1);
    }
    if (!captureBegin(capture)) sys_exit(captureFinish(capture, false));

    bool interrupted = false;
    while (capture.frameIndex <= plan.lastComposed) {
        if (sys_quit_requested()) {
            interrupted = true;
            break;
        }
        const int32_t ms = captureClockTime(capture.clock, captureTimeMs(s, capture.frameIndex));
        const uint16_t* frame = engine_frame(engine, ms);
        if (!captureFrame(capture, engine, frame)) break;
    }
    // The process ends at once: no destructors race with the PNG writers' exit.
    sys_exit(captureFinish(capture, interrupted));
}
