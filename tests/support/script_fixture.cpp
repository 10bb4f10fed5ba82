/*
 * Builds script bytes: the fixed-size block with header fields and image records at their format
 * offsets, then every object's keyframe records appended back to back in object order.
 */
#include "tests/support/script_fixture.h"

#include <cstring>

KeyframeRecord makeKeyframe(int32_t time, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageIndex) {
    // Apart from the fields set below, every field stays 0.
    KeyframeRecord k{};
    k.time = time;
    k.x = x;
    k.y = y;
    k.width = width;
    k.height = height;
    k.imageIndex = imageIndex;
    k.opacity = 63;
    k.cameraScale = 262144;
    return k;
}

std::vector<uint8_t> buildScript(const ScriptFixture& fixture) {
    std::vector<uint8_t> bytes(SCRIPT_FIXED_SIZE, 0);
    uint8_t* p = bytes.data();
    writeLE32(p + SCRIPT_OFFSET_START_TICK, uint32_t(fixture.startTick));
    writeLE32(p + SCRIPT_OFFSET_END_TICK, uint32_t(fixture.endTick));
    // The current tick and both marks start at startTick.
    writeLE32(p + SCRIPT_OFFSET_CURRENT_TICK, uint32_t(fixture.startTick));
    // Length counts both ends: 1000 to 14000 gives 13001.
    writeLE32(p + SCRIPT_OFFSET_LENGTH, uint32_t(fixture.endTick - fixture.startTick + 1));
    writeLE32(p + SCRIPT_OFFSET_IMAGE_COUNT, uint32_t(fixture.imageNames.size()));
    writeLE32(p + SCRIPT_OFFSET_OBJECT_COUNT, uint32_t(fixture.objects.size()));
    writeLE32(p + SCRIPT_OFFSET_MARK_START, uint32_t(fixture.startTick));
    writeLE32(p + SCRIPT_OFFSET_MARK_END, uint32_t(fixture.startTick));
    for (size_t k = 0; k < fixture.imageNames.size(); ++k) {
        ImageRecord record{};
        // Copying at most size - 1 bytes keeps the zeroed last byte, so the name stays terminated;
        // longer names are cut.
        strncpy(record.fileName, fixture.imageNames[k].c_str(), sizeof record.fileName - 1);
        writeImageRecord(p + SCRIPT_OFFSET_IMAGES + int32_t(k) * SCRIPT_IMAGE_RECORD_SIZE, record);
    }
    for (const std::vector<KeyframeRecord>& keyframes : fixture.objects) {
        for (size_t i = 0; i < keyframes.size(); ++i) {
            KeyframeRecord record = keyframes[i];
            // No per-object count is written; an object ends where its last keyframe's next is 0.
            // A nextValue of 0 makes every next 0.
            record.next = (i + 1 < keyframes.size()) ? fixture.nextValue : 0;
            const size_t at = bytes.size();
            bytes.resize(at + KEYFRAME_RECORD_SIZE);
            writeKeyframeRecord(bytes.data() + at, record);
        }
    }
    return bytes;
}

void patchLE32(std::vector<uint8_t>& bytes, int32_t offset, uint32_t value) { writeLE32(bytes.data() + offset, value); }
