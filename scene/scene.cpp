#include "scene/scene.h"

#include <cstring>

Scene scene;
int32_t drawOrder[SCENE_CAPACITY];

void presetScene() {
    scene.objectCount = 0;
    scene.startTick = 1000;
    scene.endTick = 14000;
    scene.currentTick = 1000;
    scene.length = scene.endTick - scene.startTick + 1;
    scene.markStart = scene.startTick;
    scene.markEnd = scene.startTick;
}

void loadFallbackPicture() {
    scene.imageCount = 1;
    ImageSlot& slot = scene.images[0];
    memset(slot.fileName, 0, sizeof slot.fileName);
    strncpy(slot.fileName, FALLBACK_PICTURE_PATH, sizeof slot.fileName - 1);
    slot.picture = loadPicture(FALLBACK_PICTURE_PATH);
}

namespace {

// 32-bit two's complement arithmetic that wraps instead of overflowing.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Truncating signed division; the one quotient that does not fit (INT32_MIN / -1) wraps.
int32_t wrapDiv(int32_t a, int32_t b) {
    if (b == -1) return int32_t(0u - uint32_t(a));
    return a / b;
}

// from + ((to - from) * elapsed) / span, every step in wrapping 32-bit arithmetic.
int32_t interpolate(int32_t from, int32_t to, int32_t elapsed, int32_t span) {
    return wrapAdd(from, wrapDiv(wrapMul(wrapSub(to, from), elapsed), span));
}

void holdValues(ObjectState& state, const Keyframe& k) {
    state.x = k.x;
    state.y = k.y;
    state.width = k.width;
    state.height = k.height;
    state.opacity = k.opacity;
    state.displacement = k.displacement;
    state.radialBlurAmount = k.radialBlurAmount;
    state.cameraX = k.cameraX;
    state.cameraY = k.cameraY;
    state.cameraScale = k.cameraScale;
    state.bumpLightAmount = k.bumpLightAmount;
}

void interpolateValues(ObjectState& state, const Keyframe& k, const Keyframe& n, int32_t tick) {
    const int32_t elapsed = wrapSub(tick, k.time);
    const int32_t span = wrapSub(n.time, k.time);
    state.x = interpolate(k.x, n.x, elapsed, span);
    state.y = interpolate(k.y, n.y, elapsed, span);
    state.width = interpolate(k.width, n.width, elapsed, span);
    state.height = interpolate(k.height, n.height, elapsed, span);
    state.opacity = interpolate(k.opacity, n.opacity, elapsed, span);
    state.displacement = interpolate(k.displacement, n.displacement, elapsed, span);
    state.radialBlurAmount = interpolate(k.radialBlurAmount, n.radialBlurAmount, elapsed, span);
    state.cameraX = interpolate(k.cameraX, n.cameraX, elapsed, span);
    state.cameraY = interpolate(k.cameraY, n.cameraY, elapsed, span);
    state.cameraScale = interpolate(k.cameraScale, n.cameraScale, elapsed, span);
    state.bumpLightAmount = interpolate(k.bumpLightAmount, n.bumpLightAmount, elapsed, span);
}

int32_t objectsInScene() {
    if (scene.objectCount < 0) return 0;
    return scene.objectCount < SCENE_CAPACITY ? scene.objectCount : SCENE_CAPACITY;
}

}  // namespace

void evaluateScene(int32_t tick) {
    const int32_t objects = objectsInScene();
    for (int32_t i = 0; i < objects; ++i) {
        const Keyframe* first = scene.firstKeyframe[i];
        if (!first) continue;
        ObjectState& state = scene.states[i];
        state.layer = first->layer;

        const Keyframe* k = first;
        while (k->next && k->next->time <= tick) k = k->next;
        // Two keyframes at the same time have no span to interpolate over: hold the earlier one.
        if (k->next && k->next->time != k->time)
            interpolateValues(state, *k, *k->next, tick);
        else
            holdValues(state, *k);

        state.imageIndex = k->imageIndex;
        const bool validSlot = k->imageIndex >= 0 && k->imageIndex < scene.imageCount;
        state.picture = &scene.images[validSlot ? k->imageIndex : 0].picture;
    }
}

void buildDrawOrder() {
    const int32_t objects = objectsInScene();
    for (int32_t i = 0; i < objects; ++i) {
        const int32_t layer = scene.states[i].layer;
        if (layer >= 0 && layer < objects) drawOrder[layer] = i;
    }
}
