/*
 * Checks how evaluateScene turns each object's keyframe chain into its ObjectState at a given
 * tick, and how buildDrawOrder fills the draw order from the evaluated layers. Each test loads a
 * script built in memory through the Evaluate fixture, then evaluates at chosen ticks and reads
 * scene->states or scene->drawOrder. The tests always evaluate before building the order, and they
 * call both per scene, so one scene's calls can be checked against another's.
 */
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "tests/scene/scene_test_helpers.h"
#include "tests/support/script_fixture.h"

namespace {

class Evaluate : public ::testing::Test {
protected:
    // imageCount sets how many image slots the script declares; slot 0 carries the fallback's name
    // and the other slots stay unnamed.
    void loadObjects(const std::vector<std::vector<KeyframeRecord>>& objects, int32_t imageCount = 1) {
        ScriptFixture fixture;
        fixture.objects = objects;
        fixture.imageNames.assign(size_t(imageCount), "");
        fixture.imageNames[0] = "DATA/PCX/NOOBJ.PCX";
        std::vector<uint8_t> bytes = buildScript(fixture);
        ASSERT_TRUE(loadScriptFromMemory(*scene, bytes.data(), int32_t(bytes.size()), nullptr, SILENT_REPORTER));
    }
    TestScene scene;
};

// A keyframe that only fixes time and x; the other fields keep makeKeyframe's defaults.
KeyframeRecord withX(int32_t time, int32_t x) { return makeKeyframe(time, x); }

TEST_F(Evaluate, InterpolatesWithTruncationTowardZero) {
    loadObjects({{withX(1000, 10), withX(1003, 0)}, {withX(1000, 0), withX(1003, 10)}, {withX(1000, -10), withX(1003, 0)}});
    struct Case {
        int32_t tick;
        int32_t falling, rising, negative;
    };
    // Each span is 3 ticks, and the change is scaled by the elapsed ticks, then divided with
    // truncation toward zero: at 1001 the falling object gives 10 + (-10 * 1) / 3 = 7 and the
    // negative one -10 + 10 / 3 = -7. Past the last keyframe (5000) the last values hold, but
    // before the first (999) the first span runs backwards: 10 + (-10 * -1) / 3 = 13 and 0 + (10 *
    // -1) / 3 = -3.
    for (const Case& c : {Case{1000, 10, 0, -10}, Case{1001, 7, 3, -7}, Case{1002, 4, 6, -4}, Case{1003, 0, 10, 0},
                          Case{5000, 0, 10, 0}, Case{999, 13, -3, -13}}) {
        SCOPED_TRACE(c.tick);
        evaluateScene(*scene, c.tick);
        EXPECT_EQ(scene->states[0].x, c.falling);
        EXPECT_EQ(scene->states[1].x, c.rising);
        EXPECT_EQ(scene->states[2].x, c.negative);
    }
}

TEST_F(Evaluate, EveryContinuousFieldFollowsItsKeyframes) {
    KeyframeRecord a = makeKeyframe(1000, 0, 0, 10, 20);
    KeyframeRecord b = makeKeyframe(1010, 100, 200, 110, 220);
    a.opacity = 0, b.opacity = 60;
    a.displacement = 0, b.displacement = 20000;
    a.radialBlurAmount = 0, b.radialBlurAmount = 40;
    a.cameraX = 0, b.cameraX = 20480;
    a.cameraY = 0, b.cameraY = -20480;
    a.cameraScale = 262144, b.cameraScale = 524288;
    a.bumpLightAmount = 10, b.bumpLightAmount = 0;
    loadObjects({{a, b}});
    evaluateScene(*scene, 1005);
    const ObjectState& s = scene->states[0];
    // Tick 1005 is half of the 10-tick span, so every field lands midway: cameraScale 262144 +
    // 262144 * 5 / 10 = 393216, and bumpLightAmount, which falls, 10 - 5 = 5.
    EXPECT_EQ((std::vector<int32_t>{s.x, s.y, s.width, s.height, s.opacity, s.displacement, s.radialBlurAmount, s.cameraX,
                                    s.cameraY, s.cameraScale, s.bumpLightAmount}),
              (std::vector<int32_t>{50, 100, 60, 120, 30, 10000, 20, 10240, -10240, 393216, 5}));
}

TEST_F(Evaluate, ProductWrapsAt32Bits) {
    KeyframeRecord a = makeKeyframe(1000);
    KeyframeRecord b = makeKeyframe(11000);
    a.cameraScale = 262144;
    b.cameraScale = 524288;
    // Extremes: the difference itself wraps.
    a.x = INT32_MIN;
    b.x = INT32_MAX;
    loadObjects({{a, b}});
    evaluateScene(*scene, 9000);
    // At 9000, 8000 elapsed ticks give 262144 * 8000 = 2097152000, still below INT32_MAX, so the
    // result is 262144 + 209715 = 471859.
    EXPECT_EQ(scene->states[0].cameraScale, 471859);
    evaluateScene(*scene, 10000);
    // At 10000 the product 262144 * 9000 = 2359296000 wraps to -1935671296, which divides to
    // -193567 and gives 68577 instead of the unwrapped 498073.
    EXPECT_EQ(scene->states[0].cameraScale, 68577);
    evaluateScene(*scene, 1001);  // (-1 * 1) / 10000 = 0
    EXPECT_EQ(scene->states[0].x, INT32_MIN);
}

// The image index is stepped, not interpolated: it keeps the earlier keyframe's 1 up to tick 1099
// and takes 2 exactly at 1100, with picture pointing into that slot of scene->images.
TEST_F(Evaluate, ImageSwitchesExactlyAtTheKeyframe) {
    loadObjects({{makeKeyframe(1000, 0, 0, 1, 1, 1), makeKeyframe(1100, 0, 0, 1, 1, 2)}}, 3);
    evaluateScene(*scene, 1099);
    EXPECT_EQ(scene->states[0].imageIndex, 1);
    EXPECT_EQ(scene->states[0].picture, &scene->images[1].picture);
    evaluateScene(*scene, 1100);
    EXPECT_EQ(scene->states[0].imageIndex, 2);
    EXPECT_EQ(scene->states[0].picture, &scene->images[2].picture);
}

// Index 999 lies past the two slots and -1 before them; both resolve to slot 0, whose preset
// picture is 3 pixels wide.
TEST_F(Evaluate, ImageIndexOutsideTheSlotsShowsTheFallback) {
    loadObjects({{makeKeyframe(1000, 0, 0, 1, 1, 999)}, {makeKeyframe(1000, 0, 0, 1, 1, -1)}}, 2);
    evaluateScene(*scene, 1000);
    EXPECT_EQ(scene->states[0].picture, &scene->images[0].picture);
    EXPECT_EQ(scene->states[1].picture, &scene->images[0].picture);
    EXPECT_EQ(scene->states[0].picture->width, 3);
}

// With two keyframes at 1000 the zero-length span is skipped: at 1000 the later value 50 shows,
// and at 1005 the 1000 to 1010 span gives 50 + 100 * 5 / 10 = 100.
TEST_F(Evaluate, EqualKeyframeTimesHoldTheEarlierValues) {
    loadObjects({{withX(1000, 5), withX(1000, 50), withX(1010, 150)}});
    evaluateScene(*scene, 990);  // before both: no span to interpolate over
    EXPECT_EQ(scene->states[0].x, 5);
    evaluateScene(*scene, 1000);
    EXPECT_EQ(scene->states[0].x, 50);
    evaluateScene(*scene, 1005);
    EXPECT_EQ(scene->states[0].x, 100);
}

// Layer comes only from the first keyframe, even at 2000, after the second keyframe (layer 7) has
// passed.
TEST_F(Evaluate, LayerComesFromTheFirstKeyframe) {
    KeyframeRecord a = makeKeyframe(1000);
    KeyframeRecord b = makeKeyframe(1100);
    a.layer = 0;
    b.layer = 7;
    loadObjects({{a, b}});
    evaluateScene(*scene, 2000);
    EXPECT_EQ(scene->states[0].layer, 0);
}

// One object per entry, each a single keyframe at 1000 on that layer.
std::vector<std::vector<KeyframeRecord>> objectsWithLayers(const std::vector<int32_t>& layers) {
    std::vector<std::vector<KeyframeRecord>> objects;
    for (int32_t layer : layers) {
        KeyframeRecord k = makeKeyframe(1000);
        k.layer = layer;
        objects.push_back({k});
    }
    return objects;
}

// drawOrder is indexed by layer and holds the object index: object 0 on layer 1 gives drawOrder[1]
// = 0, and object 1 on layer 0 gives drawOrder[0] = 1.
TEST_F(Evaluate, DrawOrderListsObjectsByLayer) {
    loadObjects(objectsWithLayers({1, 0, 2}));
    evaluateScene(*scene, 1000);
    buildDrawOrder(*scene);
    EXPECT_EQ((std::vector<int32_t>{scene->drawOrder[0], scene->drawOrder[1], scene->drawOrder[2]}), (std::vector<int32_t>{1, 0, 2}));
}

// Only layers from 0 to objectCount - 1 are written, and nothing clears the other entries. Here
// only object 3, on layer 1, lands; the -7 presets, which loading also leaves alone, stay
// everywhere else.
TEST_F(Evaluate, LayersOutsideTheObjectsNeverWriteTheDrawOrder) {
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) scene->drawOrder[k] = -7;
    loadObjects(objectsWithLayers({5000, -1, 4, 1}));  // 4 objects: layer 4 is outside too
    evaluateScene(*scene, 1000);
    buildDrawOrder(*scene);
    EXPECT_EQ(scene->drawOrder[1], 3);
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) {
        if (k == 1) continue;
        EXPECT_EQ(scene->drawOrder[k], -7) << k;
    }
}

