// The scene: a timeline in ticks, image slots, and objects made of keyframe chains. A Scene is
// owned by its engine: preset at start-up, filled from the script, evaluated every frame.
#pragma once
#include <cstdint>

#include "assets/pcx.h"
#include "base/report.h"
#include "scene/script_format.h"

constexpr int32_t SCENE_CAPACITY = SCRIPT_CAPACITY;

// One timed set of an object's values, as loaded from the script.
struct Keyframe {
#define DECLARE_KEYFRAME_FIELD(name, type, offset, byDefault, use) DECLARE_KEYFRAME_##use(name, type)
#define DECLARE_KEYFRAME_TIME(name, type) type name;
#define DECLARE_KEYFRAME_SMOOTH(name, type) type name;
#define DECLARE_KEYFRAME_STEP(name, type) type name;
#define DECLARE_KEYFRAME_STORED(name, type) type name;
#define DECLARE_KEYFRAME_LINK(name, type) Keyframe* name;  // later keyframe of the object; null after the last
    KEYFRAME_FIELD_LIST(DECLARE_KEYFRAME_FIELD)
};

// An object's values at the current tick: the smooth fields interpolated, the picture of its
// current keyframe's slot, and the layer of its first keyframe.
struct ObjectState {
#define DECLARE_STATE_FIELD(name, type, offset, byDefault, use) DECLARE_STATE_##use(name, type)
#define DECLARE_STATE_TIME(name, type)
#define DECLARE_STATE_SMOOTH(name, type) type name;
#define DECLARE_STATE_STEP(name, type) type name;
#define DECLARE_STATE_STORED(name, type)
#define DECLARE_STATE_LINK(name, type)
    KEYFRAME_FIELD_LIST(DECLARE_STATE_FIELD)
    const Picture* picture;  // never null once the object has been evaluated
};

struct ImageSlot {
    char fileName[SCRIPT_IMAGE_NAME_SIZE];
    Picture picture;
    // The pixels belong to an earlier slot that names the same file: releasing this slot only
    // empties it, and the owner frees them.
    bool sharesPixels;
};

// The decoded pictures of a scene (the fallback picture included) take at most this many bytes
// together; a picture that would pass it is refused with an error line naming it.
constexpr int64_t PICTURE_BUDGET_BYTES = int64_t(1) << 30;

struct Scene {
    int32_t startTick, endTick, currentTick, length;
    int32_t imageCount, objectCount;
    int32_t markStart, markEnd;
    ImageSlot images[SCENE_CAPACITY];
    Keyframe* firstKeyframe[SCENE_CAPACITY];
    ObjectState states[SCENE_CAPACITY];
    // drawOrder[layer] = the object drawn at that position (rebuilt every frame).
    int32_t drawOrder[SCENE_CAPACITY];
    Keyframe* keyframes;  // one block holding every keyframe of the loaded script
};

constexpr const char* SCRIPT_PATH = "DATA/SCRIPTS/Script.scr";
constexpr const char* FALLBACK_PICTURE_PATH = "DATA/PCX/NOOBJ.PCX";

// Empties the slot: frees its pixels unless they are shared from an earlier slot.
void releaseSlotPicture(ImageSlot& slot);

// A zeroed scene: no objects, no pictures, no keyframes. Null when memory runs out.
Scene* createScene();
// Frees every picture (slot 0 too), the keyframes and the scene. Null is allowed.
void destroyScene(Scene* scene);

// Start-up presets: objectCount 0, startTick 1000, endTick 14000, currentTick 1000, length
// 13001, marks at startTick. Slot 0 is set separately (loadFallbackPicture).
void presetScene(Scene& scene);

// Loads FALLBACK_PICTURE_PATH below `demoDir` into image slot 0 and sets imageCount to 1. A
// missing or damaged file is reported as any picture (see loadScript) and leaves slot 0 empty.
void loadFallbackPicture(Scene& scene, const char* demoDir, const Reporter& reporter);

// Reads and decodes the picture `name` below `demoDir`. A file that is missing or is not a
// regular file (a directory, a FIFO, a device) reports "Error while opening file" and waits for a
// key; a name that leads outside `demoDir` (an absolute name, a ".." that climbs above it, a
// symlink whose target lies outside it) and a file that cannot be decoded or would pass
// PICTURE_BUDGET_BYTES report "Error: cannot use picture NAME: REASON". Each gives an empty picture.
Picture loadScenePicture(const char* demoDir, const char* name, const Reporter& reporter);

// Loads SCRIPT_PATH below `demoDir` and the pictures it names into `scene`. Returns true on
// success. Returns false when the script is missing or malformed (too short, counts outside
// 0..SCENE_CAPACITY, a keyframe chain running past the end of the file, an unterminated image
// file name): the reason is reported with "Error while opening file", the key waits and the box
// ("Error while opening", caption "Kestrovan Interrupted"), and the scene keeps what it had.
// Each named picture is loaded as by loadScenePicture, with one directory listing per directory
// for the whole load; slots that name the same file (after resolution) share one decoded copy,
// and the pictures together stay within PICTURE_BUDGET_BYTES.
bool loadScript(Scene& scene, const char* demoDir, const Reporter& reporter);

// The same on a script already in memory; its pictures are still read below `demoDir`. The
// second form takes another budget than PICTURE_BUDGET_BYTES, in bytes (the tests use small ones).
bool loadScriptFromMemory(Scene& scene, const uint8_t* bytes, int32_t size, const char* demoDir,
                          const Reporter& reporter);
bool loadScriptFromMemory(Scene& scene, const uint8_t* bytes, int32_t size, const char* demoDir,
                          const Reporter& reporter, int64_t pictureBudget);

// Rewrites states 0..objectCount-1 for `tick`. Equal consecutive keyframe times hold the earlier
// keyframe's values; an imageIndex outside the slots shows slot 0's picture.
void evaluateScene(Scene& scene, int32_t tick);

// Writes drawOrder[layer] = object for every object in increasing order; layers outside
// 0..objectCount-1 are ignored.
void buildDrawOrder(Scene& scene);
