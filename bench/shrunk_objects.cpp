// The costliest frame a scene can ask of the blitter: many objects, each drawing the largest
// picture the loader accepts (16384 x 4096) shrunk, so that every pixel on screen averages a
// footprint of the picture. Prints the time of one such frame for each placement:
//   shrunk_objects [objects, default 1000] [plain]
// `plain` uses the plain kernels instead of this processor's.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Placement {
    const char* name;
    int32_t x0, y0, x1, y1;
};

// The whole frame, a small rectangle, and a rectangle larger than the frame (half of it off-screen).
constexpr Placement PLACEMENTS[] = {
    {"whole frame 320x240", 0, 0, 319, 239},
    {"small 40x30", 140, 100, 179, 129},
    {"off-screen 1280x480 at -640,-120", -640, -120, 639, 359},
};

}  // namespace

int main(int argc, char** argv) {
    const int32_t objects = argc > 1 ? atoi(argv[1]) : 1000;
    const bool plain = argc > 2 && strcmp(argv[2], "plain") == 0;
    if (objects < 1) {
        fprintf(stderr, "usage: shrunk_objects [objects >= 1] [plain]\n");
        return 2;
    }
    constexpr int32_t WIDTH = PCX_MAX_SIDE;
    constexpr int32_t HEIGHT = int32_t(PCX_MAX_PIXELS / PCX_MAX_SIDE);
    std::vector<uint16_t> pixels(size_t(WIDTH) * size_t(HEIGHT));
    uint32_t seed = 12345;
    for (uint16_t& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 24) < 32 ? 0 : uint16_t(seed >> 8);  // about one pixel in eight black
    }
    const Picture picture{WIDTH, HEIGHT, pixels.data()};

    BuildRenderTables();
    Renderer* renderer = new Renderer;
    const char* what = nullptr;
    if (!rendererCreate(renderer, plain ? 0 : renderCpuFlags(), &what, nullptr)) {
        fprintf(stderr, "shrunk_objects: cannot allocate the %s\n", what);
        return 1;
    }
    printf("%d objects drawing a %dx%d picture shrunk, %s kernels\n", objects, WIDTH, HEIGHT, plain ? "plain" : "this processor's");
    for (const Placement& at : PLACEMENTS) {
        const Clock::time_point start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        for (int32_t i = 0; i < objects; ++i)
            DrawImage(*renderer, renderer->currentFrame, at.x0, at.y0, at.x1, at.y1, picture, i % 2 ? 63 : 40);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        uint32_t hash = 2166136261u;
        for (int32_t i = 0; i < FRAME_PIXELS; ++i) hash = (hash ^ renderer->currentFrame[i]) * 16777619u;
        printf("  %-36s %9.3f s per frame (%.3f s of processor time), %8.3f ms per object (frame hash %08x)\n",
               at.name, seconds, cpuSeconds, 1000.0 * seconds / objects, hash);
    }
    rendererDestroy(renderer);
    delete renderer;
    return 0;
}
