// The engine's interface for the browser build: a handful of C functions that a JavaScript
// front end calls through the WebAssembly module. The front end writes the demo's files into
// the module's in-memory file system, so loading, case-insensitive names and every report are
// exactly the native engine's. One engine per module instance.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "assets/path.h"
#include "engine/engine.h"
#include "engine/frame_hash.h"
#include "render/kernels.h"
#include "render/table_digest.h"

namespace {

// Output goes to the page's handler as it comes, each piece exactly as the native players
// print it.
EM_JS(void, jsPrint, (const char* text), { Module["onEngineText"](UTF8ToString(text)); });
EM_JS(void, jsMessageBox, (const char* text, const char* caption),
      { Module["onEngineBox"](UTF8ToString(text), UTF8ToString(caption)); });

void printToPage(void*, const char* text) { jsPrint(text); }
// A page cannot stop for a key: the report has been shown, loading goes on as after the key.
void noKeyWait(void*) {}
void boxOnPage(void*, const char* text, const char* caption) { jsMessageBox(text, caption); }

constexpr Reporter PAGE_REPORTER = {nullptr, printToPage, noKeyWait, boxOnPage};

Engine* engine = nullptr;
const uint16_t* lastFrame = nullptr;
// The last frame as 320x240 RGBA bytes, in the screen image's colours (what the canvas shows).
uint8_t frameRgba[FRAME_PIXELS * 4];
std::string resolved;
std::string digests;
char hashText[17];

const char* hexHash(uint64_t hash) {
    snprintf(hashText, sizeof hashText, "%016llx", static_cast<unsigned long long>(hash));
    return hashText;
}

}  // namespace

extern "C" {

// Start-up: prints the start-up lines and allocates the engine. 1 on success, 0 when memory
// ran out (reported). A second call is refused (0).
EMSCRIPTEN_KEEPALIVE int web_start() {
    if (engine) return 0;
    engine = engine_start(PAGE_REPORTER, renderCpuFlags());
    return engine ? 1 : 0;
}

// Loads the demo below `demoDir` in the module's file system, reporting as the native players
// do. 1 when there is something to show, 0 when the script could not be loaded.
EMSCRIPTEN_KEEPALIVE int web_load(const char* demoDir) { return engine && engine_load(engine, demoDir) ? 1 : 0; }

// `path` as it exists below `demoDir`, found as the native players find it (letter case
// ignored); "" when no spelling of it exists. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* web_resolve(const char* demoDir, const char* path) {
    resolved = resolveCasePath(demoDir, path);
    return resolved.c_str();
}

// Composes the frame for music time `musicMs` and returns its tick.
EMSCRIPTEN_KEEPALIVE int web_frame(int musicMs) {
    lastFrame = engine_frame(engine, musicMs);
    return engine_tick(engine);
}

// The last frame as 320x240 RGBA bytes (opaque), converted as the screen image is.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame_rgba() {
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        const uint32_t p = lastFrame ? lastFrame[i] : 0;
        frameRgba[4 * i + 0] = uint8_t((p >> 11) << 3);
        frameRgba[4 * i + 1] = uint8_t(((p >> 5) & 0x3F) << 2);
        frameRgba[4 * i + 2] = uint8_t((p & 0x1F) << 3);
        frameRgba[4 * i + 3] = 0xFF;
    }
    return frameRgba;
}

// The fingerprint player_capture --hashes prints for the last frame: of the 640x480 screen
// image, or with `native` of the composed 320x240 frame. 16 hexadecimal digits.
EMSCRIPTEN_KEEPALIVE const char* web_frame_hash(int native) {
    return hexHash(native ? frameHash(lastFrame) : screenHash(engine_screen(engine)));
}

EMSCRIPTEN_KEEPALIVE int web_tick() { return engine_tick(engine); }
EMSCRIPTEN_KEEPALIVE int web_start_tick() { return engine_start_tick(engine); }
EMSCRIPTEN_KEEPALIVE int web_has_ended() { return engine_has_ended(engine) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int web_ms_of_tick(int tick) { return musicTimeOfTick(tick, engine_start_tick(engine)); }
EMSCRIPTEN_KEEPALIVE int web_play_has_ended(int tick) { return playHasEnded(tick, engine_start_tick(engine)) ? 1 : 0; }

// What a seek shows: the next frame is composed as the first after a start at its time.
EMSCRIPTEN_KEEPALIVE void web_clear_frames() { engine_clear_frames(engine); }

// The length of the piece, for a front end's seeks.
EMSCRIPTEN_KEEPALIVE int web_play_length_ticks() { return PLAY_LENGTH_TICKS; }

// The fingerprints of the renderer's floating-point tables and quantities
// (render/table_digest.h), to compare with a native build's.
EMSCRIPTEN_KEEPALIVE const char* web_table_digests() {
    digests = renderTableDigests();
    return digests.c_str();
}

}  // extern "C"
