/*
 * Converts between a script file's bytes and ScriptData, in both directions over the same layout.
 * parseScript reads the fixed block at fixed offsets, then reads keyframe chains one after
 * another, each chain ending at a record whose `next` is 0. serializeScript writes the fixed
 * block, the chains and the trailing bytes in that same order. Neither one follows the stored
 * pointers.
 */
#include "tools/script_data.h"


bool parseScript(const std::vector<uint8_t>& bytes, ScriptData& script, std::string& error) {
    // A file shorter than the fixed block is refused before any fixed-offset read.
    if (bytes.size() < size_t(SCRIPT_FIXED_SIZE)) {
        error = "the file is " + std::to_string(bytes.size()) + " bytes long, shorter than the " +
                std::to_string(SCRIPT_FIXED_SIZE) + "-byte fixed block every script starts with";
        return false;
    }
    const uint8_t* p = bytes.data();
    script.startTick = readLE32(p + SCRIPT_OFFSET_START_TICK);
    script.endTick = readLE32(p + SCRIPT_OFFSET_END_TICK);
    script.currentTick = readLE32(p + SCRIPT_OFFSET_CURRENT_TICK);
    script.length = readLE32(p + SCRIPT_OFFSET_LENGTH);
    script.imageCount = readLE32(p + SCRIPT_OFFSET_IMAGE_COUNT);
    script.objectCount = readLE32(p + SCRIPT_OFFSET_OBJECT_COUNT);
    script.markStart = readLE32(p + SCRIPT_OFFSET_MARK_START);
    script.markEnd = readLE32(p + SCRIPT_OFFSET_MARK_END);
    // All SCRIPT_CAPACITY slots are read whatever imageCount and objectCount say, so leftovers in
    // unused slots are kept.
    for (int32_t k = 0; k < SCRIPT_CAPACITY; ++k) {
        script.images[size_t(k)] = readImageRecord(p + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE);
        script.firstKeyframes[size_t(k)] = readLE32u(p + SCRIPT_OFFSET_FIRST_KEYFRAMES + k * 4);
        script.states[size_t(k)] = readKeyframeRecord(p + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE);
    }
    script.reserved.assign(p + SCRIPT_OFFSET_RESERVED, p + SCRIPT_FIXED_SIZE);

    // Cleared so that a reused ScriptData holds only this file's chains. A zero or negative
    // objectCount reads no chains.
    script.objects.clear();
    size_t at = size_t(SCRIPT_FIXED_SIZE);
    for (int32_t object = 0; object < script.objectCount; ++object) {
        std::vector<KeyframeRecord> chain;
        for (;;) {
            // `at` only advances after a whole record fitted, so it never passes bytes.size() and
            // the subtraction cannot wrap.
            if (bytes.size() - at < size_t(KEYFRAME_RECORD_SIZE)) {
                error = "the file ends inside the keyframes of object " + std::to_string(object) + " (keyframe " +
                        std::to_string(chain.size()) + " is missing or cut off): the object count " +
                        std::to_string(script.objectCount) + " and the stored `next` values promise more records";
                return false;
            }
            chain.push_back(readKeyframeRecord(p + at));
            at += size_t(KEYFRAME_RECORD_SIZE);
            // Only zero versus non-zero matters: a chain's records are consecutive in the file.
            // `next` values 7, 12, 0 make a chain of three.
            if (chain.back().next == 0) break;
        }
        script.objects.push_back(std::move(chain));
    }
    // Whatever follows the last chain, possibly nothing, is kept for serializeScript.
    script.trailing.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return true;
}

std::vector<uint8_t> serializeScript(const ScriptData& script) {
    // Sized exactly as fixed block, plus records times record size, plus trailing bytes. The zero
    // fill leaves any fixed-block bytes no field covers at 0.
    size_t total = size_t(SCRIPT_FIXED_SIZE) + script.trailing.size();
    for (const auto& chain : script.objects) total += chain.size() * size_t(KEYFRAME_RECORD_SIZE);
    std::vector<uint8_t> bytes(total, 0);
    uint8_t* p = bytes.data();
    // Signed fields are cast to uint32_t, so a negative value is written as its two's-complement
    // bytes.
    writeLE32(p + SCRIPT_OFFSET_START_TICK, uint32_t(script.startTick));
    writeLE32(p + SCRIPT_OFFSET_END_TICK, uint32_t(script.endTick));
    writeLE32(p + SCRIPT_OFFSET_CURRENT_TICK, uint32_t(script.currentTick));
    writeLE32(p + SCRIPT_OFFSET_LENGTH, uint32_t(script.length));
    writeLE32(p + SCRIPT_OFFSET_IMAGE_COUNT, uint32_t(script.imageCount));
    // Written as stored, not as objects.size(). If the two differ, parsing the result walks
    // objectCount chains instead.
    writeLE32(p + SCRIPT_OFFSET_OBJECT_COUNT, uint32_t(script.objectCount));
    writeLE32(p + SCRIPT_OFFSET_MARK_START, uint32_t(script.markStart));
    writeLE32(p + SCRIPT_OFFSET_MARK_END, uint32_t(script.markEnd));
    for (int32_t k = 0; k < SCRIPT_CAPACITY; ++k) {
        writeImageRecord(p + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE, script.images[size_t(k)]);
        writeLE32(p + SCRIPT_OFFSET_FIRST_KEYFRAMES + k * 4, script.firstKeyframes[size_t(k)]);
        writeKeyframeRecord(p + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE, script.states[size_t(k)]);
    }
    std::copy(script.reserved.begin(), script.reserved.end(), p + SCRIPT_OFFSET_RESERVED);
    size_t at = size_t(SCRIPT_FIXED_SIZE);
    for (const auto& chain : script.objects) {
        for (const KeyframeRecord& record : chain) {
            writeKeyframeRecord(p + at, record);
            at += size_t(KEYFRAME_RECORD_SIZE);
        }
    }
    // The trailing bytes land right after the last record, where parseScript found them.
    std::copy(script.trailing.begin(), script.trailing.end(), p + at);
    return bytes;
}
