// One frame of the piece: the music-locked clock, the scene drawn in layer order with each
// object's displacement, object 6's camera and whole-frame passes, and the final 2x2 doubling.
#include <cmath>
#include <utility>

#include "app/demo.h"
#include "render/render.h"
#include "scene/scene.h"

// Filled by scaleToScreen with each composed frame, two screen pixels by two for every frame
// pixel.
uint32_t ScreenImage[SCREEN_WIDTH * SCREEN_HEIGHT];
// Set from object 6 in takeFrameEffects and put back to 0 at the end of every composeFrame, so a
// pass runs only in frames where object 6 asks for it.
int32_t RadialBlurStrength = 0;
int32_t BumpLightStrength = 0;

namespace {

// Object whose state also carries the camera and the whole-frame effect strengths.
constexpr int32_t EFFECT_OBJECT = 6;

// Adds in unsigned arithmetic so an overflow wraps rather than being undefined: INT32_MAX plus 1
// gives INT32_MIN.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Where the frame's top-left pixel sits in the displacement map: a point on a small ellipse
// around (W/2, H/2) chosen by the effect phase.
void displacementOffsets(int32_t* x, int32_t* y) {
    // Turns the phase, in steps of 6.5 degrees, into radians. At phase 0 with a 320x240 frame, the
    // sine term is 0 and the cosine term is 1, giving (160, 144).
    const double a = effectPhase * 6.5 * 0.0174;
    const int32_t halfWidth = FRAME_WIDTH >> 1;
    const int32_t halfHeight = FRAME_HEIGHT >> 1;
    *x = int32_t(halfWidth + sin(a) * (halfWidth * 0.2));
    *y = int32_t(halfHeight + cos(a) * (halfHeight * 0.2));
}

void takeFrameEffects() {
    // Without object 6 only the divisor is set; the pans and strengths keep the defaults left by
    // the previous composeFrame.
    if (scene.objectCount > EFFECT_OBJECT) {
        const ObjectState& camera = scene.states[EFFECT_OBJECT];
        ViewPanX = camera.cameraX;
        ViewPanY = camera.cameraY;
        ViewDivisor = camera.cameraScale;
        RadialBlurStrength = camera.radialBlurAmount;
        BumpLightStrength = camera.bumpLightAmount;
    } else {
        ViewDivisor = VIEW_DIVISOR_DEFAULT;
    }
}

void drawObjects() {
    const int32_t objects = scene.objectCount < SCENE_CAPACITY ? scene.objectCount : SCENE_CAPACITY;
    for (int32_t k = 0; k < objects; ++k) {
        const int32_t o = drawOrder[k];
        // Entries of drawOrder outside the drawable objects are skipped rather than read past the
        // states.
        if (o < 0 || o >= objects) continue;
        const ObjectState& s = scene.states[o];
        if (s.picture) {
            // The right and bottom edges are inclusive: x + width - 1.
            DrawImage(currentFrame, s.x, s.y, wrapAdd(wrapAdd(s.x, s.width), -1), wrapAdd(wrapAdd(s.y, s.height), -1),
                      *s.picture, s.opacity);
        }
        if (s.displacement > 0) {
            const float amount = float(s.displacement);
            // Rebuilt for each object, since each may ask for a different amount.
            BuildDisplacementTablesForMap(amount, amount);
            int32_t offsetX, offsetY;
            displacementOffsets(&offsetX, &offsetY);
            ApplyDisplacement(currentFrame, spareFrame, offsetX, offsetY);
            // The displaced picture becomes currentFrame, so objects drawn later land on top of
            // it.
            std::swap(currentFrame, spareFrame);
        }
    }
}

}  // namespace

int32_t tickFromMusicTime(int32_t ms, int32_t startTick) {
    const double tick = ms / MS_PER_TICK + startTick;
    // Clamped before the conversion, because converting an out-of-range double is undefined. For
    // example, 1428 ms from tick 0 gives tick 100.
    if (tick >= 2147483647.0) return INT32_MAX;
    if (tick <= -2147483648.0) return INT32_MIN;
    return int32_t(tick);
}

// Added in 64 bits so a start near INT32_MAX cannot overflow.
bool playHasEnded(int32_t tick, int32_t startTick) { return int64_t(tick) >= int64_t(startTick) + PLAY_LENGTH_TICKS; }

void composeFrame(int32_t tick) {
    evaluateScene(tick);
    buildDrawOrder();
    takeFrameEffects();
    drawObjects();
    if (BumpLightStrength > 0) {
        ApplyBumpLight(currentFrame, spareFrame, BumpLightStrength);
        std::swap(currentFrame, spareFrame);
    }
    if (RadialBlurStrength > 0) {
        ApplyRadialBlur(currentFrame, RadialBlurStrength);
        ApplyRadialBlur(currentFrame, RadialBlurStrength);
    }
    ViewPanX = 0;
    ViewPanY = 0;
    ViewDivisor = VIEW_DIVISOR_DEFAULT;
    RadialBlurStrength = 0;
    BumpLightStrength = 0;
}

void scaleToScreen(uint32_t* screen, const uint16_t* frame) {
    for (int32_t y = 0; y < 240; ++y) {
        uint32_t* top = screen + size_t(y) * 2 * SCREEN_WIDTH;
        uint32_t* bottom = top + SCREEN_WIDTH;
        const uint16_t* row = frame + size_t(y) * 320;
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t p = row[x];
            // Puts each 565 field into the top bits of its byte, so white (0xFFFF) becomes
            // 0x00F8FCF8.
            const uint32_t rgb = ((p >> 11) << 19) | (((p >> 5) & 0x3F) << 10) | ((p & 0x1F) << 3);
            top[2 * x] = rgb;
            top[2 * x + 1] = rgb;
            bottom[2 * x] = rgb;
            bottom[2 * x + 1] = rgb;
        }
    }
}
