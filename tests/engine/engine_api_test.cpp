// The engine as its front ends drive it: start-up lines, loading with its reports, frames on
// a given music time, the end of the piece, and two engines side by side in one process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "render/kernels.h"
#include "tests/support/demo_fixture.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_TEST_ASAN 1
#endif
#endif

namespace {

// Everything the engine reports, in order: printed text as it is, "<wait>" for a key wait and
// "<box TEXT|CAPTION>" for a message box.
struct Transcript {
    std::string text;
    Reporter reporter() {
        return Reporter{this, [](void* t, const char* s) { static_cast<Transcript*>(t)->text += s; },
                        [](void* t) { static_cast<Transcript*>(t)->text += "<wait>"; },
                        [](void* t, const char* box, const char* caption) {
                            static_cast<Transcript*>(t)->text += std::string("<box ") + box + "|" + caption + ">";
                        }};
    }
};

constexpr const char* START_LINES = "Initializing Demo - Engine\nFound\nNow I'm busy ... \nDoneOK\n";

TEST(EngineStart, PrintsTheStartUpLinesAndStartsAtTheFirstTick) {
    Transcript transcript;
    Engine* engine = engine_start(transcript.reporter(), renderCpuFlags());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(transcript.text, START_LINES);
    EXPECT_FALSE(engine_has_ended(engine));
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(engine_screen(engine)[i], 0u) << "a black screen before the first frame";
    engine_destroy(engine);
}

TEST(EngineLoad, ADirectoryWithoutADemoReportsEachMissingFileAndRefusesToPlay) {
    TempDir empty;
    Transcript transcript;
    Engine* engine = engine_start(transcript.reporter(), 0);
    ASSERT_NE(engine, nullptr);
    transcript.text.clear();
    EXPECT_FALSE(engine_load(engine, empty.path.c_str()));
    // The fallback picture, then the script: each a missing file, the script also with its box.
    EXPECT_EQ(transcript.text,
              "Error while opening file\n<wait>"
              "Error while opening file\n<wait><box Error while opening|Kestrovan Interrupted>"
              "Error while opening file\n<wait>");
    engine_destroy(engine);
}

#ifndef ENGINE_TEST_ASAN
// Limits the address space to what the process uses now plus a little, so that the engine's
// large allocations fail.
void leaveNoRoomForBuffers() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 64 * 1024;
    const rlimit bounded{limit, limit};
    setrlimit(RLIMIT_AS, &bounded);
}

// Starts an engine with no room left, reporting on standard error (which a death test reads);
// ends the process with 7 when engine_start returned null.
void startWithoutRoom() {
    leaveNoRoomForBuffers();
    const Reporter toStderr{nullptr, [](void*, const char* s) { fputs(s, stderr); }, nullptr, nullptr};
    _exit(engine_start(toStderr, renderCpuFlags()) == nullptr ? 7 : 0);
}

TEST(EngineStartDeathTest, FailedAllocationReturnsNoEngineWithAMessage) {
    EXPECT_EXIT(startWithoutRoom(), ::testing::ExitedWithCode(7), "Out of memory: cannot allocate the ");
}
#endif

// The screen image after a frame at each of `times`.
std::vector<uint64_t> screenHashes(Engine* engine, const std::vector<int32_t>& times) {
    std::vector<uint64_t> hashes;
    for (int32_t ms : times) {
        engine_frame(engine, ms);
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) hash = (hash ^ engine_screen(engine)[i]) * 0x100000001B3ull;
        hashes.push_back(hash);
    }
    return hashes;
}

TEST(TwoEngines, InterleavedFrameByFrameEachGivesTheFramesItGivesAlone) {
    DemoFixture fixture("", 1, true);
    ASSERT_TRUE(fixture.ready);
    const std::vector<std::string> demos = {SAMPLE_DIR, fixture.dir.path};
    std::vector<int32_t> times;
    for (int32_t ms = 0; ms < 181356; ms += 7919) times.push_back(ms);

    auto started = [](const std::string& demo) {
        Engine* engine = engine_start(SILENT_REPORTER, renderCpuFlags());
        EXPECT_NE(engine, nullptr);
        EXPECT_TRUE(engine && engine_load(engine, demo.c_str())) << demo;
        return engine;
    };
    std::vector<std::vector<uint64_t>> alone;
    for (const std::string& demo : demos) {
        Engine* engine = started(demo);
        ASSERT_NE(engine, nullptr);
        alone.push_back(screenHashes(engine, times));
        engine_destroy(engine);
    }
    ASSERT_NE(alone[0], alone[1]) << "the two demos must differ for the test to mean anything";

    Engine* first = started(demos[0]);
    Engine* second = started(demos[1]);
    ASSERT_TRUE(first && second);
    std::vector<std::vector<uint64_t>> interleaved(2);
    for (int32_t ms : times) {
        interleaved[0].push_back(screenHashes(first, {ms})[0]);
        interleaved[1].push_back(screenHashes(second, {ms})[0]);
    }
    EXPECT_EQ(interleaved[0], alone[0]);
    EXPECT_EQ(interleaved[1], alone[1]);
    engine_destroy(first);
    engine_destroy(second);
}

// An engine loaded with the moving fixture, destroyed with the test.
class EngineFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.ready);
        engine = engine_start(SILENT_REPORTER, renderCpuFlags());
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine_load(engine, fixture.dir.path.c_str()));
    }
    void TearDown() override { engine_destroy(engine); }
    DemoFixture fixture{"", 1, true};
    Engine* engine = nullptr;
};

TEST_F(EngineFrame, TheTickFollowsTheMusicTimeAndThePieceEndsAfterItsLength) {
    EXPECT_EQ(engine_tick(engine), engine_start_tick(engine));
    engine_frame(engine, 1428);
    EXPECT_EQ(engine_tick(engine), engine_start_tick(engine) + 100);
    // The red square moves one pixel a tick: at tick 1100 it starts at screen column 200.
    const uint32_t* screen = engine_screen(engine);
    EXPECT_EQ(screen[200 * SCREEN_WIDTH + 200], FIXTURE_RED);
    EXPECT_EQ(screen[200 * SCREEN_WIDTH + 198], FIXTURE_BLUE);
    EXPECT_FALSE(engine_has_ended(engine));
    engine_frame(engine, 181355);  // tick 13699
    EXPECT_FALSE(engine_has_ended(engine));
    engine_frame(engine, 181356);  // tick 13700
    EXPECT_TRUE(engine_has_ended(engine));
}

// An interrupt asked for after the first object stops the frame there: the screen keeps the last
// whole frame; without it the next frame is whole again.
TEST_F(EngineFrame, AnInterruptStopsTheFrameBetweenObjectsAndKeepsTheLastWholeScreen) {
    engine_frame(engine, 0);
    const std::vector<uint32_t> whole(engine_screen(engine), engine_screen(engine) + SCREEN_PIXELS);

    int asked = 0;
    engine_set_interrupt(
        engine, [](void* count) { return ++*static_cast<int*>(count) >= 1; }, &asked);
    engine_frame(engine, 1428);
    EXPECT_EQ(asked, 1) << "asked once, after the first object, which ended the frame";
    EXPECT_EQ(engine_tick(engine), engine_start_tick(engine) + 100);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), engine_screen(engine))) << "an incomplete frame was shown";

    engine_set_interrupt(engine, nullptr, nullptr);
    engine_frame(engine, 1428);
    EXPECT_EQ(engine_screen(engine)[200 * SCREEN_WIDTH + 200], FIXTURE_RED) << "the next frame is whole";
}

}  // namespace
