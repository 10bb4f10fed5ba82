// Fuzz target: the script loader, then the scene evaluated and composed at several ticks, with
// every pass the frame loop can run. Inputs shorter than the 185432-byte fixed block are
// expanded so the fuzzer can work on small files: their first 32 bytes are the header, the rest
// are keyframe records after a zeroed fixed block. The image table always names the same small
// pictures in its first slots, written at start-up below a private demo directory, so that no
// input can make the loader read arbitrary files.
//
// The engine loads its script from the demo directory only, so the target drives the layers
// below it as the engine does: one scene, one renderer, the frame composed and doubled.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/engine.h"
#include "render/kernels.h"
#include "render/render.h"
#include "scene/scene.h"
#include "tools/pcx_writer.h"

namespace {

// Slot names, below the private demo directory; the third is spelled in another letter case
// than the file, the fourth does not exist.
const char* const PICTURES[] = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/WIDE.PCX", "data/pcx/dot.pcx", "DATA/PCX/MISSING.PCX"};
std::string demoDir;
constexpr int32_t SCRIPT_HEADER_BYTES = 32;

Scene* scene = nullptr;
Renderer* renderer = nullptr;
std::vector<uint32_t> screen(SCREEN_PIXELS);

// An absolute directory, so that the working directory (and the corpus paths libFuzzer was
// given relative to it) stays as it is.
void writePictures() {
    char dir[] = "/tmp/fuzz_script.XXXXXX";
    if (!mkdtemp(dir)) abort();
    demoDir = dir;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 24 * 5; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i % 3 ? 0 : 200), uint8_t(255 - i)});
    if (!writePcx24(demoDir + "/DATA/PCX/NOOBJ.PCX", 4, 3, std::vector<uint8_t>(rgb.begin(), rgb.begin() + 36)) ||
        !writePcx24(demoDir + "/DATA/PCX/WIDE.PCX", 24, 5, rgb) || !writePcx24(demoDir + "/DATA/PCX/DOT.PCX", 1, 1, {255, 255, 255}))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    writePictures();
    BuildRenderTables();
    renderer = new Renderer();
    scene = createScene();
    if (!scene || !rendererCreate(renderer, renderCpuFlags(), nullptr, nullptr)) abort();
    // The engine's loading order: the fallback picture, the presets, the displacement map.
    loadFallbackPicture(*scene, demoDir.c_str(), SILENT_REPORTER);
    if (!scene->images[0].picture.pixels) abort();
    presetScene(*scene);
    BuildDisplacementMap(renderer->displacement);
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
        if (header > 0) memcpy(script.data(), data, header);
        script.insert(script.end(), data + header, data + size);
    }
    // Slots past the named pictures get an empty name: they fail to load at once, as a
    // missing file does, without costing a file read each.
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) {
        uint8_t* name = script.data() + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE;
        memset(name, 0, SCRIPT_IMAGE_NAME_SIZE);
        if (k < int32_t(std::size(PICTURES))) memcpy(name, PICTURES[k], strlen(PICTURES[k]));
    }
    if (!loadScriptFromMemory(*scene, script.data(), int32_t(script.size()), demoDir.c_str(), SILENT_REPORTER)) return 0;

    const int32_t start = scene->startTick;
    // Evaluation is cheap: try it at the extremes too. Composing, with its whole-frame passes,
    // is what costs; two frames cover it.
    for (int32_t tick : {INT32_MIN, int32_t(uint32_t(start) - 40), INT32_MAX}) {
        evaluateScene(*scene, tick);
        buildDrawOrder(*scene);
    }
    renderer->view = ViewTransform{};
    memset(renderer->currentFrame, 0, FRAME_BYTES);
    memset(renderer->backFrame, 0, FRAME_BYTES);
    for (int32_t tick : {start, int32_t(uint32_t(start) + 357)}) composeFrame(*renderer, *scene, tick);
    scaleToScreen(screen.data(), renderer->currentFrame);
    return 0;
}
