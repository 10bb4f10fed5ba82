// Loads the scene script: the fixed block (header, image table, stored states), then each
// object's keyframe records up to the one whose stored `next` is zero, then the pictures the
// image table names. The whole file is checked before the scene is touched, so a refused script
// leaves the presets in place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "assets/memfile.h"
#include "assets/path.h"
#include "scene/scene.h"

namespace {

constexpr const char* FILE_ERROR_LINE = "Error while opening file\n";
constexpr const char* SCRIPT_BOX_TEXT = "Error while opening";
constexpr const char* SCRIPT_BOX_CAPTION = "Kestrovan Interrupted";

// The report of any file that cannot be opened: a line, then a key press on the console.
void reportUnreadableFile(const Reporter& reporter) {
    reportPrint(reporter, "%s", FILE_ERROR_LINE);
    reportWaitKey(reporter);
}

// What follows the file report when the file was the script: the box, and the report again.
void reportScriptFailure(const Reporter& reporter) {
    reportMessageBox(reporter, SCRIPT_BOX_TEXT, SCRIPT_BOX_CAPTION);
    reportUnreadableFile(reporter);
}

bool refuseScript(const char* reason, int32_t value, const Reporter& reporter) {
    reportPrint(reporter, "Error: script %s refused: %s (%d)\n", SCRIPT_PATH, reason, value);
    // The same report as a script that cannot be opened.
    reportUnreadableFile(reporter);
    reportScriptFailure(reporter);
    return false;
}

// The record's values; `next` is linked by the caller.
Keyframe keyframeFromRecord(const KeyframeRecord& r) {
    Keyframe k{};
#define COPY_FIELD(name, type, offset, byDefault, use) COPY_##use(name)
#define COPY_TIME(name) k.name = r.name;
#define COPY_SMOOTH(name) k.name = r.name;
#define COPY_STEP(name) k.name = r.name;
#define COPY_STORED(name) k.name = r.name;
#define COPY_LINK(name) k.name = nullptr;
    KEYFRAME_FIELD_LIST(COPY_FIELD)
    return k;
}

ObjectState stateFromRecord(const KeyframeRecord& r) {
    ObjectState state{};
#define STATE_FIELD(name, type, offset, byDefault, use) STATE_##use(name)
#define STATE_TIME(name)
#define STATE_SMOOTH(name) state.name = r.name;
#define STATE_STEP(name) state.name = r.name;
#define STATE_STORED(name)
#define STATE_LINK(name)
    KEYFRAME_FIELD_LIST(STATE_FIELD)
    state.picture = nullptr;
    return state;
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

// Frees the keyframes and the pictures of slots 1 and up; slot 0 keeps the fallback picture.
void releaseLoadedScript(Scene& scene) {
    free(scene.keyframes);
    scene.keyframes = nullptr;
    for (int32_t k = 1; k < SCENE_CAPACITY; ++k) releaseSlotPicture(scene.images[k]);
}

// What the pictures of one load share: the directory listings, the decoded bytes so far, and
// the slot holding each file decoded so far, by its canonical path.
struct PictureLoad {
    PathCache paths;
    int64_t budget = PICTURE_BUDGET_BYTES;
    int64_t decodedBytes = 0;
    std::map<std::string, int32_t> slotOfFile;
};

bool refusePicture(const char* name, const char* why, const Reporter& reporter) {
    reportPrint(reporter, "Error: cannot use picture %s: %s\n", name, why);
    return false;
}

// Reads and decodes `name` below `demoDir` into *picture (left empty on failure), reporting
// failures as loadScenePicture says. *canonical receives the file's canonical path once the
// name has been resolved inside the directory; when that path is in load.slotOfFile, nothing is
// read and *shareFrom receives the slot (otherwise -1).
bool loadPictureFile(PictureLoad& load, const char* demoDir, const char* name, const Reporter& reporter,
                     Picture* picture, std::string* canonical, int32_t* shareFrom) {
    *picture = Picture{0, 0, nullptr};
    *shareFrom = -1;
    if (name[0] == '/') return refusePicture(name, "an absolute name; picture names are relative to the demo directory", reporter);
    if (!staysBelow(name)) return refusePicture(name, "its \"..\" climbs out of the demo directory", reporter);
    const std::string resolved = resolveCasePath(load.paths, demoDir, name);
    if (resolved.empty()) {
        reportUnreadableFile(reporter);
        return false;
    }
    if (!insideDirectory(demoDir, resolved, canonical))
        return refusePicture(name, "a symlink leads outside the demo directory", reporter);
    const auto shared = load.slotOfFile.find(*canonical);
    if (shared != load.slotOfFile.end()) {
        *shareFrom = shared->second;
        return true;
    }
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFileAt(resolved.c_str(), &reason);
    if (!file) {
        reportUnreadableFile(reporter);
        return false;
    }
    int32_t width = 0, height = 0;
    bool loaded = readPcxSize(*file, &width, &height, &reason);
    if (loaded) {
        const int64_t bytes = int64_t(width) * height * int64_t(sizeof(uint16_t));
        if (load.decodedBytes + bytes > load.budget) {
            const bool inMiB = load.budget % (int64_t(1) << 20) == 0;
            char why[160];
            snprintf(why, sizeof why, "its %d x %d pixels would take the decoded pictures past their budget of %lld %s",
                     width, height, static_cast<long long>(inMiB ? load.budget >> 20 : load.budget), inMiB ? "MiB" : "bytes");
            closeMemoryFile(file);
            return refusePicture(name, why, reporter);
        }
        loaded = loadPicture(*file, picture, &reason);
        if (loaded) load.decodedBytes += bytes;
    }
    closeMemoryFile(file);
    if (!loaded) return refusePicture(name, reason, reporter);
    return true;
}

int64_t pictureBytes(const Picture& picture) {
    return picture.pixels ? int64_t(picture.width) * picture.height * int64_t(sizeof(uint16_t)) : 0;
}

}  // namespace

Picture loadScenePicture(const char* demoDir, const char* name, const Reporter& reporter) {
    PictureLoad load;
    Picture picture{0, 0, nullptr};
    std::string canonical;
    int32_t shareFrom = -1;
    loadPictureFile(load, demoDir, name, reporter, &picture, &canonical, &shareFrom);
    return picture;
}

bool loadScriptFromMemory(Scene& scene, const uint8_t* bytes, int32_t size, const char* demoDir,
                          const Reporter& reporter) {
    return loadScriptFromMemory(scene, bytes, size, demoDir, reporter, PICTURE_BUDGET_BYTES);
}

bool loadScriptFromMemory(Scene& scene, const uint8_t* bytes, int32_t size, const char* demoDir,
                          const Reporter& reporter, int64_t pictureBudget) {
    if (size < SCRIPT_FIXED_SIZE) return refuseScript("file shorter than the fixed block of 185432 bytes", size, reporter);
    const int32_t imageCount = readLE32(bytes + SCRIPT_OFFSET_IMAGE_COUNT);
    const int32_t objectCount = readLE32(bytes + SCRIPT_OFFSET_OBJECT_COUNT);
    if (imageCount < 0 || imageCount > SCENE_CAPACITY) return refuseScript("imageCount outside 0..1000", imageCount, reporter);
    if (objectCount < 0 || objectCount > SCENE_CAPACITY) return refuseScript("objectCount outside 0..1000", objectCount, reporter);
    for (int32_t k = 0; k < imageCount; ++k) {
        const uint8_t* name = bytes + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE;
        if (!memchr(name, 0, SCRIPT_IMAGE_NAME_SIZE)) return refuseScript("image file name without terminating zero in slot", k, reporter);
    }
    const int64_t keyframeCount = countKeyframes(bytes, size, objectCount);
    if (keyframeCount < 0) return refuseScript("keyframe records run past the end of the file; objectCount", objectCount, reporter);

    Keyframe* keyframes = nullptr;
    if (keyframeCount > 0) {
        keyframes = static_cast<Keyframe*>(calloc(size_t(keyframeCount), sizeof(Keyframe)));
        if (!keyframes) return refuseScript("out of memory for keyframes", int32_t(keyframeCount), reporter);
    }

    // The file is sound: take it over. Slot 0 keeps the fallback picture.
    const Picture fallback = scene.images[0].picture;
    releaseLoadedScript(scene);
    scene.keyframes = keyframes;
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
        scene.images[k].sharesPixels = false;
        scene.firstKeyframe[k] = nullptr;
        scene.states[k] = stateFromRecord(readKeyframeRecord(bytes + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE));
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

    // Slot 0 keeps the fallback picture, which counts against the budget but is never shared:
    // it outlives the slots loaded here.
    PictureLoad load;
    load.budget = pictureBudget;
    load.decodedBytes = pictureBytes(fallback);
    for (int32_t k = 1; k < imageCount; ++k) {
        ImageSlot& slot = scene.images[k];
        std::string canonical;
        int32_t shareFrom = -1;
        if (!loadPictureFile(load, demoDir, slot.fileName, reporter, &slot.picture, &canonical, &shareFrom)) continue;
        if (shareFrom >= 0) {
            slot.picture = scene.images[shareFrom].picture;
            slot.sharesPixels = true;
        } else {
            load.slotOfFile.emplace(canonical, k);
        }
    }
    scene.images[0].picture = fallback;
    return true;
}

bool loadScript(Scene& scene, const char* demoDir, const Reporter& reporter) {
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFile(demoDir, SCRIPT_PATH, &reason);
    if (!file) {
        reportUnreadableFile(reporter);
        reportScriptFailure(reporter);
        return false;
    }
    const bool ok = loadScriptFromMemory(scene, file->data, file->size, demoDir, reporter);
    closeMemoryFile(file);
    return ok;
}
