// Builds scene script files for tests: the fixed block with its header and image table, then
// each object's keyframe records with `next` set as the format wants (non-zero except last).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/script_format.h"

// A keyframe at `time` with the given rectangle, opaque, camera 1:1, everything else 0.
KeyframeRecord makeKeyframe(int32_t time, int32_t x = 0, int32_t y = 0, int32_t width = 1, int32_t height = 1,
                            int32_t imageIndex = 0);

struct ScriptFixture {
    int32_t startTick = 1000;
    int32_t endTick = 14000;
    std::vector<std::string> imageNames = {"DATA/PCX/NOOBJ.PCX"};  // slot 0 first
    std::vector<std::vector<KeyframeRecord>> objects;
    // When not zero, every `next` but the last of each object takes this value.
    uint32_t nextValue = 1;
};

std::vector<uint8_t> buildScript(const ScriptFixture& fixture);

// Sets a 32-bit little-endian field of a built script.
void patchLE32(std::vector<uint8_t>& bytes, int32_t offset, uint32_t value);
