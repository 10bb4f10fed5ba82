#include "scene/script_format.h"

#include <cstring>

int32_t readLE32(const uint8_t* p) { return static_cast<int32_t>(readLE32u(p)); }

uint32_t readLE32u(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeLE32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Field offsets inside a 69-byte keyframe record.
enum : int32_t {
    KF_X = 0,
    KF_Y = 4,
    KF_WIDTH = 8,
    KF_HEIGHT = 12,
    KF_IMAGE_INDEX = 16,
    KF_TIME = 20,
    KF_RESERVED_BYTE = 24,
    KF_NEXT = 25,
    KF_RESERVED_INT = 29,
    KF_PICTURE = 33,
    KF_OPACITY = 37,
    KF_DISPLACEMENT = 41,
    KF_LAYER = 45,
    KF_RADIAL_BLUR = 49,
    KF_CAMERA_X = 53,
    KF_CAMERA_Y = 57,
    KF_CAMERA_SCALE = 61,
    KF_BUMP_LIGHT = 65,
};
static_assert(KF_BUMP_LIGHT + 4 == KEYFRAME_RECORD_SIZE, "keyframe fields fill the record");

KeyframeRecord readKeyframeRecord(const uint8_t* p) {
    KeyframeRecord r{};
    r.x = readLE32(p + KF_X);
    r.y = readLE32(p + KF_Y);
    r.width = readLE32(p + KF_WIDTH);
    r.height = readLE32(p + KF_HEIGHT);
    r.imageIndex = readLE32(p + KF_IMAGE_INDEX);
    r.time = readLE32(p + KF_TIME);
    r.reservedByte = p[KF_RESERVED_BYTE];
    r.next = readLE32u(p + KF_NEXT);
    r.reservedInt = readLE32(p + KF_RESERVED_INT);
    r.picture = readLE32u(p + KF_PICTURE);
    r.opacity = readLE32(p + KF_OPACITY);
    r.displacement = readLE32(p + KF_DISPLACEMENT);
    r.layer = readLE32(p + KF_LAYER);
    r.radialBlurAmount = readLE32(p + KF_RADIAL_BLUR);
    r.cameraX = readLE32(p + KF_CAMERA_X);
    r.cameraY = readLE32(p + KF_CAMERA_Y);
    r.cameraScale = readLE32(p + KF_CAMERA_SCALE);
    r.bumpLightAmount = readLE32(p + KF_BUMP_LIGHT);
    return r;
}

void writeKeyframeRecord(uint8_t* p, const KeyframeRecord& r) {
    writeLE32(p + KF_X, uint32_t(r.x));
    writeLE32(p + KF_Y, uint32_t(r.y));
    writeLE32(p + KF_WIDTH, uint32_t(r.width));
    writeLE32(p + KF_HEIGHT, uint32_t(r.height));
    writeLE32(p + KF_IMAGE_INDEX, uint32_t(r.imageIndex));
    writeLE32(p + KF_TIME, uint32_t(r.time));
    p[KF_RESERVED_BYTE] = r.reservedByte;
    writeLE32(p + KF_NEXT, r.next);
    writeLE32(p + KF_RESERVED_INT, uint32_t(r.reservedInt));
    writeLE32(p + KF_PICTURE, r.picture);
    writeLE32(p + KF_OPACITY, uint32_t(r.opacity));
    writeLE32(p + KF_DISPLACEMENT, uint32_t(r.displacement));
    writeLE32(p + KF_LAYER, uint32_t(r.layer));
    writeLE32(p + KF_RADIAL_BLUR, uint32_t(r.radialBlurAmount));
    writeLE32(p + KF_CAMERA_X, uint32_t(r.cameraX));
    writeLE32(p + KF_CAMERA_Y, uint32_t(r.cameraY));
    writeLE32(p + KF_CAMERA_SCALE, uint32_t(r.cameraScale));
    writeLE32(p + KF_BUMP_LIGHT, uint32_t(r.bumpLightAmount));
}

// Field offsets inside a 112-byte image slot record.
enum : int32_t { IMG_NAME = 0, IMG_WIDTH = 100, IMG_HEIGHT = 104, IMG_PIXELS = 108 };
static_assert(IMG_PIXELS + 4 == SCRIPT_IMAGE_RECORD_SIZE, "image fields fill the record");

ImageRecord readImageRecord(const uint8_t* p) {
    ImageRecord r{};
    memcpy(r.fileName, p + IMG_NAME, sizeof r.fileName);
    r.width = readLE32(p + IMG_WIDTH);
    r.height = readLE32(p + IMG_HEIGHT);
    r.pixels = readLE32u(p + IMG_PIXELS);
    return r;
}

void writeImageRecord(uint8_t* p, const ImageRecord& r) {
    memcpy(p + IMG_NAME, r.fileName, sizeof r.fileName);
    writeLE32(p + IMG_WIDTH, uint32_t(r.width));
    writeLE32(p + IMG_HEIGHT, uint32_t(r.height));
    writeLE32(p + IMG_PIXELS, r.pixels);
}
