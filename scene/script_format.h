// Byte layout of the scene script file "DATA/SCRIPTS/Script.scr": a fixed block (header, image
// table, first-keyframe pointers, stored object states, reserved bytes) followed by 69-byte
// keyframe records, object by object. Little-endian, packed; stored pointers are 4 bytes and
// only whether a stored `next` is zero carries meaning. Shared by the player's loader and the
// scene tool, so that both read and write every field at the same offsets.
#pragma once
#include <cstdint>

#include "scene/keyframe_fields.h"

constexpr int32_t SCRIPT_CAPACITY = 1000;  // objects, image slots and draw positions

constexpr int32_t SCRIPT_OFFSET_START_TICK = 0;
constexpr int32_t SCRIPT_OFFSET_END_TICK = 4;
constexpr int32_t SCRIPT_OFFSET_CURRENT_TICK = 8;
constexpr int32_t SCRIPT_OFFSET_LENGTH = 12;
constexpr int32_t SCRIPT_OFFSET_IMAGE_COUNT = 16;
constexpr int32_t SCRIPT_OFFSET_OBJECT_COUNT = 20;
constexpr int32_t SCRIPT_OFFSET_MARK_START = 24;
constexpr int32_t SCRIPT_OFFSET_MARK_END = 28;
constexpr int32_t SCRIPT_OFFSET_IMAGES = 32;
constexpr int32_t SCRIPT_IMAGE_RECORD_SIZE = 112;
constexpr int32_t SCRIPT_IMAGE_NAME_SIZE = 100;
constexpr int32_t SCRIPT_OFFSET_FIRST_KEYFRAMES = SCRIPT_OFFSET_IMAGES + SCRIPT_CAPACITY * SCRIPT_IMAGE_RECORD_SIZE;
constexpr int32_t SCRIPT_OFFSET_STATES = SCRIPT_OFFSET_FIRST_KEYFRAMES + SCRIPT_CAPACITY * 4;
constexpr int32_t KEYFRAME_RECORD_SIZE = 69;
constexpr int32_t SCRIPT_OFFSET_RESERVED = SCRIPT_OFFSET_STATES + SCRIPT_CAPACITY * KEYFRAME_RECORD_SIZE;
constexpr int32_t SCRIPT_RESERVED_SIZE = 400;
constexpr int32_t SCRIPT_FIXED_SIZE = SCRIPT_OFFSET_RESERVED + SCRIPT_RESERVED_SIZE;
static_assert(SCRIPT_FIXED_SIZE == 185432, "the fixed block is 185432 bytes");

// Every field of a keyframe record (also the layout of a stored object state), as the file
// holds it; see keyframe_fields.h for the offsets.
struct KeyframeRecord {
#define DECLARE_RECORD_FIELD(name, type, offset, byDefault, use) type name;
    KEYFRAME_FIELD_LIST(DECLARE_RECORD_FIELD)
#undef DECLARE_RECORD_FIELD
};

// Image slot record: file name, stored size, stored pixel pointer.
struct ImageRecord {
    char fileName[SCRIPT_IMAGE_NAME_SIZE];
    int32_t width, height;
    uint32_t pixels;
};

int32_t readLE32(const uint8_t* p);
uint32_t readLE32u(const uint8_t* p);
void writeLE32(uint8_t* p, uint32_t value);

// `p` points at KEYFRAME_RECORD_SIZE bytes.
KeyframeRecord readKeyframeRecord(const uint8_t* p);
void writeKeyframeRecord(uint8_t* p, const KeyframeRecord& record);
// `p` points at SCRIPT_IMAGE_RECORD_SIZE bytes.
ImageRecord readImageRecord(const uint8_t* p);
void writeImageRecord(uint8_t* p, const ImageRecord& record);
