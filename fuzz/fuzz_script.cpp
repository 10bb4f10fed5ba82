// Fuzz target: the script loader, then the scene evaluated and composed at several ticks, with
// every pass the frame loop can run. Inputs shorter than the 185432-byte fixed block are
// expanded so the fuzzer can work on small files: their first 32 bytes are the header, the rest
// are keyframe records after a zeroed fixed block. The image table always names the same small
// pictures in its first slots, written at start-up into a private directory, so that no input
// can make the loader read arbitrary files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo.h"
#include "render/render.h"
#include "scene/scene.h"
#include "tools/pcx_writer.h"

namespace {

// Slot names, below a private directory; the third is spelled in another letter case than the
// file, the fourth does not exist.
const char* const PICTURES[] = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/WIDE.PCX", "data/pcx/dot.pcx", "DATA/PCX/MISSING.PCX"};
std::string picturePaths[std::size(PICTURES)];
constexpr int32_t SCRIPT_HEADER_BYTES = 32;

// Absolute paths, so that the working directory (and the corpus paths libFuzzer was given
// relative to it) stays as it is.
void writePictures() {
    char dir[] = "/tmp/fuzz_script.XXXXXX";
    if (!mkdtemp(dir)) abort();
    for (size_t k = 0; k < std::size(PICTURES); ++k) picturePaths[k] = std::string(dir) + "/" + PICTURES[k];
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 24 * 5; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i % 3 ? 0 : 200), uint8_t(255 - i)});
    if (!writePcx24(picturePaths[0], 4, 3, std::vector<uint8_t>(rgb.begin(), rgb.begin() + 36)) ||
        !writePcx24(picturePaths[1], 24, 5, rgb) || !writePcx24(std::string(dir) + "/DATA/PCX/DOT.PCX", 1, 1, {255, 255, 255}))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "r", stdin)) abort();
    writePictures();
    engineStartup();
    effectPhase = 0;
    BuildDisplacementMap();
    presetScene();
    scene.imageCount = 1;
    scene.images[0].picture = loadPicture(picturePaths[0].c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> script;
    if (size >= size_t(SCRIPT_FIXED_SIZE)) {
        if (size > size_t(64) << 20) return 0;
        script.assign(data, data + size);
    } else {
        script.assign(SCRIPT_FIXED_SIZE, 0);
        const size_t header = size < SCRIPT_HEADER_BYTES ? size : SCRIPT_HEADER_BYTES;
        memcpy(script.data(), data, header);
        script.insert(script.end(), data + header, data + size);
    }
    // Slots past the named pictures get an empty name: they fail to load at once, as a
    // missing file does, without costing a file read each.
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) {
        uint8_t* name = script.data() + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE;
        memset(name, 0, SCRIPT_IMAGE_NAME_SIZE);
        if (k < int32_t(std::size(PICTURES))) {
            const std::string& path = picturePaths[k];
            memcpy(name, path.c_str(), std::min(path.size(), size_t(SCRIPT_IMAGE_NAME_SIZE - 1)));
        }
    }
    if (!loadScriptFromMemory(script.data(), int32_t(script.size()), 0)) return 0;

    const int32_t start = scene.startTick;
    // Evaluation is cheap: try it at the extremes too. Composing, with its whole-frame passes,
    // is what costs; two frames cover it.
    for (int32_t tick : {INT32_MIN, int32_t(uint32_t(start) - 40), INT32_MAX}) {
        evaluateScene(tick);
        buildDrawOrder();
    }
    memset(currentFrame, 0, FRAME_BYTES);
    for (int32_t tick : {start, int32_t(uint32_t(start) + 357)}) composeFrame(tick);
    scaleToScreen(ScreenImage, currentFrame);
    return 0;
}
