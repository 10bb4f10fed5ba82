// Fuzz target: the scene tool's JSON reader on any text: the depth check, the parser, the line
// scanner and the field reader. It must never crash or throw; a mistake is reported with a line
// inside the text, and a scene that reads compiles to a script that reads back as the same scene.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/scene_check.h"
#include "tools/scene_json.h"
#include "tools/script_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 20)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptData script;
    std::vector<Diagnostic> errors;
    JsonLines lines;
    const int lastLine = 1 + int(std::count(text.begin(), text.end(), '\n'));
    try {
        if (!sceneFromJson(text, script, errors, lines)) {
            if (errors.empty()) abort();
            for (const Diagnostic& e : errors)
                if (e.line < 1 || e.line > lastLine || e.text.empty()) abort();
            return 0;
        }
        if (!errors.empty()) abort();
        for (const auto& entry : lines)
            if (entry.second < 1 || entry.second > lastLine) abort();
        checkScene(script);
        const std::vector<uint8_t> bytes = serializeScript(script);
        ScriptData again;
        std::string error;
        if (!parseScript(bytes, again, error)) abort();
        if (serializeScript(again) != bytes) abort();
    } catch (...) {
        abort();  // the reader reports every mistake; nothing may escape it
    }
    return 0;
}
