// Every field of a keyframe, in one list: its name (also its name in a scene's JSON), its type
// in the script file, its byte offset inside the 69-byte record, the value a JSON keyframe that
// leaves it out takes, and how the player uses it. The record layout, the loader, the
// interpolation, ObjectState and the scene tool are all generated from this list, so a new
// field is one line here.
//
// Uses:
//   SMOOTH  interpolated between keyframes, part of an object's state
//   STEP    taken from a keyframe as it is (imageIndex from the current one, layer from the first)
//   TIME    the keyframe's tick
//   STORED  kept in the file for the tools; the player ignores it
//   LINK    the stored pointer to the next keyframe: zero in the last keyframe of an object
//
// Listed in the order a scene's JSON shows them.
#pragma once

#define KEYFRAME_FIELD_LIST(FIELD)                                 \
    FIELD(time, int32_t, 20, 0, TIME)                              \
    FIELD(x, int32_t, 0, 0, SMOOTH)                                \
    FIELD(y, int32_t, 4, 0, SMOOTH)                                \
    FIELD(width, int32_t, 8, 0, SMOOTH)                            \
    FIELD(height, int32_t, 12, 0, SMOOTH)                          \
    FIELD(imageIndex, int32_t, 16, 0, STEP)                        \
    FIELD(opacity, int32_t, 37, OPACITY_FULL, SMOOTH)              \
    FIELD(displacement, int32_t, 41, 0, SMOOTH)                    \
    FIELD(radialBlurAmount, int32_t, 49, 0, SMOOTH)                \
    FIELD(cameraX, int32_t, 53, 0, SMOOTH)                         \
    FIELD(cameraY, int32_t, 57, 0, SMOOTH)                         \
    FIELD(cameraScale, int32_t, 61, CAMERA_SCALE_ONE_TO_ONE, SMOOTH) \
    FIELD(bumpLightAmount, int32_t, 65, 0, SMOOTH)                 \
    FIELD(layer, int32_t, 45, 0, STEP)                             \
    FIELD(reservedByte, uint8_t, 24, 0, STORED)                    \
    FIELD(reservedInt, int32_t, 29, 0, STORED)                     \
    FIELD(picture, uint32_t, 33, 0, STORED)                        \
    FIELD(next, uint32_t, 25, 0, LINK)

// The uses as values, for code that needs them at run time.
enum class KeyframeUse { SMOOTH, STEP, TIME, STORED, LINK };

// Full opacity, and the camera scale that draws 1:1: the defaults of a JSON keyframe.
constexpr int32_t OPACITY_FULL = 63;
constexpr int32_t CAMERA_SCALE_ONE_TO_ONE = 262144;

// A consumer that treats the uses differently pastes the use onto its own macro names, e.g.
//   #define HOLD(name, type, offset, byDefault, use) HOLD_##use(name)
//   #define HOLD_SMOOTH(name) state.name = keyframe.name;
// with an empty HOLD_STEP, HOLD_TIME, HOLD_STORED and HOLD_LINK.
