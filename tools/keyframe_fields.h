// The fields of a keyframe record by name, with their ranges and their defaults in a scene
// file, so that the JSON reader, the JSON writer and the checker speak of them alike.
#pragma once
#include <cstdint>

#include "scene/script_format.h"

enum KeyframeFieldId {
    FIELD_TIME,
    FIELD_X,
    FIELD_Y,
    FIELD_WIDTH,
    FIELD_HEIGHT,
    FIELD_IMAGE_INDEX,
    FIELD_OPACITY,
    FIELD_DISPLACEMENT,
    FIELD_RADIAL_BLUR,
    FIELD_CAMERA_X,
    FIELD_CAMERA_Y,
    FIELD_CAMERA_SCALE,
    FIELD_BUMP_LIGHT,
    FIELD_LAYER,
    FIELD_RESERVED_BYTE,
    FIELD_RESERVED_INT,
    FIELD_PICTURE,
    FIELD_NEXT,
    FIELD_COUNT
};

struct KeyframeField {
    const char* name;
    int64_t minimum, maximum;  // what the record can store
    int64_t keyframeDefault;   // value taken when a keyframe leaves the field out
    bool smooth;               // interpolated between keyframes by the player
};

extern const KeyframeField KEYFRAME_FIELDS[FIELD_COUNT];

constexpr int32_t CAMERA_SCALE_ONE_TO_ONE = 262144;
constexpr int32_t OPACITY_FULL = 63;

int64_t getKeyframeField(const KeyframeRecord& record, KeyframeFieldId field);
// `value` must lie in the field's range.
void setKeyframeField(KeyframeRecord& record, KeyframeFieldId field, int64_t value);
