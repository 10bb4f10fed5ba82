// The Renderer's life (creation, failed allocations, destruction), renderers side by side, and
// the one-time build of the process-wide tables.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "tests/render/render_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define RENDER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through `__has_feature`, while GCC defines
// `__SANITIZE_ADDRESS__`.
#define RENDER_TEST_ASAN 1
#endif
#endif

namespace {

bool allZero(const uint16_t* pixels, size_t count) {
    return std::all_of(pixels, pixels + count, [](uint16_t p) { return p == 0; });
}

TEST(Renderer, CreateAllocatesZeroedBuffersAndSetsEveryDefault) {
    auto renderer = std::make_unique<Renderer>();
    // Every field is first set to a value other than its default, so the checks below prove that
    // `rendererCreate` resets each one.
    renderer->view = ViewTransform{5, 6, 7};
    renderer->effectPhase = 9;
    renderer->radialBlurStrength = renderer->bumpLightStrength = 3;
    std::fill(std::begin(renderer->displacement.displaceX), std::end(renderer->displacement.displaceX), 77);
    // Null `what` and `bytes` pointers are accepted when nothing fails.
    ASSERT_TRUE(rendererCreate(renderer.get(), renderCpuFlags(), nullptr, nullptr));

    struct Buffer {
        const uint16_t* pixels;
        size_t count;
    };
    const Buffer buffers[] = {{renderer->currentFrame, FRAME_PIXELS},
                              {renderer->backFrame, FRAME_PIXELS},
                              {renderer->spareFrame, FRAME_PIXELS},
                              {renderer->displacement.map, size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT}};
    for (size_t i = 0; i < std::size(buffers); ++i) {
        ASSERT_NE(buffers[i].pixels, nullptr) << i;
        // Each pixel is two bytes, so the block must hold at least twice `count` bytes.
        EXPECT_GE(malloc_usable_size(const_cast<uint16_t*>(buffers[i].pixels)), buffers[i].count * 2) << i;
        EXPECT_TRUE(allZero(buffers[i].pixels, buffers[i].count)) << i;
        // No two buffers may share a pointer.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(buffers[i].pixels, buffers[j].pixels) << i << " and " << j;
    }
    EXPECT_EQ(renderer->view.panX, 0);
    EXPECT_EQ(renderer->view.panY, 0);
    EXPECT_EQ(renderer->view.divisor, VIEW_DIVISOR_DEFAULT);
    EXPECT_EQ(renderer->effectPhase, 0);
    EXPECT_EQ(renderer->radialBlurStrength, 0);
    EXPECT_EQ(renderer->bumpLightStrength, 0);
    // (10, 10) gives all-zero tables; the map is not built yet, so a rebuild covers every height.
    const DisplacementState& d = renderer->displacement;
    EXPECT_TRUE(std::all_of(std::begin(d.displaceX), std::end(d.displaceX), [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(d.displaceY), std::end(d.displaceY), [](int32_t v) { return v == 0; }));
    EXPECT_EQ(d.lowestHeight, 0);
    EXPECT_EQ(d.highestHeight, DISPLACEMENT_TABLE_SIZE - 1);
    // The renderer was created with `renderCpuFlags()`, so its kernels must match the native
    // table.
    EXPECT_EQ(std::memcmp(&renderer->kernels, &nativeKernels(), sizeof(RenderKernels)), 0);

    rendererDestroy(renderer.get());
    EXPECT_EQ(renderer->currentFrame, nullptr);
    EXPECT_EQ(renderer->backFrame, nullptr);
    EXPECT_EQ(renderer->spareFrame, nullptr);
    EXPECT_EQ(renderer->displacement.map, nullptr);
    // Destroying a renderer a second time, and destroying a value-initialised one, must both be
    // harmless.
    rendererDestroy(renderer.get());  // a destroyed renderer
    Renderer zeroed{};
    rendererDestroy(&zeroed);
}

TEST(Renderer, CreateFillsThePlainKernelsWhenAskedForNoFeatures) {
    // CPU flags of 0 select the plain kernels.
    TestRenderer renderer(0);
    EXPECT_EQ(std::memcmp(&renderer->kernels, &plainKernels(), sizeof(RenderKernels)), 0);
}

#ifndef RENDER_TEST_ASAN
// Limits the address space to what the process uses now plus `room` bytes.
void leaveRoom(size_t room) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first field of `statm` is the process's total size in pages. Multiplying it by the page
    // size gives the bytes in use.
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(room);
    const rlimit bounded{limit, limit};
    setrlimit(RLIMIT_AS, &bounded);
}

// In a child process: creates a renderer with `room` bytes of address space to spare and exits
// with 0 when that fails for `expected` with its size and gives back all it took, 1 otherwise.
[[noreturn]] void createWithRoom(size_t room, const char* expected, size_t expectedBytes) {
    // The renderer object is allocated before the limit is set, so only its buffers compete for
    // the remaining room.
    auto* renderer = new Renderer();
    // `hblkhd` counts the bytes in memory-mapped blocks. If it is unchanged after a failed
    // creation, every buffer mapped along the way was unmapped again.
    const size_t mappedBefore = mallinfo2().hblkhd;
    leaveRoom(room);
    const char* what = nullptr;
    size_t bytes = 0;
    const bool created = rendererCreate(renderer, 0, &what, &bytes);
    bool good = !created && what != nullptr && std::string(what) == expected && bytes == expectedBytes;
    good = good && renderer->currentFrame == nullptr && renderer->backFrame == nullptr &&
           renderer->spareFrame == nullptr && renderer->displacement.map == nullptr;
    good = good && mallinfo2().hblkhd == mappedBefore;
    if (!good) std::fprintf(stderr, "created %d, what %s, %zu bytes\n", created, what ? what : "(none)", bytes);
    // `_Exit` ends the child without running destructors or exit handlers. Its exit code carries
    // the result to `EXPECT_EXIT`.
    std::_Exit(good ? 0 : 1);
}
#endif

TEST(RendererDeathTest, FailedAllocationNamesTheBufferAndLeavesNothingAllocated) {
#ifdef RENDER_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves its shadow memory beyond any address-space limit";
#else
    // With 16 KiB to spare, the first allocation, the current frame, already fails, and the
    // reported size must be one frame.
    EXPECT_EXIT(createWithRoom(16 * 1024, "current frame buffer", FRAME_BYTES), ::testing::ExitedWithCode(0), "");
    // Room for the three frames (each a mapping of its own) but not for the map after them.
    EXPECT_EXIT(createWithRoom(3 * size_t(FRAME_BYTES) + 128 * 1024, "displacement map",
                               size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT * 2),
                ::testing::ExitedWithCode(0), "");
#endif
}

// What differs between two renderers: view, kernels, effect amounts and phase.
struct Settings {
    // `fastKernels` chooses between the native and the plain kernel tables.
    ViewTransform view;
    bool fastKernels;
    int32_t displacement, bumpLight, radialBlur, effectPhase;
};

// The frame loop's steps over one renderer's own state.
std::vector<std::function<void(Renderer&, const Settings&)>> frameSteps(const Picture& large, const Picture& small) {
    // The first step copies the settings into the renderer and builds its displacement map, and
    // every later step depends on that. `large` and `small` are captured by reference, so the
    // pictures must outlive the returned steps.
    return {
        [](Renderer& r, const Settings& s) {
            r.kernels = s.fastKernels ? nativeKernels() : plainKernels();
            r.view = s.view;
            r.effectPhase = s.effectPhase;
            r.bumpLightStrength = s.bumpLight;
            r.radialBlurStrength = s.radialBlur;
            BuildDisplacementMap(r.displacement);
        },
        [&large](Renderer& r, const Settings&) { DrawImage(r, r.currentFrame, -20, -10, 130, 100, large, 63); },
        [&small](Renderer& r, const Settings&) { DrawImage(r, r.currentFrame, 30, 40, 300, 230, small, 40); },
        [&large](Renderer& r, const Settings&) { DrawImage(r, r.currentFrame, 100, 60, 180, 110, large, 25); },
        [](Renderer& r, const Settings& s) {
            BuildDisplacementTablesForMap(r.displacement, float(s.displacement), float(s.displacement));
            // The pass writes into `spareFrame`. The swap then makes its result the current frame
            // and turns the old frame into the next spare buffer.
            ApplyDisplacement(r.kernels, r.displacement, r.currentFrame, r.spareFrame, 160, 144);
            std::swap(r.currentFrame, r.spareFrame);
        },
        [](Renderer& r, const Settings&) {
            ApplyBumpLight(r.kernels, r.currentFrame, r.spareFrame, r.bumpLightStrength, r.effectPhase);
            std::swap(r.currentFrame, r.spareFrame);
        },
        [](Renderer& r, const Settings&) { ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength); },
    };
}

