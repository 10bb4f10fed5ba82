/*
 * Converts between the script's little-endian bytes and its record structs: 32-bit readers and a
 * writer, keyframe records read and written field by field from the field list, and image records
 * at fixed offsets. A compile-time check proves the field list fills the 69-byte record exactly.
 * Reading and writing use the same offsets, so a record written and read back gives the same
 * fields.
 */
#include "scene/script_format.h"

#include <cstring>

// The unsigned value taken as two's complement: bytes FF FF FF FF read as -1.
int32_t readLE32(const uint8_t* p) { return static_cast<int32_t>(readLE32u(p)); }

uint32_t readLE32u(const uint8_t* p) {
    // Byte 0 is the least significant: 01 02 00 00 gives 0x0201 = 513.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeLE32(uint8_t* p, uint32_t value) {
    // Each cast keeps only the low eight bits of the shifted value.
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

namespace {

// The fields' bytes tile the record exactly: every byte belongs to one field.
constexpr bool fieldsTileTheRecord() {
    // Zero-initialised so the function can be evaluated at compile time; a byte claimed twice or
    // past the end returns false.
    int32_t owner[KEYFRAME_RECORD_SIZE] = {};
    int32_t covered = 0;
#define CLAIM_BYTES(name, type, offset, byDefault, use)                                    \
    for (int32_t b = offset; b < offset + int32_t(sizeof(type)); ++b) {                    \
        if (b >= KEYFRAME_RECORD_SIZE || owner[b] != 0) return false;                      \
        owner[b] = 1;                                                                      \
        ++covered;                                                                         \
    }
    KEYFRAME_FIELD_LIST(CLAIM_BYTES)
#undef CLAIM_BYTES
    return covered == KEYFRAME_RECORD_SIZE;
}
static_assert(fieldsTileTheRecord(), "keyframe fields fill the 69-byte record without overlapping");

// The overload is picked by the field's type, so the macros never name the type.
void readField(const uint8_t* p, int32_t& value) { value = readLE32(p); }
void readField(const uint8_t* p, uint32_t& value) { value = readLE32u(p); }
void readField(const uint8_t* p, uint8_t& value) { value = *p; }
void writeField(uint8_t* p, int32_t value) { writeLE32(p, uint32_t(value)); }
void writeField(uint8_t* p, uint32_t value) { writeLE32(p, value); }
void writeField(uint8_t* p, uint8_t value) { *p = value; }

}  // namespace

KeyframeRecord readKeyframeRecord(const uint8_t* p) {
    // Zero-initialised before every field is read.
    KeyframeRecord r{};
#define READ_FIELD(name, type, offset, byDefault, use) readField(p + (offset), r.name);
    KEYFRAME_FIELD_LIST(READ_FIELD)
#undef READ_FIELD
    return r;
}

void writeKeyframeRecord(uint8_t* p, const KeyframeRecord& r) {
#define WRITE_FIELD(name, type, offset, byDefault, use) writeField(p + (offset), r.name);
    KEYFRAME_FIELD_LIST(WRITE_FIELD)
#undef WRITE_FIELD
}

// Field offsets inside a 112-byte image slot record.
enum : int32_t { IMG_NAME = 0, IMG_WIDTH = 100, IMG_HEIGHT = 104, IMG_PIXELS = 108 };
// 108 + 4 = 112: the pixel pointer ends the record.
static_assert(IMG_PIXELS + 4 == SCRIPT_IMAGE_RECORD_SIZE, "image fields fill the record");

ImageRecord readImageRecord(const uint8_t* p) {
    ImageRecord r{};
    // All 100 bytes copied as they are; nothing here checks for a terminating zero.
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
