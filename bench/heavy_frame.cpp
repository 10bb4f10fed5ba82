#include "bench/heavy_frame.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A colour gradient on an ellipse, black (transparent) outside it, as a sprite is cut out.
GeneratedPicture makePicture(int32_t width, int32_t height, uint32_t seed) {
    GeneratedPicture result;
    result.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double u = (2.0 * x + 1 - width) / width;
            const double v = (2.0 * y + 1 - height) / height;
            const bool outside = u * u + v * v > 1.0;
            const uint32_t red = uint32_t(x * 31 / width);
            const uint32_t green = uint32_t(y * 63 / height);
            const uint32_t blue = (seed + uint32_t(x + y)) & 0x1F;
            result.pixels[size_t(y) * size_t(width) + size_t(x)] =
                outside ? 0 : uint16_t((red << 11) | (green << 5) | blue | 1);
        }
    }
    result.picture = Picture{width, height, result.pixels.data()};
    return result;
}

struct HeavyObject {
    int32_t x, y, width, height;
    PictureIndex picture;
    int32_t opacity;
    int32_t displacement;
};

// Unscaled, enlarged, reduced and translucent objects; three of them distort the frame. The
// pictures are at most the frame's size, as the scene's pictures are.
constexpr HeavyObject HEAVY_FRAME_OBJECTS[] = {
    {0, 0, 320, 240, FULL_FRAME, 63, 0},
    {20, 10, 280, 210, QUARTER, 63, 20000},
    {100, 60, 160, 120, FULL_FRAME, 63, 0},
    {-40, -30, 320, 240, FULL_FRAME, 32, 5000},
    {30, 40, 240, 180, SMALL, 40, 0},
    {60, 20, 200, 150, FULL_FRAME, 20, 12000},
    {80, 60, 160, 120, QUARTER, 63, 0},  // object 6: carries the frame's bump lighting and radial blur
    {0, 0, 320, 240, QUARTER, 50, 0},
};
constexpr int32_t HEAVY_FRAME_BUMP_LIGHT = 40;
constexpr int32_t HEAVY_FRAME_RADIAL_BLUR = 63;

// Runs `step`, adding its time to stepMicroseconds[which] when that is given.
template <typename Step>
void runStep(double* stepMicroseconds, HeavyStep which, Step step) {
    if (stepMicroseconds == nullptr) {
        step();
        return;
    }
    const Clock::time_point start = Clock::now();
    step();
    stepMicroseconds[which] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

const char* const HEAVY_STEP_NAMES[HEAVY_STEP_COUNT] = {
    "DrawImage (8 objects)", "BuildDisplacementTablesForMap (x3)", "ApplyDisplacement (x3)", "ApplyBumpLight",
    "ApplyRadialBlur (x2)",  "scaleToScreen",
};

bool heavyFrameStart(HeavyFrameScene* scene, uint32_t cpuFlags) {
    BuildRenderTables();
    scene->renderer = new Renderer();
    const char* what = nullptr;
    size_t bytes = 0;
    if (!rendererCreate(scene->renderer, cpuFlags, &what, &bytes)) {
        std::fprintf(stderr, "cannot allocate the %s (%zu bytes)\n", what, bytes);
        return false;
    }
    BuildDisplacementMap(scene->renderer->displacement);
    scene->pictures.push_back(makePicture(320, 240, 1));  // the frame's size: drawn unscaled or reduced
    scene->pictures.push_back(makePicture(160, 120, 2));  // enlarged
    scene->pictures.push_back(makePicture(64, 48, 3));    // enlarged a lot
    scene->pictures.push_back(makePicture(640, 480, 4));  // twice the frame: the costliest reduction
    scene->screen.assign(SCREEN_PIXELS, 0);
    return true;
}

// The frame loop's composition on the renderer's three work frames: object 6's effects taken,
// the objects drawn in order, each displacement right after its object, bump lighting into the
// spare frame, the radial blur twice, the view and effects reset; then the doubling into the
// screen image.
void composeHeavyFrame(HeavyFrameScene& scene, double* stepMicroseconds) {
    Renderer& r = *scene.renderer;
    std::swap(r.currentFrame, r.backFrame);
    r.view = ViewTransform{};  // object 6's camera: the 1:1 view
    r.bumpLightStrength = HEAVY_FRAME_BUMP_LIGHT;
    r.radialBlurStrength = HEAVY_FRAME_RADIAL_BLUR;
    for (const HeavyObject& object : HEAVY_FRAME_OBJECTS) {
        runStep(stepMicroseconds, DRAW, [&] {
            DrawImage(r, r.currentFrame, object.x, object.y, object.x + object.width - 1, object.y + object.height - 1,
                      scene.pictures[object.picture].picture, object.opacity);
        });
        if (object.displacement > 0) {
            runStep(stepMicroseconds, DISPLACEMENT_TABLES, [&] {
                BuildDisplacementTablesForMap(r.displacement, float(object.displacement), float(object.displacement));
            });
            runStep(stepMicroseconds, DISPLACEMENT, [&] {
                int32_t offsetX, offsetY;
                DisplacementOffsets(r.effectPhase, &offsetX, &offsetY);
                ApplyDisplacement(r.kernels, r.displacement, r.currentFrame, r.spareFrame, offsetX, offsetY);
            });
            std::swap(r.currentFrame, r.spareFrame);
        }
    }
    if (r.bumpLightStrength > 0) {
        runStep(stepMicroseconds, BUMP_LIGHT,
                [&] { ApplyBumpLight(r.kernels, r.currentFrame, r.spareFrame, r.bumpLightStrength, r.effectPhase); });
        std::swap(r.currentFrame, r.spareFrame);
    }
    if (r.radialBlurStrength > 0) {
        runStep(stepMicroseconds, RADIAL_BLUR, [&] {
            ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
            ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
        });
    }
    r.view = ViewTransform{};
    r.radialBlurStrength = 0;
    r.bumpLightStrength = 0;
    runStep(stepMicroseconds, SCALE, [&] { scaleToScreen(scene.screen.data(), r.currentFrame); });
}
