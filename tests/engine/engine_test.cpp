#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/compose.h"
#include "engine/engine.h"
#include "render/kernels.h"
#include "render/render.h"
#include "scene/scene.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST(FrameClock, MusicTimeBecomesTheTick) {
    struct Case {
        int32_t ms, startTick, tick;
    };
    for (const Case& c : {Case{0, 1000, 1000}, Case{14, 1000, 1000}, Case{15, 1000, 1001}, Case{181356, 1000, 13700},
                          Case{181356, 0, 12700}, Case{1428, -500, -400}, Case{INT32_MAX, INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(tickFromMusicTime(c.ms, c.startTick), c.tick) << c.ms << " ms from " << c.startTick;
    }
}

// A seek to a tick lands on the first millisecond that shows it: that millisecond shows the
// tick (or a later one when no millisecond shows exactly it) and the one before shows an earlier
// tick; ticks before the start go to 0.
TEST(FrameClock, SeekTimeOfATickIsItsFirstMillisecond) {
    struct Case {
        int32_t tick, startTick;
    };
    for (const Case& c : {Case{1000, 1000}, Case{1001, 1000}, Case{1002, 1000}, Case{13699, 1000}, Case{5000, 0},
                          Case{-400, -500}, Case{999, 1000}, Case{INT32_MIN, 0}}) {
        const int32_t ms = musicTimeOfTick(c.tick, c.startTick);
        SCOPED_TRACE(std::to_string(c.tick) + " from " + std::to_string(c.startTick) + ": " + std::to_string(ms));
        EXPECT_GE(ms, 0);
        if (c.tick <= c.startTick) {
            EXPECT_EQ(ms, 0);
            continue;
        }
        EXPECT_GE(tickFromMusicTime(ms, c.startTick), c.tick);
        EXPECT_LT(tickFromMusicTime(ms - 1, c.startTick), c.tick);
    }
    EXPECT_EQ(musicTimeOfTick(1001, 1000), 15);  // 15 ms is the first to reach 1 tick of 14.28 ms
    // Ticks that no millisecond reaches go to the last one.
    EXPECT_EQ(musicTimeOfTick(200000000, 0), INT32_MAX);
    EXPECT_EQ(musicTimeOfTick(INT32_MAX, 0), INT32_MAX);
}

TEST(FrameClock, EndTestAtStartPlusPlayLength) {
    EXPECT_FALSE(playHasEnded(1000, 1000));
    EXPECT_FALSE(playHasEnded(13699, 1000));
    EXPECT_TRUE(playHasEnded(13700, 1000));
    EXPECT_FALSE(playHasEnded(INT32_MAX, INT32_MAX));  // no overflow near the top of the range
    EXPECT_TRUE(playHasEnded(INT32_MAX, INT32_MAX - PLAY_LENGTH_TICKS));
}

// Composition tests: a scene of full-frame objects over a patterned picture, compared with the
// passes called by hand in the order the frame loop promises.
class Compose : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildRenderTables(); }

    void SetUp() override {
        const char* what = nullptr;
        size_t bytes = 0;
        ASSERT_TRUE(rendererCreate(&renderer, renderCpuFlags(), &what, &bytes));
        BuildDisplacementMap(renderer.displacement);
        scene = createScene();
        ASSERT_NE(scene, nullptr);
        presetScene(*scene);
        pattern.resize(FRAME_PIXELS);
        for (int32_t i = 0; i < FRAME_PIXELS; ++i) pattern[size_t(i)] = uint16_t((i * 7919u) | 1);
        scene->imageCount = 1;
        // Borrowed pixels: slot 0 is emptied again before the scene is destroyed.
        scene->images[0].picture = Picture{FRAME_WIDTH, FRAME_HEIGHT, pattern.data()};
    }

    void TearDown() override {
        if (scene) scene->images[0].picture = Picture{0, 0, nullptr};
        destroyScene(scene);
        rendererDestroy(&renderer);
    }

    // `objects` full-frame objects on layers in index order; object 0 is opaque, the others
    // invisible; `extra` edits the keyframes.
    void load(int32_t objects, void (*extra)(std::vector<KeyframeRecord>&)) {
        std::vector<KeyframeRecord> keyframes;
        for (int32_t i = 0; i < objects; ++i) {
            KeyframeRecord k = makeKeyframe(1000, 0, 0, FRAME_WIDTH, FRAME_HEIGHT);
            k.layer = i;
            k.opacity = i == 0 ? 63 : 0;
            keyframes.push_back(k);
        }
        if (extra) extra(keyframes);
        ScriptFixture fixture;
        for (const KeyframeRecord& k : keyframes) fixture.objects.push_back({k});
        const std::vector<uint8_t> bytes = buildScript(fixture);
        ASSERT_TRUE(loadScriptFromMemory(*scene, bytes.data(), int32_t(bytes.size()), nullptr, SILENT_REPORTER));
        memset(renderer.currentFrame, 0, FRAME_BYTES);
    }

    std::vector<uint16_t> composed() {
        composeFrame(renderer, *scene, 1000);
        return std::vector<uint16_t>(renderer.currentFrame, renderer.currentFrame + FRAME_PIXELS);
    }

    // The picture drawn into a black frame, then `passes` applied.
    std::vector<uint16_t> expected(void (*passes)(Renderer&, std::vector<uint16_t>&)) {
        std::vector<uint16_t> frame(FRAME_PIXELS, 0);
        DrawImage(renderer, frame.data(), 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1, scene->images[0].picture, 63);
        if (passes) passes(renderer, frame);
        return frame;
    }

    Renderer renderer{};
    Scene* scene = nullptr;
    std::vector<uint16_t> pattern;
};

