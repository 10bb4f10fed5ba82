// The scene: a timeline in ticks, image slots, and objects made of keyframe chains. One global
// scene, preset at start-up, filled once from the script, evaluated every frame.
#pragma once
#include <cstdint>
#include "assets/pcx.h"
#include "scene/script_format.h"

constexpr int32_t SCENE_CAPACITY = SCRIPT_CAPACITY;

// One timed set of an object's values; also the layout of an object's state at the current tick.
struct Keyframe {
    int32_t x, y, width, height;
    int32_t imageIndex;
    int32_t time;
    uint8_t reservedByte;
    Keyframe* next;  // later keyframe of the same object; null after the last
    int32_t reservedInt;
    const Picture* picture;  // in a state: the picture of slot imageIndex
    int32_t opacity;
    int32_t displacement;
    int32_t layer;
    int32_t radialBlurAmount;
    int32_t cameraX, cameraY, cameraScale;
    int32_t bumpLightAmount;
};
using ObjectState = Keyframe;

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
};

extern Scene scene;
extern int32_t drawOrder[SCENE_CAPACITY];

constexpr const char* SCRIPT_PATH = "DATA/SCRIPTS/Script.scr";
constexpr const char* FALLBACK_PICTURE_PATH = "DATA/PCX/NOOBJ.PCX";

// Start-up presets: objectCount 0, startTick 1000, endTick 14000, currentTick 1000, length
// 13001, marks at startTick. Slot 0 is set separately (loadFallbackPicture).
void presetScene();

// Loads FALLBACK_PICTURE_PATH into image slot 0 and sets imageCount to 1.
void loadFallbackPicture();

// Loads SCRIPT_PATH and the pictures it names into `scene`. Returns 1 on success. Returns 0 when
// the script is missing or malformed (too short, counts outside 0..SCENE_CAPACITY, a keyframe
// chain running past the end of the file, an unterminated image file name): the report is
// printed and shown ("Error while opening", caption "Kestrovan Interrupted") and the scene keeps
// its presets.
int loadScript();

// The same on a script already in memory; `reportErrors` 0 suppresses the report and key waits.
int loadScriptFromMemory(const uint8_t* bytes, int32_t size, int reportErrors);

// Rewrites states 0..objectCount-1 for `tick`. Equal consecutive keyframe times hold the earlier
// keyframe's values; an imageIndex outside the slots shows slot 0's picture.
void evaluateScene(int32_t tick);

// Writes drawOrder[layer] = object for every object in increasing order; layers outside
// 0..objectCount-1 are ignored.
void buildDrawOrder();
