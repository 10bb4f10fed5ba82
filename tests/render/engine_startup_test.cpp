#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "app/demo.h"
#include "render/render.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_TEST_ASAN 1
#endif
#endif

namespace {

// engineStartup allocates for the life of the process, so it runs once in this process.
TEST(EngineStartup, PrintsItsLinesAllocatesDistinctBuffersAndBuildsTheTables) {
    StdoutCapture capture;
    engineStartup();
    EXPECT_EQ(capture.finish(), "Initializing Demo - Engine\nFound\nNow I'm busy ... \nDone");

    struct Buffer {
        uint16_t* pixels;
        size_t bytes;
    };
    const Buffer buffers[] = {{currentFrame, 153600}, {backFrame, 153600}, {spareFrame, 153600}, {DisplacementMap, 614400}};
    for (const Buffer& b : buffers) {
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_GE(malloc_usable_size(b.pixels), b.bytes);
        std::memset(b.pixels, 0x5A, b.bytes);  // the sanitizer build checks the whole extent
    }
    for (size_t i = 0; i < std::size(buffers); ++i)
        for (size_t j = i + 1; j < std::size(buffers); ++j) {
            const auto* a = reinterpret_cast<const char*>(buffers[i].pixels);
            const auto* b = reinterpret_cast<const char*>(buffers[j].pixels);
            EXPECT_TRUE(a + buffers[i].bytes <= b || b + buffers[j].bytes <= a) << i << " overlaps " << j;
        }

    // One telling entry of every table.
    EXPECT_EQ(RadialSelf[2], 119 * FRAME_WIDTH + 160);
    EXPECT_EQ(LightMap[127 * 256 + 127], 254);
    EXPECT_EQ(GrayTable[0xFFFF], 124);
    EXPECT_TRUE(std::all_of(std::begin(DisplaceX), std::end(DisplaceX), [](int32_t v) { return v == 0; }));
    EXPECT_EQ(MixGreen[32][63][0], 32 << 5);
    EXPECT_EQ(TriMixBlue[63][31][0], 10);
}

#ifndef ENGINE_TEST_ASAN
// Limits the address space to what the process uses now plus a little, so that the next
// allocation of a frame buffer fails.
void leaveNoRoomForBuffers() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 64 * 1024;
    const rlimit bounded{limit, limit};
    setrlimit(RLIMIT_AS, &bounded);
}
#endif

TEST(EngineStartupDeathTest, FailedAllocationEndsTheRunWithAMessage) {
#ifdef ENGINE_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves its shadow memory beyond any address-space limit";
#else
    // The message goes to standard output; the death test reads standard error.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            leaveNoRoomForBuffers();
            engineStartup();
        },
        ::testing::ExitedWithCode(1), "Out of memory: cannot allocate the current frame buffer");
#endif
}

}  // namespace
