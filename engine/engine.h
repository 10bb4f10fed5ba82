// The engine: what turns a demo directory and a music time into a picture. A front end (the
// players, the capture, a browser page, a test) owns the loop, the events, the sound and the
// end of the process, and drives the engine through these calls, each of which returns.
//
//   Engine* engine = engine_start(reporter, renderCpuFlags());   // start-up lines, tables, buffers
//   ... the front end loads its soundtrack ...
//   if (!engine_load(engine, demoDir)) ...                         // script and pictures
//   while (!engine_has_ended(engine)) {
//       engine_frame(engine, music_time_ms());                     // composes and doubles
//       show(engine_screen(engine));
//   }
//   engine_destroy(engine);
//
// Any number of engines may live in one process; they share only the lookup tables, which are
// built once from their formulas and never change.
#pragma once
#include <cstdint>

#include "base/frame_size.h"
#include "base/report.h"

constexpr double MS_PER_TICK = 14.28;
constexpr int32_t PLAY_LENGTH_TICKS = 12700;

struct Engine;

// Start-up: prints "Initializing Demo - Engine", "Found", "Now I'm busy ... ", builds the lookup
// tables (once per process) and allocates this engine's work frames, displacement map, scene and
// screen image, then prints "Done" and "OK". `cpuFlags` chooses the pass kernels
// (renderCpuFlags() for this processor, 0 for the plain ones). Returns null when memory runs
// out, after "Out of memory: cannot allocate the WHAT (N bytes)".
Engine* engine_start(const Reporter& reporter, uint32_t cpuFlags);

// Loading, below `demoDir` (null or "" for the working directory): the fallback picture into
// slot 0, the scene's presets, the displacement map, then the script and its pictures; the view
// set to 1:1, the frames cleared and the timeline at the script's start tick. Every problem is
// reported through the engine's reporter as the scene loader describes. Returns false when the
// script cannot be loaded: there is nothing to show, and the front end ends the run.
bool engine_load(Engine* engine, const char* demoDir);

// One frame at music time `musicMs`: the frames rotate, the tick becomes
// trunc(musicMs / MS_PER_TICK + startTick), the scene is composed at that tick and doubled into
// the screen image. Returns the composed 320x240 RGB565 frame, valid until the next call.
const uint16_t* engine_frame(Engine* engine, int32_t musicMs);

// Loads the script and its pictures again below `demoDir` into a new scene, reporting through
// `reporter` (a reload has no key waits or boxes to show: pass one without them). On success the
// new scene replaces the current one at the same tick; when the script cannot be loaded the
// current scene stays and false is returned. Pictures that cannot be loaded are reported and
// left empty, as at engine_load.
bool engine_reload(Engine* engine, const char* demoDir, const Reporter& reporter);

// The files the loaded demo is made of, relative to its directory as the script spells them:
// the script, the fallback picture, then the picture of every image slot that names one.
int32_t engine_file_count(const Engine* engine);
const char* engine_file_name(const Engine* engine, int32_t index);

// Clears the work frames as engine_load does, so that the next frame is composed as the first
// frame after a start at its time: what a seek shows.
void engine_clear_frames(Engine* engine);

// Lets a front end end the run while a frame is being composed: after every object the engine
// asks `requested(context)`, and when it answers true the frame stops there (left incomplete,
// not doubled into the screen image) and engine_frame returns. A scene whose frame takes
// seconds can so be ended at once. Null turns the question off (the default).
void engine_set_interrupt(Engine* engine, bool (*requested)(void* context), void* context);

// The 640x480 0x00RRGGBB screen image of the last frame (black before the first).
const uint32_t* engine_screen(const Engine* engine);

// The tick of the last frame (the start tick before the first).
int32_t engine_tick(const Engine* engine);
// The script's start tick.
int32_t engine_start_tick(const Engine* engine);

// True once the last frame's tick has run PLAY_LENGTH_TICKS past the start tick.
bool engine_has_ended(const Engine* engine);

// Frees everything the engine allocated. Null is allowed.
void engine_destroy(Engine* engine);

// ---- The arithmetic of the frame clock, for front ends and tests --------------------------

// tick = trunc(ms / 14.28 + startTick) in double precision (limited to the 32-bit range).
int32_t tickFromMusicTime(int32_t ms, int32_t startTick);

// The first music time (in whole ms, at least 0) at which the tick is at least `tick`: where a
// seek to a tick goes.
int32_t musicTimeOfTick(int32_t tick, int32_t startTick);

// The end test: the tick has run PLAY_LENGTH_TICKS past the start.
bool playHasEnded(int32_t tick, int32_t startTick);
