#include "tools/keyframe_fields.h"

namespace {
constexpr int64_t I32_MIN = INT32_MIN;
constexpr int64_t I32_MAX = INT32_MAX;
constexpr int64_t U32_MAX = UINT32_MAX;
}  // namespace

// In the order a decompiled keyframe lists them. The default of `layer` is the object's layer
// and that of `next` is derived from the keyframe's place in its chain; both are filled in by
// the JSON reader, not from this table.
const KeyframeField KEYFRAME_FIELDS[FIELD_COUNT] = {
    {"time", I32_MIN, I32_MAX, 0, false},
    {"x", I32_MIN, I32_MAX, 0, true},
    {"y", I32_MIN, I32_MAX, 0, true},
    {"width", I32_MIN, I32_MAX, 0, true},
    {"height", I32_MIN, I32_MAX, 0, true},
    {"imageIndex", I32_MIN, I32_MAX, 0, false},
    {"opacity", I32_MIN, I32_MAX, OPACITY_FULL, true},
    {"displacement", I32_MIN, I32_MAX, 0, true},
    {"radialBlurAmount", I32_MIN, I32_MAX, 0, true},
    {"cameraX", I32_MIN, I32_MAX, 0, true},
    {"cameraY", I32_MIN, I32_MAX, 0, true},
    {"cameraScale", I32_MIN, I32_MAX, CAMERA_SCALE_ONE_TO_ONE, true},
    {"bumpLightAmount", I32_MIN, I32_MAX, 0, true},
    {"layer", I32_MIN, I32_MAX, 0, false},
    {"reservedByte", 0, 255, 0, false},
    {"reservedInt", I32_MIN, I32_MAX, 0, false},
    {"picture", 0, U32_MAX, 0, false},
    {"next", 0, U32_MAX, 0, false},
};

int64_t getKeyframeField(const KeyframeRecord& r, KeyframeFieldId field) {
    switch (field) {
        case FIELD_TIME: return r.time;
        case FIELD_X: return r.x;
        case FIELD_Y: return r.y;
        case FIELD_WIDTH: return r.width;
        case FIELD_HEIGHT: return r.height;
        case FIELD_IMAGE_INDEX: return r.imageIndex;
        case FIELD_OPACITY: return r.opacity;
        case FIELD_DISPLACEMENT: return r.displacement;
        case FIELD_RADIAL_BLUR: return r.radialBlurAmount;
        case FIELD_CAMERA_X: return r.cameraX;
        case FIELD_CAMERA_Y: return r.cameraY;
        case FIELD_CAMERA_SCALE: return r.cameraScale;
        case FIELD_BUMP_LIGHT: return r.bumpLightAmount;
        case FIELD_LAYER: return r.layer;
        case FIELD_RESERVED_BYTE: return r.reservedByte;
        case FIELD_RESERVED_INT: return r.reservedInt;
        case FIELD_PICTURE: return r.picture;
        case FIELD_NEXT: return r.next;
        case FIELD_COUNT: break;
    }
    return 0;
}

void setKeyframeField(KeyframeRecord& r, KeyframeFieldId field, int64_t value) {
    const int32_t v32 = int32_t(value);
    switch (field) {
        case FIELD_TIME: r.time = v32; break;
        case FIELD_X: r.x = v32; break;
        case FIELD_Y: r.y = v32; break;
        case FIELD_WIDTH: r.width = v32; break;
        case FIELD_HEIGHT: r.height = v32; break;
        case FIELD_IMAGE_INDEX: r.imageIndex = v32; break;
        case FIELD_OPACITY: r.opacity = v32; break;
        case FIELD_DISPLACEMENT: r.displacement = v32; break;
        case FIELD_RADIAL_BLUR: r.radialBlurAmount = v32; break;
        case FIELD_CAMERA_X: r.cameraX = v32; break;
        case FIELD_CAMERA_Y: r.cameraY = v32; break;
        case FIELD_CAMERA_SCALE: r.cameraScale = v32; break;
        case FIELD_BUMP_LIGHT: r.bumpLightAmount = v32; break;
        case FIELD_LAYER: r.layer = v32; break;
        case FIELD_RESERVED_BYTE: r.reservedByte = uint8_t(value); break;
        case FIELD_RESERVED_INT: r.reservedInt = v32; break;
        case FIELD_PICTURE: r.picture = uint32_t(value); break;
        case FIELD_NEXT: r.next = uint32_t(value); break;
        case FIELD_COUNT: break;
    }
}
