#include "music/music_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t RATE = 44100;
constexpr int64_t MS = 1000000;  // nanoseconds

TEST(MusicClock, FramesInNsTruncatesAndNeverOverflows) {
    const struct {
        int64_t ns;
        int64_t frames;
    } cases[] = {
        {-5 * MS, 0},
        {0, 0},
        {22675, 0},                        // just under one frame
        {22676, 1},                        // one frame is 22675.7 ns
        {1000 * MS, RATE},
        {1500 * MS, RATE * 3 / 2},
        {int64_t(3600) * 24 * 365 * 10 * 1000 * MS, int64_t(3600) * 24 * 365 * 10 * RATE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framesInNs(c.ns, RATE), c.frames) << c.ns << " ns";
    }
}

TEST(MusicClock, HeardPositionLagsTwoBuffersAndRunsOnToTheQueuedEnd) {
    // Ten buffers of 1024 frames handed over, the last one at t = 1 s.
    const DeviceClockSample sample{10240, 1024, 1000 * MS};
    const struct {
        const char* when;
        int64_t nowNs;
        int64_t heard;
    } cases[] = {
        {"at the hand-over", 1000 * MS, 10240 - 2048},
        {"10 ms later", 1010 * MS, 10240 - 2048 + 441},
        {"one buffer later", 1000 * MS + 23219955, 10240 - 1024},   // 1024 frames = 23.22 ms
        {"a late callback", 1100 * MS, 10240 - 1024},               // waits at the queued end
        {"a clock read before the stamp", 990 * MS, 10240 - 2048},  // never extrapolates back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(estimateHeardFrames(sample, c.nowNs, RATE), c.heard) << c.when;
    }
}

TEST(MusicClock, NothingIsHeardBeforeTwoBuffersWereHandedOver) {
    EXPECT_EQ(estimateHeardFrames(DeviceClockSample{0, 0, 0}, 5000 * MS, RATE), 0);
    // After the first buffer only: the device has nothing of it played yet.
    EXPECT_EQ(estimateHeardFrames(DeviceClockSample{1024, 1024, 100 * MS}, 100 * MS, RATE), 0);
    // Its interpolation cannot pass the end of the buffer before it, which is nothing.
    EXPECT_EQ(estimateHeardFrames(DeviceClockSample{1024, 1024, 100 * MS}, 200 * MS, RATE), 0);
}

}  // namespace
