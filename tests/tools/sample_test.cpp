// The generated sample demo in build/sample: it passes the checker, loads in the player without
// an error line, moves through distinct settings that each use the engine's capabilities in time
// with the music, keeps its logo for the title, the drops and the end, ends on a held picture,
// and its soundtrack outlasts the piece.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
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

// What the piece shows, tick by tick over the whole piece, gathered once for the tests below.
struct Walk {
    // A setting: a stretch of ticks over which the bottom object (the backdrop) shows pictures
    // of one name, the phases of a flipbook counting as one ("TILES1.PCX" .. "TILES8.PCX").
    struct Setting {
        std::string name;
        int32_t from = 0, to = 0;  // ticks, to exclusive
        bool movingRectangle = false, fade = false, displacement = false, camera = false, bumpLight = false,
             radialBlur = false;
    };
    std::vector<Setting> settings;
    int32_t logoTicks = 0, ticks = 0;
    std::set<int32_t> logoBars;        // bars in which the logo is on screen
    int32_t lastChange = 0;            // last tick at which anything on screen differs from the tick before
    int32_t longestLargeSeeThrough = 0;  // ticks a large shape stays partly transparent in a row
    int32_t strongestBlur = 0, strongestLight = 0;
};

std::string settingName(const char* fileName) {
    std::string name = fileName;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
    return name;
}

bool onScreen(const ObjectState& s) {
    return s.opacity > 0 && s.x < 320 && s.x + s.width > 0 && s.y < 240 && s.y + s.height > 0;
}

const Walk& walkThePiece(Scene& scene) {
    static Walk walk;
    static bool walked = false;
    if (walked) return walk;
    walked = true;
    const int32_t objects = scene.objectCount;
    std::vector<ObjectState> before(static_cast<size_t>(objects));
    std::vector<int32_t> seeThrough(static_cast<size_t>(objects), 0);
    for (int32_t tick = scene.startTick; tick <= scene.startTick + PLAY_TICKS; ++tick) {
        evaluateScene(scene, tick);
        buildDrawOrder(scene);
        const ObjectState& fx = scene.states[6];
        const std::string name = settingName(scene.images[scene.states[scene.drawOrder[0]].imageIndex].fileName);
        if (walk.settings.empty() || walk.settings.back().name != name) walk.settings.push_back({name, tick, tick});
        Walk::Setting& setting = walk.settings.back();
        setting.to = tick + 1;
        setting.camera = setting.camera || fx.cameraScale != CAMERA_SCALE_ONE_TO_ONE || fx.cameraX != 0 || fx.cameraY != 0;
        setting.bumpLight = setting.bumpLight || fx.bumpLightAmount > 0;
        setting.radialBlur = setting.radialBlur || fx.radialBlurAmount > 0;
        walk.strongestBlur = std::max(walk.strongestBlur, fx.radialBlurAmount);
        walk.strongestLight = std::max(walk.strongestLight, fx.bumpLightAmount);
        bool logo = false, changed = false;
        for (int32_t i = 0; i < objects; ++i) {
            const ObjectState& s = scene.states[i];
            const ObjectState& was = before[size_t(i)];
            const bool visible = onScreen(s);
            const bool moved = s.x != was.x || s.y != was.y || s.width != was.width || s.height != was.height;
            changed = changed || moved || s.opacity != was.opacity || s.imageIndex != was.imageIndex ||
                      s.displacement != was.displacement || (i == 6 && (s.cameraScale != was.cameraScale || s.cameraX != was.cameraX ||
                                                                        s.cameraY != was.cameraY || s.radialBlurAmount != was.radialBlurAmount ||
                                                                        s.bumpLightAmount != was.bumpLightAmount));
            if (visible) {
                setting.movingRectangle = setting.movingRectangle || (tick > setting.from && moved);
                setting.fade = setting.fade || (tick > setting.from && s.opacity != was.opacity && s.opacity < 63);
                setting.displacement = setting.displacement || s.displacement >= 1000;
                logo = logo || std::strstr(scene.images[s.imageIndex].fileName, "LOGO.PCX") != nullptr;
            }
            const int64_t area = int64_t(std::min(s.x + s.width, 320) - std::max(s.x, 0)) * (std::min(s.y + s.height, 240) - std::max(s.y, 0));
            const bool largeSeeThrough = visible && s.opacity < 63 && area >= 320 * 240 / 8;
            seeThrough[size_t(i)] = largeSeeThrough ? seeThrough[size_t(i)] + 1 : 0;
            walk.longestLargeSeeThrough = std::max(walk.longestLargeSeeThrough, seeThrough[size_t(i)]);
            before[size_t(i)] = s;
        }
        if (changed && tick > scene.startTick) walk.lastChange = tick;
        ++walk.ticks;
        if (logo) {
            ++walk.logoTicks;
            walk.logoBars.insert((tick - scene.startTick) / TICKS_PER_BAR);
        }
    }
    return walk;
}