// With zero objects neither evaluateScene nor buildDrawOrder touches states or drawOrder, so the
// planted values survive.
TEST_F(Evaluate, NoObjectsLeavesStatesAndOrderUntouched) {
    loadObjects({});
    scene->states[0].x = 1234;
    scene->drawOrder[0] = 77;
    evaluateScene(*scene, 1000);
    buildDrawOrder(*scene);
    EXPECT_EQ(scene->states[0].x, 1234);
    EXPECT_EQ(scene->drawOrder[0], 77);
}

// Calls on one scene never reach another: other keeps its loaded x of 0 and its preset order until
// it is evaluated itself, and scene keeps its states and order after other is evaluated.
TEST_F(Evaluate, ScenesKeepTheirOwnStatesAndOrder) {
    loadObjects(objectsWithLayers({1, 0}));
    TestScene other;
    ScriptFixture fixture;
    fixture.objects = {{withX(1000, 40)}, {withX(1000, 80)}};
    const std::vector<uint8_t> bytes = buildScript(fixture);
    ASSERT_TRUE(loadScriptFromMemory(*other, bytes.data(), int32_t(bytes.size()), nullptr, SILENT_REPORTER));
    other->drawOrder[0] = 55;
    evaluateScene(*scene, 1000);
    buildDrawOrder(*scene);
    EXPECT_EQ(other->states[0].x, 0);
    EXPECT_EQ(other->drawOrder[0], 55);
    evaluateScene(*other, 1000);
    EXPECT_EQ(other->states[1].x, 80);
    EXPECT_EQ(scene->states[1].x, 0);
    EXPECT_EQ(scene->drawOrder[0], 1);
}

}  // namespace
