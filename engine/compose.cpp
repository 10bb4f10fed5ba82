// One frame of the piece: the scene drawn in layer order with each object's displacement, and
// object 6's camera and whole-frame passes.
#include "engine/compose.h"

#include <utility>

#include "render/render.h"
#include "scene/scene.h"

namespace {

// Object whose state also carries the camera and the whole-frame effect strengths.
constexpr int32_t EFFECT_OBJECT = 6;

// Adds in unsigned arithmetic so that overflow wraps modulo 2^32 instead of being undefined signed
// overflow: INT32_MAX plus 1 gives INT32_MIN.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Object 6's camera and strengths are read only when the scene holds at least seven objects.
void takeFrameEffects(Renderer& r, const Scene& scene) {
    if (scene.objectCount > EFFECT_OBJECT) {
        const ObjectState& camera = scene.states[EFFECT_OBJECT];
        r.view.panX = camera.cameraX;
        r.view.panY = camera.cameraY;
        r.view.divisor = camera.cameraScale;
        r.radialBlurStrength = camera.radialBlurAmount;
        r.bumpLightStrength = camera.bumpLightAmount;
    } else {
        // Pan and strengths are not touched here; after an earlier composeFrame they hold its
        // reset values, a default view and zero strengths.
        r.view.divisor = VIEW_DIVISOR_DEFAULT;
    }
}

// False when the frame was interrupted.
bool drawObjects(Renderer& r, const Scene& scene, const FrameInterrupt* interrupt) {
    // The count is limited to the state array's capacity, and draw-order entries outside that
    // range are skipped rather than indexed.
    const int32_t objects = scene.objectCount < SCENE_CAPACITY ? scene.objectCount : SCENE_CAPACITY;
    for (int32_t k = 0; k < objects; ++k) {
        const int32_t o = scene.drawOrder[k];
        if (o < 0 || o >= objects) continue;
        const ObjectState& s = scene.states[o];
        if (s.picture) {
            // Right and bottom edges are inclusive: x 10 with width 4 draws columns 10 to 13.
            DrawImage(r, r.currentFrame, s.x, s.y, wrapAdd(wrapAdd(s.x, s.width), -1),
                      wrapAdd(wrapAdd(s.y, s.height), -1), *s.picture, s.opacity);
        }
        // The displacement warps the whole frame drawn so far, including earlier objects, into
        // spareFrame; the swap makes that result the current frame.
        if (s.displacement > 0) {
            const float amount = float(s.displacement);
            BuildDisplacementTablesForMap(r.displacement, amount, amount);
            int32_t offsetX, offsetY;
            DisplacementOffsets(r.effectPhase, &offsetX, &offsetY);
            ApplyDisplacement(r.kernels, r.displacement, r.currentFrame, r.spareFrame, offsetX, offsetY);
            std::swap(r.currentFrame, r.spareFrame);
        }
        // The interrupt is asked only after an object and its displacement are finished, so a
        // frame never stops partway through one object.
        if (interrupt && interrupt->requested(interrupt->context)) return false;
    }
    return true;
}

}  // namespace

bool composeFrame(Renderer& r, Scene& scene, int32_t tick, const FrameInterrupt* interrupt) {
    evaluateScene(scene, tick);
    buildDrawOrder(scene);
    takeFrameEffects(r, scene);
    const bool complete = drawObjects(r, scene, interrupt);
    // Bump lighting also writes into the spare frame, hence the swap; an interrupted frame skips
    // both whole-frame passes.
    if (complete && r.bumpLightStrength > 0) {
        ApplyBumpLight(r.kernels, r.currentFrame, r.spareFrame, r.bumpLightStrength, r.effectPhase);
        std::swap(r.currentFrame, r.spareFrame);
    }
    if (complete && r.radialBlurStrength > 0) {
        // Radial blur works in place on the current frame and is applied twice at the same
        // strength.
        ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
        ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
    }
    // Resetting here means a scene with fewer than seven objects composes its next frame with a
    // default view and no whole-frame passes.
    r.view = ViewTransform{};
    r.radialBlurStrength = 0;
    r.bumpLightStrength = 0;
    return complete;
}