// The piece is a row of settings held for at least two bars each, at least eight of them
// different; a setting may come back once, as a callback, but no more.
TEST_F(LoadedSample, MovesThroughAtLeastEightDistinctSettings) {
    const Walk& walk = walkThePiece(*scene);
    std::map<std::string, int32_t> returns;
    std::string row;
    for (const Walk::Setting& s : walk.settings) {
        row += " " + s.name;
        EXPECT_GE(s.to - s.from, 2 * TICKS_PER_BAR) << s.name << " at tick " << s.from;
        ++returns[s.name];
    }
    EXPECT_GE(walk.settings.size(), 8u) << row;
    EXPECT_GE(returns.size(), 8u) << row;
    for (const auto& [name, count] : returns) EXPECT_LE(count, 2) << name << " in" << row;
}

// Each capability of the engine plays a part in at least two settings, at strengths that read
// well: no large shape lingers half transparent, and the passes stay below their harshest.
TEST_F(LoadedSample, ShowsEachCapabilityInAtLeastTwoSettings) {
    const Walk& walk = walkThePiece(*scene);
    std::map<std::string, int32_t> count;
    for (const Walk::Setting& s : walk.settings) {
        count["moving rectangle"] += s.movingRectangle;
        count["fade"] += s.fade;
        count["displacement"] += s.displacement;
        count["camera"] += s.camera;
        count["bump light"] += s.bumpLight;
        count["radial blur"] += s.radialBlur;
    }
    ASSERT_EQ(count.size(), 6u);
    for (const auto& [capability, settings] : count) EXPECT_GE(settings, 2) << capability;
    EXPECT_LE(walk.longestLargeSeeThrough, 2 * TICKS_PER_BAR);
    EXPECT_LE(walk.strongestBlur, 48);
    EXPECT_LE(walk.strongestLight, 40);
}

// The logo is the title's, comes back on the two drops and closes the piece, and is on screen
// at most a quarter of the time.
TEST_F(LoadedSample, LogoMarksTheTitleTheDropsAndTheEndOnly) {
    const Walk& walk = walkThePiece(*scene);
    EXPECT_LE(double(walk.logoTicks) / walk.ticks, 0.25) << walk.logoTicks << " of " << walk.ticks << " ticks";
    for (int32_t bar : {sectionStartBar(INTRO) + 4, sectionStartBar(GROOVE), sectionStartBar(DROP), PLAY_TICKS / TICKS_PER_BAR}) {
        EXPECT_EQ(walk.logoBars.count(bar), 1u) << "bar " << bar;
    }
    for (int32_t bar : {sectionStartBar(RISE) + 4, sectionStartBar(BREAKDOWN) + 4, sectionStartBar(BREAK) + 4}) {
        EXPECT_EQ(walk.logoBars.count(bar), 0u) << "bar " << bar;
    }
}

// The piece resolves before the player stops it: the last picture holds still, logo and all,
// for at least two seconds before tick startTick + PLAY_TICKS (181.356 s).
TEST_F(LoadedSample, EndsOnAHeldPictureBeforeThePieceStops) {
    const Walk& walk = walkThePiece(*scene);
    const int32_t end = scene->startTick + PLAY_TICKS;
    EXPECT_LE(walk.lastChange, end - int32_t(2000.0 / SAMPLE_MS_PER_TICK)) << "tick " << walk.lastChange;
    EXPECT_GT(walk.lastChange, end - int32_t(15000.0 / SAMPLE_MS_PER_TICK)) << "a still of more than 15 s is not an ending";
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
