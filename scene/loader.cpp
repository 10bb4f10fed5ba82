// Loads the scene script: the fixed block (header, image table, stored states), then each
// object's keyframe records up to the one whose stored `next` is zero, then the pictures the
// image table names. The whole file is checked before the scene is touched, so a refused script
// leaves the presets in place.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/sys.h"
#include "assets/memfile.h"
#include "scene/scene.h"

namespace {

// All keyframes of the loaded script live in one block, freed when another script is loaded.
Keyframe* loadedKeyframes = nullptr;

constexpr const char* SCRIPT_BOX_TEXT = "Error while opening";
constexpr const char* SCRIPT_BOX_CAPTION = "Kestrovan Interrupted";

void reportScriptFailure() {
    sys_message_box(SCRIPT_BOX_TEXT, SCRIPT_BOX_CAPTION);
    printf("Error while opening file\n");
    sys_wait_key();
}

int refuseScript(const char* reason, int32_t value, int reportErrors) {
    if (reportErrors) {
        printf("Error: script %s refused: %s (%d)\n", SCRIPT_PATH, reason, value);
        // The same report as a script that cannot be opened.
        printf("Error while opening file\n");
        sys_wait_key();
        reportScriptFailure();
    }
    return 0;
}

Keyframe keyframeFromRecord(const KeyframeRecord& r) {
    Keyframe k{};
    k.x = r.x;
    k.y = r.y;
    k.width = r.width;
    k.height = r.height;
    k.imageIndex = r.imageIndex;
    k.time = r.time;
    k.reservedByte = r.reservedByte;
    k.next = nullptr;
    k.reservedInt = r.reservedInt;
    k.picture = nullptr;
    k.opacity = r.opacity;
    k.displacement = r.displacement;
    k.layer = r.layer;
    k.radialBlurAmount = r.radialBlurAmount;
    k.cameraX = r.cameraX;
    k.cameraY = r.cameraY;
    k.cameraScale = r.cameraScale;
    k.bumpLightAmount = r.bumpLightAmount;
    return k;
}

// Counts the keyframe records of objects 0..objectCount-1. Returns -1 when a chain runs past the
// end of the file (its last record, the one with `next` 0, never comes).
int64_t countKeyframes(const uint8_t* bytes, int32_t size, int32_t objectCount) {
    int64_t offset = SCRIPT_FIXED_SIZE;
    int64_t count = 0;
    for (int32_t object = 0; object < objectCount; ++object) {
        for (;;) {
            if (offset + KEYFRAME_RECORD_SIZE > size) return -1;
            const KeyframeRecord record = readKeyframeRecord(bytes + offset);
            offset += KEYFRAME_RECORD_SIZE;
            ++count;
            if (record.next == 0) break;
        }
    }
    return count;
}

void releaseLoadedScene() {
    free(loadedKeyframes);
    loadedKeyframes = nullptr;
    for (int32_t k = 1; k < SCENE_CAPACITY; ++k) {
        free(scene.images[k].picture.pixels);
        scene.images[k].picture = Picture{0, 0, nullptr};
    }
}

}  // namespace

int loadScriptFromMemory(const uint8_t* bytes, int32_t size, int reportErrors) {
    if (size < SCRIPT_FIXED_SIZE) return refuseScript("file shorter than the fixed block of 185432 bytes", size, reportErrors);
    const int32_t imageCount = readLE32(bytes + SCRIPT_OFFSET_IMAGE_COUNT);
    const int32_t objectCount = readLE32(bytes + SCRIPT_OFFSET_OBJECT_COUNT);
    if (imageCount < 0 || imageCount > SCENE_CAPACITY) return refuseScript("imageCount outside 0..1000", imageCount, reportErrors);
    if (objectCount < 0 || objectCount > SCENE_CAPACITY) return refuseScript("objectCount outside 0..1000", objectCount, reportErrors);
    for (int32_t k = 0; k < imageCount; ++k) {
        const uint8_t* name = bytes + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE;
        if (!memchr(name, 0, SCRIPT_IMAGE_NAME_SIZE)) return refuseScript("image file name without terminating zero in slot", k, reportErrors);
    }
    const int64_t keyframeCount = countKeyframes(bytes, size, objectCount);
    if (keyframeCount < 0) return refuseScript("keyframe records run past the end of the file; objectCount", objectCount, reportErrors);

    Keyframe* keyframes = nullptr;
    if (keyframeCount > 0) {
        keyframes = static_cast<Keyframe*>(calloc(size_t(keyframeCount), sizeof(Keyframe)));
        if (!keyframes) return refuseScript("out of memory for keyframes", int32_t(keyframeCount), reportErrors);
    }

    // The file is sound: take it over. Slot 0 keeps the fallback picture.
    const Picture fallback = scene.images[0].picture;
    releaseLoadedScene();
    loadedKeyframes = keyframes;
    scene.startTick = readLE32(bytes + SCRIPT_OFFSET_START_TICK);
    scene.endTick = readLE32(bytes + SCRIPT_OFFSET_END_TICK);
    scene.currentTick = readLE32(bytes + SCRIPT_OFFSET_CURRENT_TICK);
    scene.length = readLE32(bytes + SCRIPT_OFFSET_LENGTH);
    scene.imageCount = imageCount;
    scene.objectCount = objectCount;
    scene.markStart = readLE32(bytes + SCRIPT_OFFSET_MARK_START);
    scene.markEnd = readLE32(bytes + SCRIPT_OFFSET_MARK_END);
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) {
        const ImageRecord record = readImageRecord(bytes + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE);
        memcpy(scene.images[k].fileName, record.fileName, sizeof record.fileName);
        scene.images[k].fileName[SCRIPT_IMAGE_NAME_SIZE - 1] = '\0';
        scene.images[k].picture = Picture{0, 0, nullptr};  // stored sizes are replaced by the loaded picture's
        scene.firstKeyframe[k] = nullptr;
        scene.states[k] = keyframeFromRecord(readKeyframeRecord(bytes + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE));
    }

    int64_t offset = SCRIPT_FIXED_SIZE;
    Keyframe* next = keyframes;
    for (int32_t object = 0; object < objectCount; ++object) {
        Keyframe* previous = nullptr;
        for (;;) {
            const KeyframeRecord record = readKeyframeRecord(bytes + offset);
            offset += KEYFRAME_RECORD_SIZE;
            Keyframe* keyframe = next++;
            *keyframe = keyframeFromRecord(record);
            if (previous)
                previous->next = keyframe;
            else
                scene.firstKeyframe[object] = keyframe;
            previous = keyframe;
            if (record.next == 0) break;
        }
    }

    for (int32_t k = 1; k < imageCount; ++k) scene.images[k].picture = loadPicture(scene.images[k].fileName);
    scene.images[0].picture = fallback;
    return 1;
}

int loadScript() {
    MemoryFile* file = openMemoryFile(SCRIPT_PATH);
    if (!file) {
        reportScriptFailure();
        return 0;
    }
    const int ok = loadScriptFromMemory(file->data, file->size, 1);
    closeMemoryFile(file);
    return ok;
}
