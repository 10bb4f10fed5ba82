// Helpers shared by the renderer tests: tables built once per process, kernel tables and
// renderers, pixels by channel, pictures that own their pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "render/render.h"

// Builds the blend, gray, light and radial tables once; the tests only read them.
void buildTablesOnce();

// The plain kernels, and those this machine selects (the plain ones again without AVX2).
const RenderKernels& plainKernels();
const RenderKernels& nativeKernels();
// True when nativeKernels() has entries of its own.
bool machineHasFastKernels();

// A renderer on the heap, created for `cpuFlags` and destroyed with the object.
class TestRenderer {
public:
    explicit TestRenderer(uint32_t cpuFlags = renderCpuFlags());
    ~TestRenderer();
    TestRenderer(const TestRenderer&) = delete;
    TestRenderer& operator=(const TestRenderer&) = delete;
    Renderer& operator*() { return *renderer; }
    Renderer* operator->() { return renderer.get(); }

private:
    std::unique_ptr<Renderer> renderer;
};

constexpr uint16_t rgb565(int32_t red, int32_t green, int32_t blue) {
    return uint16_t((red << 11) | (green << 5) | blue);
}
inline int32_t redOf(uint16_t p) { return p >> 11; }
inline int32_t greenOf(uint16_t p) { return (p >> 5) & 0x3F; }
inline int32_t blueOf(uint16_t p) { return p & 0x1F; }

// A picture whose pixels live in the object itself (sized exactly, so the sanitizer sees any
// read past them).
struct OwnedPicture {
    OwnedPicture(int32_t width, int32_t height, const std::function<uint16_t(int32_t x, int32_t y)>& pixelAt);
    std::vector<uint16_t> pixels;
    Picture picture;
    uint16_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(picture.width) + size_t(x)]; }
};

// A whole number drawn uniformly from low..high.
int32_t pick(std::mt19937& random, int32_t low, int32_t high);
// A picture of random pixels, a random share of them (from none to all) black, the key colour.
OwnedPicture randomKeyedPicture(std::mt19937& random, int32_t width, int32_t height);

// A 320x240 frame.
using Frame = std::vector<uint16_t>;
inline Frame flatFrame(uint16_t colour) { return Frame(FRAME_PIXELS, colour); }
// Deterministic pseudo-random pixels.
Frame noiseFrame(uint32_t seed);
inline uint16_t& pixelAt(Frame& frame, int32_t x, int32_t y) { return frame[size_t(y) * FRAME_WIDTH + x]; }
inline uint16_t pixelAt(const Frame& frame, int32_t x, int32_t y) { return frame[size_t(y) * FRAME_WIDTH + x]; }
