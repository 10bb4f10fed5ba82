// The heavy frame of the native benchmark (bench/heavy_frame.h) for the browser build's
// benchmark page, which times each call with performance.now().
#include <emscripten/emscripten.h>

#include "bench/heavy_frame.h"
#include "render/kernels.h"

namespace {

HeavyFrameScene scene;
bool started = false;

}  // namespace

extern "C" {

// 1 when the renderer and pictures are ready (also on later calls), 0 when memory ran out.
EMSCRIPTEN_KEEPALIVE int bench_start() {
    if (!started) started = heavyFrameStart(&scene, renderCpuFlags());
    return started ? 1 : 0;
}

// Composes one heavy frame, doubled into the screen image.
EMSCRIPTEN_KEEPALIVE void bench_frame() { composeHeavyFrame(scene); }

// Composes one heavy frame, adding each step's microseconds to steps[0 .. bench_step_count()).
EMSCRIPTEN_KEEPALIVE void bench_frame_steps(double* steps) { composeHeavyFrame(scene, steps); }
EMSCRIPTEN_KEEPALIVE int bench_step_count() { return HEAVY_STEP_COUNT; }
EMSCRIPTEN_KEEPALIVE const char* bench_step_name(int step) {
    return step >= 0 && step < HEAVY_STEP_COUNT ? HEAVY_STEP_NAMES[step] : "";
}

// The first pixel of the screen image, so that the work cannot be left out.
EMSCRIPTEN_KEEPALIVE unsigned bench_first_pixel() { return scene.screen.empty() ? 0 : scene.screen[0]; }

}  // extern "C"
