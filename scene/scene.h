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
};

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

// Reads and decodes the picture `name` below `demoDir`. A file that cannot be read reports
// "Error while opening file" and waits for a key; one that cannot be decoded reports
// "Error: cannot use picture NAME: REASON". Either gives an empty picture.
Picture loadScenePicture(const char* demoDir, const char* name, const Reporter& reporter);

// Loads SCRIPT_PATH below `demoDir` and the pictures it names into `scene`. Returns true on
// success. Returns false when the script is missing or malformed (too short, counts outside
// 0..SCENE_CAPACITY, a keyframe chain running past the end of the file, an unterminated image
// file name): the reason is reported with "Error while opening file", the key waits and the box
// ("Error while opening", caption "Kestrovan Interrupted"), and the scene keeps what it had.
// Each named picture is loaded with loadScenePicture.
bool loadScript(Scene& scene, const char* demoDir, const Reporter& reporter);

// The same on a script already in memory; its pictures are still read below `demoDir`.
bool loadScriptFromMemory(Scene& scene, const uint8_t* bytes, int32_t size, const char* demoDir,
                          const Reporter& reporter);

// Rewrites states 0..objectCount-1 for `tick`. Equal consecutive keyframe times hold the earlier
// keyframe's values; an imageIndex outside the slots shows slot 0's picture.
void evaluateScene(Scene& scene, int32_t tick);

// Writes drawOrder[layer] = object for every object in increasing order; layers outside
// 0..objectCount-1 are ignored.
void buildDrawOrder(Scene& scene);