TEST(Renderer, TwoRenderersInterleavedGiveWhatEachGivesAlone) {
    std::mt19937 random(31);
    const OwnedPicture large = randomKeyedPicture(random, 400, 300);
    const OwnedPicture small = randomKeyedPicture(random, 50, 40);
    const auto steps = frameSteps(large.picture, small.picture);
    // The two settings differ in every field: the first uses fast kernels and a panned view with
    // divisor 200000, the second uses plain kernels and a value-initialised view.
    const Settings settings[2] = {{{2048 * 5, -2048 * 3, 200000}, true, 20000, 40, 63, 0},
                                  {{}, false, 5000, 20, 30, 7}};
    const auto frameOf = [](Renderer& r) { return Frame(r.currentFrame, r.currentFrame + FRAME_PIXELS); };

    Frame alone[2];
    for (int i = 0; i < 2; ++i) {
        TestRenderer renderer;
        for (const auto& step : steps) step(*renderer, settings[i]);
        alone[i] = frameOf(*renderer);
    }
    // If both settings gave the same frame, the interleaved run could not reveal one renderer's
    // state leaking into the other.
    ASSERT_NE(alone[0], alone[1]);
    TestRenderer first, second;
    // The steps alternate between the renderers. Equal frames show that neither one reads the
    // other's state, only the shared tables.
    for (const auto& step : steps) {
        step(*first, settings[0]);
        step(*second, settings[1]);
    }
    EXPECT_EQ(frameOf(*first), alone[0]);
    EXPECT_EQ(frameOf(*second), alone[1]);
}

TEST(RenderTables, BuildRenderTablesBuildsOnlyOnce) {
    BuildRenderTables();
    EXPECT_EQ(GrayTable[0xFFFF], 124);
    EXPECT_EQ(LightMap[127 * 256 + 127], 254);
    EXPECT_EQ(MixGreen[32][63][0], 32 << 5);
    // These are the entries as the first build leaves them.
    EXPECT_EQ(RadialSelf[2], 119 * FRAME_WIDTH + 160);
    // A second call leaves even a changed entry alone.
    GrayTable[0xFFFF] = 5;
    // The entry changed just above must survive this call unchanged.
    BuildRenderTables();
    const int32_t afterSecondCall = GrayTable[0xFFFF];
    // Rebuilding the gray table puts the entry back to 124, so later tests in this process read
    // the true table.
    BuildGrayTable();
    EXPECT_EQ(afterSecondCall, 5);
    EXPECT_EQ(GrayTable[0xFFFF], 124);
}

}  // namespace
