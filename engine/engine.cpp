// Start-up, loading and the frame of one engine. The soundtrack's position is the only clock:
// every frame turns it into the timeline's tick.
#include "engine/engine.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/compose.h"
#include "render/render.h"
#include "scene/scene.h"

// The engine owns its renderer, scene and screen image, and keeps its own copy of the reporter.
struct Engine {
    Reporter reporter;
    FrameInterrupt interrupt;  // `requested` null: none
    Renderer* renderer;
    Scene* scene;
    uint32_t* screen;  // SCREEN_PIXELS
};

namespace {

// Reports the allocation that failed and frees what was made.
Engine* outOfMemory(Engine* engine, const char* what, size_t bytes) {
    // Tears down whatever the engine already holds through engine_destroy, so each failure point
    // needs no cleanup of its own.
    reportPrint(engine->reporter, "Out of memory: cannot allocate the %s (%zu bytes)\n", what, bytes);
    engine_destroy(engine);
    return nullptr;
}

}  // namespace

Engine* engine_start(const Reporter& reporter, uint32_t cpuFlags) {
    reportPrint(reporter, "Initializing Demo - Engine\n");
    reportPrint(reporter, "Found\n");
    reportPrint(reporter, "Now I'm busy ... \n");

    // calloc zero-fills, so every pointer stays null and the interrupt stays off until set;
    // engine_destroy depends on that for a half-built engine.
    Engine* engine = static_cast<Engine*>(calloc(1, sizeof(Engine)));
    if (!engine) {
        reportPrint(reporter, "Out of memory: cannot allocate the %s (%zu bytes)\n", "engine", sizeof(Engine));
        return nullptr;
    }
    engine->reporter = reporter;
    engine->renderer = new (std::nothrow) Renderer();
    if (!engine->renderer) return outOfMemory(engine, "renderer", sizeof(Renderer));
    const char* what = nullptr;
    size_t bytes = 0;
    // On failure rendererCreate names the buffer that did not fit and its size through what and
    // bytes.
    if (!rendererCreate(engine->renderer, cpuFlags, &what, &bytes)) return outOfMemory(engine, what, bytes);
    engine->scene = createScene();
    if (!engine->scene) return outOfMemory(engine, "scene", sizeof(Scene));
    engine->screen = static_cast<uint32_t*>(calloc(SCREEN_PIXELS, sizeof(uint32_t)));
    if (!engine->screen) return outOfMemory(engine, "screen image", SCREEN_PIXELS * sizeof(uint32_t));
    presetScene(*engine->scene);
    // After the buffers, so that a machine short of memory is told which buffer did not fit.
    BuildRenderTables();

    reportPrint(reporter, "Done");
    reportPrint(reporter, "OK\n");
    return engine;
}

bool engine_load(Engine* engine, const char* demoDir) {
    Scene& scene = *engine->scene;
    Renderer& renderer = *engine->renderer;
    // Restarting the effect phase makes displacement offsets begin from the same point on each
    // load.
    renderer.effectPhase = 0;
    loadFallbackPicture(scene, demoDir, engine->reporter);
    presetScene(scene);
    BuildDisplacementMap(renderer.displacement);
    // When the script fails, the frames are not cleared and the tick keeps its value; the caller
    // is expected to end the run.
    if (!loadScript(scene, demoDir, engine->reporter)) return false;
    renderer.view = ViewTransform{};
    engine_clear_frames(engine);
    // Before the first frame, engine_tick reports this start tick.
    scene.currentTick = scene.startTick;
    return true;
}

// The new scene is built completely before the current one is touched, so any failure leaves the
// engine as it was; the renderer and its frames are not reset.
bool engine_reload(Engine* engine, const char* demoDir, const Reporter& reporter) {
    Scene* fresh = createScene();
    if (!fresh) {
        reportPrint(reporter, "Out of memory: cannot allocate the %s (%zu bytes)\n", "scene", sizeof(Scene));
        return false;
    }
    loadFallbackPicture(*fresh, demoDir, reporter);
    presetScene(*fresh);
    if (!loadScript(*fresh, demoDir, reporter)) {
        destroyScene(fresh);
        return false;
    }
    fresh->currentTick = engine->scene->currentTick;
    destroyScene(engine->scene);
    engine->scene = fresh;
    return true;
}

