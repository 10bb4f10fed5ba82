/*
 * Gives the renderer tests their shared setup: the process-wide tables, two cached kernel tables,
 * a heap renderer with a checked creation, pictures that own their pixels, and seeded random
 * pictures and frames. The plain table is filled with CPU flags 0 and the native one with
 * `renderCpuFlags()`, each once, on its first use. `TestRenderer` builds the tables before
 * creating its renderer, so any pass run through it finds them ready.
 */
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <random>

void buildTablesOnce() { BuildRenderTables(); }

const RenderKernels& plainKernels() {
    // The lambda runs on the first call only; every later call returns the same object, so tests
    // can compare a renderer's kernels with it byte for byte.
    static const RenderKernels kernels = [] {
        RenderKernels k{};
        renderKernelsInit(&k, 0);
        return k;
    }();
    return kernels;
}

const RenderKernels& nativeKernels() {
    static const RenderKernels kernels = [] {
        RenderKernels k{};
        renderKernelsInit(&k, renderCpuFlags());
        return k;
    }();
    return kernels;
}

bool machineHasFastKernels() { return renderCpuFlags() != 0; }

TestRenderer::TestRenderer(uint32_t cpuFlags) : renderer(std::make_unique<Renderer>()) {
    buildTablesOnce();
    const char* what = nullptr;
    size_t bytes = 0;
    // On failure `what` and `bytes` name the buffer that could not be allocated. `ADD_FAILURE`
    // does not throw, so construction still completes and the destructor still calls
    // `rendererDestroy`.
    if (!rendererCreate(renderer.get(), cpuFlags, &what, &bytes))
        ADD_FAILURE() << "cannot allocate the " << what << " (" << bytes << " bytes)";
}

TestRenderer::~TestRenderer() { rendererDestroy(renderer.get()); }

OwnedPicture::OwnedPicture(int32_t width, int32_t height,
                           const std::function<uint16_t(int32_t x, int32_t y)>& pixelAt)
    : pixels(size_t(width) * size_t(height)) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = pixelAt(x, y);
    // `picture` points into the vector's buffer, so it is set only after the vector has been sized
    // and filled.
    picture = Picture{width, height, pixels.data()};
}

int32_t pick(std::mt19937& random, int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
}

OwnedPicture randomKeyedPicture(std::mt19937& random, int32_t width, int32_t height) {
    // Each pixel is black when a draw from 0..4 falls below `blackShare`, so its chance of being
    // black is `blackShare`/5. For example, 0 gives no black pixels and 4 gives 80% of them. Other
    // colours come from 1..0xFFFF, so they are never the key colour 0.
    const int32_t blackShare = pick(random, 0, 4);
    return OwnedPicture(width, height, [&](int32_t, int32_t) {
        return pick(random, 0, 4) < blackShare ? uint16_t(0) : uint16_t(pick(random, 1, 0xFFFF));
    });
}

Frame noiseFrame(uint32_t seed) {
    std::mt19937 random(seed);
    Frame frame(FRAME_PIXELS);
    // Only the low 16 bits of each 32-bit draw are kept. The same seed always gives the same
    // frame.
    for (uint16_t& p : frame) p = uint16_t(random());
    return frame;
}
