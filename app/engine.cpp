// Engine start-up: the work buffers and every lookup table of the rendering passes, built once
// before the first frame and kept until the process ends.
#include <cstdio>
#include <cstdlib>

#include "app/demo.h"
#include "app/sys.h"
#include "render/render.h"

uint16_t* currentFrame = nullptr;
uint16_t* backFrame = nullptr;
uint16_t* spareFrame = nullptr;

namespace {

// Every later step assumes the buffer exists, so a failed allocation ends the run here.
uint16_t* allocatePixels(size_t count, const char* what) {
    auto* pixels = static_cast<uint16_t*>(std::malloc(count * sizeof(uint16_t)));
    if (pixels == nullptr) {
        std::printf("Out of memory: cannot allocate the %s (%zu bytes)\n", what, count * sizeof(uint16_t));
        sys_exit(1);
    }
    return pixels;
}

}  // namespace

void engineStartup() {
    std::printf("Initializing Demo - Engine\n");
    std::printf("Found\n");
    std::printf("Now I'm busy ... \n");

    currentFrame = allocatePixels(FRAME_PIXELS, "current frame buffer");
    backFrame = allocatePixels(FRAME_PIXELS, "back frame buffer");
    spareFrame = allocatePixels(FRAME_PIXELS, "spare frame buffer");

    BuildRadialTables();
    BuildLightMap();
    BuildGrayTable();
    DisplacementMap = allocatePixels(size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT, "displacement map");
    // The frame loop rebuilds these before every use; (10, 10) gives them a defined, all-zero content.
    BuildDisplacementTables(10.0f, 10.0f);
    BuildBlendTables();

    std::printf("Done");
}
