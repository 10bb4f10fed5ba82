// The 69-byte keyframe record: every field at its place in the file, written and read back.
// The layout below is written out by hand, apart from the field list it checks.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "scene/script_format.h"

namespace {

// One field's name, byte offset and width in the record, whether its stored bytes are read as
// signed, and an accessor that widens the struct member to int64_t so every field compares with
// the same type.
struct FieldPlace {
    const char* name;
    int32_t offset;
    int32_t size;
    bool isSigned;
    int64_t (*get)(const KeyframeRecord&);
};

// The lambda captures nothing, so it converts to the plain function pointer `get`; #field gives
// the name printed when a check fails.
#define PLACE(field, offset, size, isSigned) \
    FieldPlace { #field, offset, size, isSigned, [](const KeyframeRecord& r) { return int64_t(r.field); } }

// Offsets run back to back, each the previous offset plus its size: reservedByte at 24 with size 1
// puts next at 25, and bumpLightAmount at 65 with size 4 ends at 69.
const FieldPlace LAYOUT[] = {
    PLACE(x, 0, 4, true),
    PLACE(y, 4, 4, true),
    PLACE(width, 8, 4, true),
    PLACE(height, 12, 4, true),
    PLACE(imageIndex, 16, 4, true),
    PLACE(time, 20, 4, true),
    PLACE(reservedByte, 24, 1, false),
    PLACE(next, 25, 4, false),
    PLACE(reservedInt, 29, 4, true),
    PLACE(picture, 33, 4, false),
    PLACE(opacity, 37, 4, true),
    PLACE(displacement, 41, 4, true),
    PLACE(layer, 45, 4, true),
    PLACE(radialBlurAmount, 49, 4, true),
    PLACE(cameraX, 53, 4, true),
    PLACE(cameraY, 57, 4, true),
    PLACE(cameraScale, 61, 4, true),
    PLACE(bumpLightAmount, 65, 4, true),
};
#undef PLACE

// Each entry of KEYFRAME_FIELD_LIST expands to "+1", so LISTED_FIELDS is 0 plus one per listed
// field.
#define COUNT_FIELD(name, type, offset, byDefault, use) +1
constexpr size_t LISTED_FIELDS = 0 KEYFRAME_FIELD_LIST(COUNT_FIELD);
#undef COUNT_FIELD
// Adding a field to the list without giving it a place here stops the build.
static_assert(std::size(LAYOUT) == LISTED_FIELDS, "every listed field has its place in LAYOUT");

// The little-endian value at a field's place.
int64_t storedValue(const uint8_t* record, const FieldPlace& place) {
    // The 32-bit accumulator holds fields of at most 4 bytes.
    uint32_t bits = 0;
    // Bytes are taken from the highest offset down, so the byte at the field's offset ends up
    // lowest; for the 1-byte reservedByte this is just that byte.
    for (int32_t b = place.size - 1; b >= 0; --b) bits = (bits << 8) | record[place.offset + b];
    // Signed fields go through int32_t, so stored bytes FF FF FF FF read as -1 rather than
    // 4294967295.
    return place.isSigned ? int64_t(int32_t(bits)) : int64_t(bits);
}

TEST(KeyframeRecordLayout, DistinctValuesInEveryFieldRoundTrip) {
    // The values sit at the edges: INT32_MIN, 0x7FFFFFFF, negatives, and unsigned values above
    // INT32_MAX, so sign handling and every byte of each field are exercised.
    KeyframeRecord written{};
    written.x = -1;
    written.y = 0x7FFFFFFF;
    written.width = 320;
    written.height = -240;
    written.imageIndex = 999;
    written.time = INT32_MIN;
    written.reservedByte = 0xFE;
    written.next = 0xFFFFFFF0u;
    written.reservedInt = -123456789;
    written.picture = 0xDEADBEEFu;
    written.opacity = 63;
    written.displacement = 50000;
    written.layer = 17;
    written.radialBlurAmount = -63;
    written.cameraX = 0x01020304;
    written.cameraY = -20480;
    written.cameraScale = 262144;
    written.bumpLightAmount = 42;
    // No two fields hold the same value, so a field read from another's place shows.
    for (size_t i = 0; i < std::size(LAYOUT); ++i)
        for (size_t j = i + 1; j < std::size(LAYOUT); ++j)
            ASSERT_NE(LAYOUT[i].get(written), LAYOUT[j].get(written)) << LAYOUT[i].name << " " << LAYOUT[j].name;

    // One guard byte on each side of the record, both 0x5A, shows a write outside its 69 bytes.
    uint8_t bytes[KEYFRAME_RECORD_SIZE + 2];
    memset(bytes, 0x5A, sizeof bytes);
    writeKeyframeRecord(bytes + 1, written);
    EXPECT_EQ(bytes[0], 0x5A) << "written before the record";
    EXPECT_EQ(bytes[KEYFRAME_RECORD_SIZE + 1], 0x5A) << "written past the record";
    for (const FieldPlace& place : LAYOUT) {
        SCOPED_TRACE(place.name);
        // Each field's bytes, decoded by hand, must equal the value written.
        EXPECT_EQ(storedValue(bytes + 1, place), place.get(written));
    }

    // Reading the same bytes back must give every field its written value.
    const KeyframeRecord read = readKeyframeRecord(bytes + 1);
    for (const FieldPlace& place : LAYOUT) EXPECT_EQ(place.get(read), place.get(written)) << place.name;
}

TEST(KeyframeRecordLayout, EveryByteBelongsToOneFieldAndComesBack) {
    uint8_t bytes[KEYFRAME_RECORD_SIZE];
    // The bytes run 0x80 to 0xC4 and differ from one another, so a wrong offset or byte order
    // gives a different value; every 4-byte signed field comes out negative, which checks sign
    // extension.
    for (int32_t b = 0; b < KEYFRAME_RECORD_SIZE; ++b) bytes[b] = uint8_t(0x80 + b);  // high bit set: signs matter
    const KeyframeRecord read = readKeyframeRecord(bytes);
    for (const FieldPlace& place : LAYOUT) {
        SCOPED_TRACE(place.name);
        EXPECT_EQ(storedValue(bytes, place), place.get(read));
        // The first byte at its place is the field's lowest byte.
        EXPECT_EQ(uint8_t(place.get(read)), bytes[place.offset]);
    }
    // Starting from zeros, any byte no field writes would stay 0 and differ from its 0x80-or-above
    // input.
    uint8_t written[KEYFRAME_RECORD_SIZE];
    memset(written, 0, sizeof written);
    writeKeyframeRecord(written, read);
    // Writing what was read must give back the input exactly.
    EXPECT_EQ(0, memcmp(written, bytes, sizeof bytes));
}

}  // namespace
