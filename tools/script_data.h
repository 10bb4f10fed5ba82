// A scene script held field by field: every byte of the file has a place here, so the scene
// tool can turn a script into JSON and back without losing anything, and check it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/script_format.h"
#include "tools/file_io.h"

struct ScriptData {
    int32_t startTick = 0, endTick = 0, currentTick = 0, length = 0;
    int32_t imageCount = 0, objectCount = 0;  // as stored; may disagree with the tables in a bad file
    int32_t markStart = 0, markEnd = 0;
    std::vector<ImageRecord> images = std::vector<ImageRecord>(SCRIPT_CAPACITY);  // all slots
    std::vector<uint32_t> firstKeyframes = std::vector<uint32_t>(SCRIPT_CAPACITY);  // stored pointers
    std::vector<KeyframeRecord> states = std::vector<KeyframeRecord>(SCRIPT_CAPACITY);  // stored states
    std::vector<uint8_t> reserved = std::vector<uint8_t>(SCRIPT_RESERVED_SIZE);
    // Keyframes of objects 0..objectCount-1 in file order; the last of each has `next` 0.
    std::vector<std::vector<KeyframeRecord>> objects;
    std::vector<uint8_t> trailing;  // bytes after the last keyframe record (the player ignores them)
};

// Reads a script file. Fails, with a sentence for the author in *error, when the file is shorter
// than the fixed block or ends inside a keyframe chain. Counts above the capacity are kept as
// stored (the checker reports them); the chains of that many objects are read as far as the file
// holds them.
bool parseScript(const std::vector<uint8_t>& bytes, ScriptData& script, std::string& error);

// The file image of `script`: fixed block, then every object's records as stored (including
// their `next` values), then the trailing bytes. Writes data.objectCount as stored.
std::vector<uint8_t> serializeScript(const ScriptData& script);
