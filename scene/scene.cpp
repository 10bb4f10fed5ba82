/*
 * Runs the scene: it creates and frees a zeroed Scene, sets the start-up presets and the fallback
 * picture in slot 0, and for a tick turns each object's keyframe chain into its state. Slots that
 * share pixels are only emptied, so each decoded picture is freed once, by its owning slot.
 * Interpolation wraps in 32-bit arithmetic, so any stored values give a defined result.
 * buildDrawOrder reads the layers that evaluateScene writes, so it runs after it.
 */
#include "scene/scene.h"

#include <cstdlib>
#include <cstring>

void releaseSlotPicture(ImageSlot& slot) {
    // Shared pixels belong to an earlier slot, which frees them; here the slot is only cleared.
    if (slot.sharesPixels)
        slot.picture = Picture{0, 0, nullptr};
    else
        freePicture(&slot.picture);
    // Cleared so that a picture later loaded into this slot is freed normally.
    slot.sharesPixels = false;
}

// calloc zeroes every field: counts 0, keyframe pointers null, sharesPixels false, so destroyScene
// works on a scene that was never loaded.
Scene* createScene() { return static_cast<Scene*>(calloc(1, sizeof(Scene))); }

void destroyScene(Scene* scene) {
    if (!scene) return;
    // Every slot, slot 0 included, not only the first imageCount.
    for (ImageSlot& slot : scene->images) releaseSlotPicture(slot);
    free(scene->keyframes);
    free(scene);
}

void presetScene(Scene& scene) {
    scene.objectCount = 0;
    scene.startTick = 1000;
    scene.endTick = 14000;
    scene.currentTick = 1000;
    // Both end ticks count: 14000 - 1000 + 1 = 13001.
    scene.length = scene.endTick - scene.startTick + 1;
    scene.markStart = scene.startTick;
    scene.markEnd = scene.startTick;
}

void loadFallbackPicture(Scene& scene, const char* demoDir, const Reporter& reporter) {
    scene.imageCount = 1;
    ImageSlot& slot = scene.images[0];
    // The name is zero-filled and strncpy writes at most size - 1 bytes, so the last byte stays
    // zero.
    memset(slot.fileName, 0, sizeof slot.fileName);
    strncpy(slot.fileName, FALLBACK_PICTURE_PATH, sizeof slot.fileName - 1);
    // Frees any earlier picture in slot 0 before the new one replaces it.
    releaseSlotPicture(slot);
    slot.picture = loadScenePicture(demoDir, FALLBACK_PICTURE_PATH, reporter);
}

namespace {

// 32-bit two's complement arithmetic that wraps instead of overflowing.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Truncating signed division; the one quotient that does not fit (INT32_MIN / -1) wraps.
int32_t wrapDiv(int32_t a, int32_t b) {
    // Negating in unsigned arithmetic turns INT32_MIN into itself instead of overflowing.
    if (b == -1) return int32_t(0u - uint32_t(a));
    return a / b;
}

// from + ((to - from) * elapsed) / span, every step in wrapping 32-bit arithmetic.
int32_t interpolate(int32_t from, int32_t to, int32_t elapsed, int32_t span) {
    // From 10 to 70 with elapsed 25 and span 100: 60 x 25 / 100 = 15, giving 25; from 70 to 10 the
    // quotient truncates toward zero to -15, giving 55.
    return wrapAdd(from, wrapDiv(wrapMul(wrapSub(to, from), elapsed), span));
}

void holdValues(ObjectState& state, const Keyframe& k) {
#define HOLD_FIELD(name, type, offset, byDefault, use) HOLD_##use(name)
// Only the smooth fields; evaluateScene sets layer and imageIndex itself.
#define HOLD_SMOOTH(name) state.name = k.name;
#define HOLD_STEP(name)
#define HOLD_TIME(name)
#define HOLD_STORED(name)
#define HOLD_LINK(name)
    KEYFRAME_FIELD_LIST(HOLD_FIELD)
}

void interpolateValues(ObjectState& state, const Keyframe& k, const Keyframe& n, int32_t tick) {
    // Both measured from the earlier keyframe; the span is never zero here because equal times are
    // held instead.
    const int32_t elapsed = wrapSub(tick, k.time);
    const int32_t span = wrapSub(n.time, k.time);
#define INTERPOLATE_FIELD(name, type, offset, byDefault, use) INTERPOLATE_##use(name)
#define INTERPOLATE_SMOOTH(name) state.name = interpolate(k.name, n.name, elapsed, span);
#define INTERPOLATE_STEP(name)
#define INTERPOLATE_TIME(name)
#define INTERPOLATE_STORED(name)
#define INTERPOLATE_LINK(name)
    KEYFRAME_FIELD_LIST(INTERPOLATE_FIELD)
}

int32_t objectsInScene(const Scene& scene) {
    // Clamped so the loops never index past the fixed arrays.
    if (scene.objectCount < 0) return 0;
    return scene.objectCount < SCENE_CAPACITY ? scene.objectCount : SCENE_CAPACITY;
}

}  // namespace

void evaluateScene(Scene& scene, int32_t tick) {
    const int32_t objects = objectsInScene(scene);
    for (int32_t i = 0; i < objects; ++i) {
        const Keyframe* first = scene.firstKeyframe[i];
        if (!first) continue;
        ObjectState& state = scene.states[i];
        // The layer always comes from the first keyframe, not the current one.
        state.layer = first->layer;

        // The walk stops at the last keyframe at or before tick; when tick lies before the first
        // keyframe, k stays at the first.
        const Keyframe* k = first;
        while (k->next && k->next->time <= tick) k = k->next;
        // Two keyframes at the same time have no span to interpolate over: hold the earlier one.
        if (k->next && k->next->time != k->time)
            interpolateValues(state, *k, *k->next, tick);
        else
            holdValues(state, *k);

        // The raw index is kept even when it names no loaded slot.
        state.imageIndex = k->imageIndex;
        const bool validSlot = k->imageIndex >= 0 && k->imageIndex < scene.imageCount;
        state.picture = &scene.images[validSlot ? k->imageIndex : 0].picture;
    }
}

void buildDrawOrder(Scene& scene) {
    const int32_t objects = objectsInScene(scene);
    for (int32_t i = 0; i < objects; ++i) {
        const int32_t layer = scene.states[i].layer;
        // A later object with the same layer overwrites an earlier one; positions no object claims
        // keep their old value.
        if (layer >= 0 && layer < objects) scene.drawOrder[layer] = i;
    }
}
