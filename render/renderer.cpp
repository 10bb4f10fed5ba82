// The process-wide tables' start-up and the life of a Renderer.
#include <cstdlib>

#include "render/render.h"

void BuildRenderTables() {
    // A function-local static: built by the first call only, and safely so from any thread.
    static const bool built = [] {
        BuildRadialTables();
        BuildLightMap();
        BuildGrayTable();
        BuildBlendTables();
        return true;
    }();
    (void)built;
}

namespace {

struct RendererBuffer {
    uint16_t* Renderer::*frame;  // a work frame, or null for the displacement map
    const char* name;
    size_t pixels;
};

constexpr RendererBuffer RENDERER_BUFFERS[] = {
    {&Renderer::currentFrame, "current frame buffer", FRAME_PIXELS},
    {&Renderer::backFrame, "back frame buffer", FRAME_PIXELS},
    {&Renderer::spareFrame, "spare frame buffer", FRAME_PIXELS},
    {nullptr, "displacement map", size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT},
};

uint16_t*& bufferOf(Renderer* renderer, const RendererBuffer& buffer) {
    return buffer.frame != nullptr ? renderer->*buffer.frame : renderer->displacement.map;
}

}  // namespace

bool rendererCreate(Renderer* renderer, uint32_t cpuFlags, const char** what, size_t* bytes) {
    renderer->view = ViewTransform{};
    renderer->radialBlurStrength = 0;
    renderer->bumpLightStrength = 0;
    renderer->effectPhase = 0;
    renderer->displacement.lowestHeight = 0;
    renderer->displacement.highestHeight = DISPLACEMENT_TABLE_SIZE - 1;
    for (const RendererBuffer& buffer : RENDERER_BUFFERS) bufferOf(renderer, buffer) = nullptr;
    for (const RendererBuffer& buffer : RENDERER_BUFFERS) {
        // Zeroed: large blocks come straight from the system as zero pages, at no cost.
        uint16_t*& pixels = bufferOf(renderer, buffer);
        pixels = static_cast<uint16_t*>(std::calloc(buffer.pixels, sizeof(uint16_t)));
        if (pixels == nullptr) {
            if (what != nullptr) *what = buffer.name;
            if (bytes != nullptr) *bytes = buffer.pixels * sizeof(uint16_t);
            rendererDestroy(renderer);
            return false;
        }
    }
    renderKernelsInit(&renderer->kernels, cpuFlags);
    // The frame loop rebuilds these before every use; (10, 10) gives them a defined, all-zero content.
    BuildDisplacementTables(renderer->displacement, 10.0f, 10.0f);
    return true;
}

void rendererDestroy(Renderer* renderer) {
    for (const RendererBuffer& buffer : RENDERER_BUFFERS) {
        uint16_t*& pixels = bufferOf(renderer, buffer);
        std::free(pixels);
        pixels = nullptr;
    }
}
