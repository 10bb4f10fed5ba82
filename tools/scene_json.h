// The readable form of a scene script: JSON with the header values, the image slots by file
// name and every object's keyframes with their fields by name. Fields left out take their
// defaults; `next` and the stored pointers are derived. Whatever the player ignores (stored
// states and pointers, reserved bytes, leftovers in unused slots) is written only where it is
// not the default, so that a decompiled script compiles back to the same bytes.
#pragma once
#include <string>
#include <vector>

#include "tools/json_lines.h"
#include "tools/script_data.h"

constexpr int32_t DEFAULT_START_TICK = 1000;
constexpr int32_t DEFAULT_END_TICK_AFTER_START = 13000;
constexpr const char* DEFAULT_FALLBACK_IMAGE = "DATA/PCX/NOOBJ.PCX";

struct Diagnostic {
    int line;
    std::string text;  // names the field by its path, e.g. "objects[2].keyframes[0].opacity: ..."
};

// Reads a scene from JSON text. On failure returns false with one diagnostic per mistake found
// (a syntax error ends the reading at once). `lines` receives the line of every value.
bool sceneFromJson(const std::string& text, ScriptData& script, std::vector<Diagnostic>& errors, JsonLines& lines);

// Empty when `script` can be written as JSON, else why not (counts outside 0..capacity).
std::string whyNotJson(const ScriptData& script);

// The JSON text of `script`; whyNotJson must be empty. A non-empty `comment` and the
// `objectNames` (by object index) are written for the reader; compiling ignores them.
std::string sceneToJson(const ScriptData& script, const std::string& comment = std::string(),
                        const std::vector<std::string>& objectNames = {});

// The path of a keyframe's field, e.g. keyframePath(3, 5, "time") = "objects[3].keyframes[5].time";
// an empty field names the keyframe itself.
std::string keyframePath(size_t object, size_t keyframe, const std::string& field);