void radialTwice(Renderer& r, std::vector<uint16_t>& frame) {
    ApplyRadialBlur(r.kernels, frame.data(), 63);
    ApplyRadialBlur(r.kernels, frame.data(), 63);
}

TEST_F(Compose, ObjectSixDrivesTheWholeFramePassesOnlyWithSevenObjects) {
    auto effects = [](std::vector<KeyframeRecord>& k) {
        k[6 < k.size() ? 6 : k.size() - 1].radialBlurAmount = 63;
        k[6 < k.size() ? 6 : k.size() - 1].bumpLightAmount = 30;
    };
    load(6, effects);
    EXPECT_EQ(composed(), expected(nullptr));

    load(7, effects);
    EXPECT_EQ(composed(), expected([](Renderer& r, std::vector<uint16_t>& frame) {
                  std::vector<uint16_t> lit(FRAME_PIXELS);
                  ApplyBumpLight(r.kernels, frame.data(), lit.data(), 30, 0);
                  frame = lit;
                  radialTwice(r, frame);
              }));
    EXPECT_EQ(renderer.view.divisor, VIEW_DIVISOR_DEFAULT);
    EXPECT_EQ(renderer.radialBlurStrength, 0);
    EXPECT_EQ(renderer.bumpLightStrength, 0);
}

TEST_F(Compose, StrengthsOfZeroOrBelowSkipTheirPass) {
    load(7, [](std::vector<KeyframeRecord>& k) {
        k[6].radialBlurAmount = -63;
        k[6].bumpLightAmount = 0;
        k[1].displacement = -20000;
    });
    EXPECT_EQ(composed(), expected(nullptr));
}

TEST_F(Compose, ObjectSixCameraScalesTheWholeScene) {
    load(7, [](std::vector<KeyframeRecord>& k) { k[6].cameraScale = 524288; });
    const std::vector<uint16_t> frame = composed();
    std::vector<uint16_t> half(FRAME_PIXELS, 0);
    renderer.view.divisor = 524288;
    DrawImage(renderer, half.data(), 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1, scene->images[0].picture, 63);
    renderer.view.divisor = VIEW_DIVISOR_DEFAULT;
    EXPECT_EQ(frame, half);
    EXPECT_EQ(frame[0], 0);  // the corner is outside the half-size picture
}

TEST_F(Compose, EachDisplacedObjectDistortsWhatIsDrawnBeforeIt) {
    load(3, [](std::vector<KeyframeRecord>& k) {
        k[1].displacement = 20000;
        k[2].displacement = 5000;
    });
    EXPECT_EQ(composed(), expected([](Renderer& r, std::vector<uint16_t>& frame) {
                  for (float amount : {20000.0f, 5000.0f}) {
                      std::vector<uint16_t> out(FRAME_PIXELS);
                      BuildDisplacementTables(r.displacement, amount, amount);
                      ApplyDisplacement(r.kernels, r.displacement, frame.data(), out.data(), 160, 144);
                      frame = out;
                  }
              }));
}

TEST_F(Compose, NoObjectsDrawsNothing) {
    load(0, nullptr);
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) renderer.currentFrame[i] = uint16_t(i);
    composeFrame(renderer, *scene, 1000);
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) ASSERT_EQ(renderer.currentFrame[i], uint16_t(i));
}

}  // namespace