int32_t engine_file_count(const Engine* engine) {
    const Scene& scene = *engine->scene;
    // Starts at 2 for the script and the fallback picture; slot 0 holds the fallback and is
    // skipped. With slots 1 and 3 named the count is 4.
    int32_t count = 2;
    for (int32_t k = 1; k < scene.imageCount && k < SCENE_CAPACITY; ++k) count += scene.images[k].fileName[0] != '\0';
    return count;
}

const char* engine_file_name(const Engine* engine, int32_t index) {
    if (index == 0) return SCRIPT_PATH;
    if (index == 1) return FALLBACK_PICTURE_PATH;
    const Scene& scene = *engine->scene;
    // Numbers the named slots in the order engine_file_count counts them; a negative or too-large
    // index falls through to null.
    int32_t seen = 2;
    for (int32_t k = 1; k < scene.imageCount && k < SCENE_CAPACITY; ++k) {
        if (scene.images[k].fileName[0] == '\0') continue;
        if (seen++ == index) return scene.images[k].fileName;
    }
    return nullptr;
}

void engine_clear_frames(Engine* engine) {
    // The first frame is composed on the back frame: clear both so no stale memory is ever shown.
    memset(engine->renderer->currentFrame, 0, FRAME_BYTES);
    memset(engine->renderer->backFrame, 0, FRAME_BYTES);
}

const uint16_t* engine_frame(Engine* engine, int32_t musicMs) {
    Scene& scene = *engine->scene;
    Renderer& renderer = *engine->renderer;
    // The frame composed now goes into the buffer that was the back frame, and the previous frame
    // becomes the back frame.
    std::swap(renderer.currentFrame, renderer.backFrame);
    scene.currentTick = tickFromMusicTime(musicMs, scene.startTick);
    const FrameInterrupt* interrupt = engine->interrupt.requested ? &engine->interrupt : nullptr;
    // An interrupted frame is incomplete: the screen keeps the last whole one.
    if (composeFrame(renderer, scene, scene.currentTick, interrupt)) scaleToScreen(engine->screen, renderer.currentFrame);
    // After an interrupt this is the incomplete frame, while the screen image still holds the last
    // whole one.
    return renderer.currentFrame;
}

void engine_set_interrupt(Engine* engine, bool (*requested)(void* context), void* context) {
    engine->interrupt = FrameInterrupt{requested, context};
}

const uint32_t* engine_screen(const Engine* engine) { return engine->screen; }

int32_t engine_tick(const Engine* engine) { return engine->scene->currentTick; }

int32_t engine_start_tick(const Engine* engine) { return engine->scene->startTick; }

bool engine_has_ended(const Engine* engine) {
    return playHasEnded(engine->scene->currentTick, engine->scene->startTick);
}

void engine_destroy(Engine* engine) {
    // A renderer that was never allocated is not passed to rendererDestroy.
    if (!engine) return;
    if (engine->renderer) rendererDestroy(engine->renderer);
    delete engine->renderer;
    destroyScene(engine->scene);
    free(engine->screen);
    free(engine);
}

int32_t tickFromMusicTime(int32_t ms, int32_t startTick) {
    // For example, 1000 ms at start 0 gives 70.028, truncated to 70. The clamps come before the
    // conversion because converting an out-of-range double to int32 is undefined.
    const double tick = ms / MS_PER_TICK + startTick;
    if (tick >= 2147483647.0) return INT32_MAX;
    if (tick <= -2147483648.0) return INT32_MIN;
    return int32_t(tick);
}

int32_t musicTimeOfTick(int32_t tick, int32_t startTick) {
    // Starts from an estimate, then steps down while the previous millisecond already reaches the
    // tick and up while this one does not. For tick 70 at start 0 the estimate is 999, which gives
    // tick 69, so the result is 1000.
    int64_t ms = int64_t((double(tick) - startTick) * MS_PER_TICK);
    // Ticks at or before the start map to 0 ms.
    if (ms < 0) ms = 0;
    if (ms > INT32_MAX) ms = INT32_MAX;  // no millisecond reaches the tick
    while (ms > 0 && tickFromMusicTime(int32_t(ms - 1), startTick) >= tick) --ms;
    while (ms < INT32_MAX && tickFromMusicTime(int32_t(ms), startTick) < tick) ++ms;
    return int32_t(ms);
}

// Widened to 64 bits so a start tick near INT32_MAX cannot overflow the sum.
bool playHasEnded(int32_t tick, int32_t startTick) { return int64_t(tick) >= int64_t(startTick) + PLAY_LENGTH_TICKS; }
