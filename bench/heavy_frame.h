// The standard heavy frame: eight objects drawn from generated pictures (unscaled, enlarged,
// reduced, translucent), three displacements, bump lighting and the radial blur twice, then the
// doubling into the screen image, composed with the renderer's calls as the frame loop composes
// a frame. Shared by the native benchmark and the browser build's benchmark page, so that both
// measure the same work.
#pragma once
#include <cstdint>
#include <vector>

#include "render/render.h"

// The steps of a heavy frame, timed one by one when asked.
enum HeavyStep { DRAW, DISPLACEMENT_TABLES, DISPLACEMENT, BUMP_LIGHT, RADIAL_BLUR, SCALE, HEAVY_STEP_COUNT };
extern const char* const HEAVY_STEP_NAMES[HEAVY_STEP_COUNT];

struct GeneratedPicture {
    std::vector<uint16_t> pixels;
    Picture picture;
};

// The scene's pictures, by index: the frame's size, a quarter of it, a small one, and twice
// the frame (for the reduction benchmarks; the heavy frame does not draw it).
enum PictureIndex { FULL_FRAME, QUARTER, SMALL, LARGE };

struct HeavyFrameScene {
    Renderer* renderer = nullptr;
    std::vector<GeneratedPicture> pictures;
    std::vector<uint32_t> screen;  // the 640x480 screen image the last step fills
};

// Builds the process-wide tables, a renderer with the kernels `cpuFlags` allows, its
// displacement map and the pictures. False when an allocation failed (the reason printed on
// standard error).
bool heavyFrameStart(HeavyFrameScene* scene, uint32_t cpuFlags);

// Composes one heavy frame on the scene's renderer and doubles it into scene.screen. With
// `stepMicroseconds` (HEAVY_STEP_COUNT entries), adds each step's time to its entry.
void composeHeavyFrame(HeavyFrameScene& scene, double* stepMicroseconds = nullptr);
