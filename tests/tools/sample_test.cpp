// The generated sample demo in build/sample: it passes the checker, loads in the player without
// an error line, uses every capability of the engine in time with the music, and its soundtrack
// outlasts the piece.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "music/mp3_decode.h"
#include "scene/scene.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"
#include "tools/sample/arrangement.h"

namespace {

const std::string SAMPLE = SAMPLE_DIR;

TEST(SampleDemo, ScriptPassesTheChecker) {
    TempDir dir;
    const std::string log = dir.file("check.log");
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " check " + SAMPLE + "/DATA/SCRIPTS/Script.scr > '" + log + "' 2>&1"), 0)
        << readAsString(log);
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " check " + SAMPLE + "/scene.json > '" + log + "' 2>&1"), 0)
        << readAsString(log);
}

// Loads the sample into a scene as the player does at start-up.
class LoadedSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scene = createScene();
        ASSERT_NE(scene, nullptr);
        recorder = new RecordingReporter();
        presetScene(*scene);
        loadFallbackPicture(*scene, SAMPLE.c_str(), recorder->reporter());
        loaded = loadScript(*scene, SAMPLE.c_str(), recorder->reporter());
    }
    static void TearDownTestSuite() {
        destroyScene(scene);
        scene = nullptr;
        delete recorder;
        recorder = nullptr;
    }
    void SetUp() override { ASSERT_NE(scene, nullptr); }
    static Scene* scene;
    static RecordingReporter* recorder;
    static bool loaded;
};
Scene* LoadedSample::scene = nullptr;
RecordingReporter* LoadedSample::recorder = nullptr;
bool LoadedSample::loaded = false;

TEST_F(LoadedSample, LoadsWithoutAnyErrorLine) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(recorder->printed.find("Error"), std::string::npos) << recorder->printed;
    EXPECT_EQ(recorder->printed.find("error"), std::string::npos) << recorder->printed;
    EXPECT_EQ(recorder->events, std::vector<std::string>{}) << "no line, wait or box";
    for (int32_t k = 0; k < scene->imageCount; ++k) {
        EXPECT_NE(scene->images[k].picture.pixels, nullptr) << scene->images[k].fileName;
    }
    EXPECT_EQ(scene->startTick, SAMPLE_START_TICK);
}

// Walks the whole piece tick by tick, as the player would evaluate it, and records what is on
// show.
TEST_F(LoadedSample, UsesEveryCapabilityOfTheEngine) {
    ASSERT_GE(scene->objectCount, 7);
    bool unscaled = false, enlarged = false, reduced = false, opaque = false, translucent = false;
    bool displacement = false, enteredFromOffScreen = false;
    std::set<int32_t> cameraScales, cameraPans, blurs, lights;
    std::map<int32_t, std::set<int32_t>> imagesOf;
    std::map<int32_t, bool> wasOffScreen;
    for (int32_t tick = scene->startTick; tick <= scene->startTick + PLAY_TICKS; ++tick) {
        evaluateScene(*scene, tick);
        const ObjectState& camera = scene->states[6];
        cameraScales.insert(camera.cameraScale);
        cameraPans.insert(camera.cameraX);
        blurs.insert(camera.radialBlurAmount);
        lights.insert(camera.bumpLightAmount);
        for (int32_t i = 0; i < scene->objectCount; ++i) {
            const ObjectState& s = scene->states[i];
            const Picture& picture = scene->images[s.imageIndex].picture;
            const bool onScreen = s.x < 320 && s.x + s.width > 0 && s.y < 240 && s.y + s.height > 0;
            if (s.opacity <= 0 || !onScreen) {
                wasOffScreen[i] = wasOffScreen[i] || !onScreen;
                continue;
            }
            enteredFromOffScreen = enteredFromOffScreen || wasOffScreen[i];
            wasOffScreen[i] = false;
            imagesOf[i].insert(s.imageIndex);
            opaque = opaque || s.opacity == 63;
            translucent = translucent || s.opacity < 63;
            displacement = displacement || (s.displacement >= 1000 && s.displacement <= 50000);
            unscaled = unscaled || (s.width == picture.width && s.height == picture.height);
            enlarged = enlarged || (s.width > picture.width && s.height > picture.height);
            reduced = reduced || (s.width < picture.width && s.height < picture.height);
        }
    }
    EXPECT_TRUE(unscaled);
    EXPECT_TRUE(enlarged);
    EXPECT_TRUE(reduced);
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(translucent);
    EXPECT_TRUE(displacement);
    EXPECT_TRUE(enteredFromOffScreen);
    EXPECT_GT(cameraScales.size(), 10u);
    EXPECT_GT(cameraPans.size(), 10u);
    EXPECT_GT(*blurs.rbegin(), 20);
    EXPECT_LE(*blurs.rbegin(), 63);
    EXPECT_GT(*lights.rbegin(), 15);
    EXPECT_LE(*lights.rbegin(), 63);
    size_t switching = 0;
    for (const auto& [object, images] : imagesOf) switching += images.size() > 1 ? 1 : 0;
    EXPECT_GE(switching, 2u);
}

// The piece follows the music: the camera punches in exactly on the groove's beats.
TEST_F(LoadedSample, CameraPunchesLandOnTheBeat) {
    for (int32_t beat = 16 * BEATS_PER_BAR; beat < 32 * BEATS_PER_BAR; ++beat) {
        evaluateScene(*scene, beatTick(beat) - 1);
        const int32_t before = scene->states[6].cameraScale;
        evaluateScene(*scene, beatTick(beat));
        EXPECT_LT(scene->states[6].cameraScale, before - 10000) << "beat " << beat;
    }
}

TEST(SampleDemo, SoundtrackOutlastsThePieceAndPlaysTheBeat) {
    const std::vector<uint8_t> mp3 = readBytes(SAMPLE + "/data/music/quimbole.mp3");
    DecodedAudio audio;
    std::string error;
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &audio, &error)) << error;
    const double seconds = double(decodedFrameCount(audio)) / audio.rate;
    EXPECT_GE(seconds, 182.0);
    EXPECT_GE(seconds * 1000.0, PLAY_TICKS * SAMPLE_MS_PER_TICK);

    // Loudness of the 50 ms starting at `ms`.
    auto level = [&](double ms) {
        const int64_t from = int64_t(ms * audio.rate / 1000.0), count = audio.rate / 20;
        double sum = 0.0;
        for (int64_t f = from; f < from + count; ++f) {
            for (int32_t c = 0; c < audio.channels; ++c) {
                const double v = audio.samples[size_t(f * audio.channels + c)];
                sum += v * v;
            }
        }
        return std::sqrt(sum / double(count * audio.channels));
    };
    // Never silent while the piece plays (the fade-in aside).
    for (double ms = 2000.0; ms < PLAY_TICKS * SAMPLE_MS_PER_TICK; ms += 1000.0) EXPECT_GT(level(ms), 300.0) << ms << " ms";
    // Through the groove the kick makes each beat's first 50 ms louder than the 50 ms before the
    // off-beat, so the beats fall where the scene's ticks expect them.
    double onBeat = 0.0, betweenBeats = 0.0;
    for (int32_t beat = 16 * BEATS_PER_BAR; beat < 32 * BEATS_PER_BAR; ++beat) {
        const double ms = beat * TICKS_PER_BEAT * SAMPLE_MS_PER_TICK;
        onBeat += level(ms);
        betweenBeats += level(ms + TICKS_PER_BEAT * SAMPLE_MS_PER_TICK * 0.4);
    }
    EXPECT_GT(onBeat, 1.3 * betweenBeats);
}

}  // namespace
