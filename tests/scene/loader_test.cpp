#include <gtest/gtest.h>

#include "scene/scene.h"
#include "tests/scene/scene_test_helpers.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_support.h"
#include "tools/pcx_writer.h"

namespace {

int load(const std::vector<uint8_t>& bytes) { return loadScriptFromMemory(bytes.data(), int32_t(bytes.size()), 0); }

std::vector<int32_t> chainTimes(int32_t object) {
    std::vector<int32_t> times;
    for (const Keyframe* k = scene.firstKeyframe[object]; k; k = k->next) times.push_back(k->time);
    return times;
}

class ScriptLoader : public ::testing::Test {
protected:
    void SetUp() override { resetSceneForTest(); }
};

TEST_F(ScriptLoader, FixedBlockAloneGivesAnEmptySceneAndKeepsTheFallback) {
    ScriptFixture fixture;
    fixture.startTick = 2000;
    std::vector<uint8_t> bytes = buildScript(fixture);
    ASSERT_EQ(bytes.size(), 185432u);
    // Whatever the file stores for slot 0's picture, the fallback stays.
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 100, 999);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 104, 999);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 108, 0x12345678);
    const Picture fallback = scene.images[0].picture;
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(scene.objectCount, 0);
    EXPECT_EQ(scene.startTick, 2000);
    EXPECT_EQ(scene.images[0].picture.width, fallback.width);
    EXPECT_EQ(scene.images[0].picture.height, fallback.height);
    EXPECT_EQ(scene.images[0].picture.pixels, fallback.pixels);
    EXPECT_STREQ(scene.images[0].fileName, "DATA/PCX/NOOBJ.PCX");
}

TEST_F(ScriptLoader, BuildsOneChainPerObjectFromConsecutiveRecords) {
    ScriptFixture fixture;
    fixture.objects = {{makeKeyframe(1000)},
                       {makeKeyframe(1000, 1), makeKeyframe(1100, 2), makeKeyframe(1200, 3)},
                       {makeKeyframe(1000, 4), makeKeyframe(1500, 5)}};
    for (uint32_t nextValue : {1u, 0xFFFFFFFFu, 0x00401000u}) {
        SCOPED_TRACE(nextValue);
        fixture.nextValue = nextValue;
        resetSceneForTest();
        ASSERT_EQ(load(buildScript(fixture)), 1);
        EXPECT_EQ(scene.objectCount, 3);
        EXPECT_EQ(chainTimes(0), (std::vector<int32_t>{1000}));
        EXPECT_EQ(chainTimes(1), (std::vector<int32_t>{1000, 1100, 1200}));
        EXPECT_EQ(chainTimes(2), (std::vector<int32_t>{1000, 1500}));
        EXPECT_EQ(scene.firstKeyframe[1]->x, 1);
        EXPECT_EQ(scene.firstKeyframe[2]->next->x, 5);
    }
}

TEST_F(ScriptLoader, ReadsEveryKeyframeFieldAtItsOffset) {
    KeyframeRecord k{1, -2, 3, 4, 5, 1000, 0xAB, 0, -7, 0xDEADBEEF, 8, 9, 0, 11, 12, 13, 14, 15};
    ScriptFixture fixture;
    fixture.objects = {{k}};
    ASSERT_EQ(load(buildScript(fixture)), 1);
    const Keyframe& f = *scene.firstKeyframe[0];
    EXPECT_EQ((std::vector<int32_t>{f.x, f.y, f.width, f.height, f.imageIndex, f.time, f.reservedByte, f.reservedInt,
                                    f.opacity, f.displacement, f.layer, f.radialBlurAmount, f.cameraX, f.cameraY,
                                    f.cameraScale, f.bumpLightAmount}),
              (std::vector<int32_t>{1, -2, 3, 4, 5, 1000, 0xAB, -7, 8, 9, 0, 11, 12, 13, 14, 15}));
    EXPECT_EQ(f.next, nullptr);
}

TEST_F(ScriptLoader, SlotPicturesTakeTheSizeOfTheirFile) {
    TempDir dir;
    ASSERT_TRUE(writePcx24(dir.file("DATA/PCX/A.PCX"), 5, 3, std::vector<uint8_t>(45, 200)));
    ScopedWorkingDirectory cwd(dir.path);
    ScriptFixture fixture;
    fixture.imageNames = {"DATA/PCX/NOOBJ.PCX", "data/pcx/a.pcx"};
    std::vector<uint8_t> bytes = buildScript(fixture);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + SCRIPT_IMAGE_RECORD_SIZE + 100, 64);  // stored width
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + SCRIPT_IMAGE_RECORD_SIZE + 104, 64);  // stored height
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(scene.images[1].picture.width, 5);
    EXPECT_EQ(scene.images[1].picture.height, 3);
    ASSERT_NE(scene.images[1].picture.pixels, nullptr);
    EXPECT_EQ(scene.images[1].picture.pixels[14], 0xCE59);
}

TEST_F(ScriptLoader, MissingPictureLeavesAnEmptySlotAndLoadingGoesOn) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path);
    ScriptFixture fixture;
    fixture.imageNames = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/GONE.PCX"};
    fixture.objects = {{makeKeyframe(1000)}};
    StdoutCapture out;
    ASSERT_EQ(load(buildScript(fixture)), 1);
    EXPECT_EQ(out.finish(), "Error while opening file\n");
    EXPECT_EQ(scene.images[1].picture.pixels, nullptr);
    EXPECT_EQ(scene.objectCount, 1);
}

struct BadScript {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<BadScript> badScripts() {
    ScriptFixture two;
    two.objects = {{makeKeyframe(1000), makeKeyframe(1100)}, {makeKeyframe(1000)}};
    const std::vector<uint8_t> good = buildScript(two);
    std::vector<BadScript> cases;
    cases.push_back({"Empty", {}});
    cases.push_back({"OneByteShort", std::vector<uint8_t>(good.begin(), good.begin() + 185431)});
    for (int32_t count : {-1, 1001, 0x7FFFFFFF, int32_t(0x80000000)}) {
        std::vector<uint8_t> objects = good;
        patchLE32(objects, SCRIPT_OFFSET_OBJECT_COUNT, uint32_t(count));
        cases.push_back({"ObjectCount", objects});
        std::vector<uint8_t> images = good;
        patchLE32(images, SCRIPT_OFFSET_IMAGE_COUNT, uint32_t(count));
        cases.push_back({"ImageCount", images});
    }
    cases.push_back({"PartialLastRecord", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> neverEnds = good;
    for (size_t at = SCRIPT_FIXED_SIZE; at < neverEnds.size(); at += KEYFRAME_RECORD_SIZE) patchLE32(neverEnds, int32_t(at) + 25, 1);
    cases.push_back({"EveryNextNonZero", neverEnds});
    std::vector<uint8_t> moreObjects = good;
    patchLE32(moreObjects, SCRIPT_OFFSET_OBJECT_COUNT, 3);
    cases.push_back({"CountsPromiseMoreObjects", moreObjects});
    std::vector<uint8_t> unterminated = good;
    const std::string longName(SCRIPT_IMAGE_NAME_SIZE, 'A');
    std::copy(longName.begin(), longName.end(), unterminated.begin() + SCRIPT_OFFSET_IMAGES);
    cases.push_back({"UnterminatedFileName", unterminated});
    return cases;
}

TEST_F(ScriptLoader, MalformedScriptsAreRefusedAndTheSceneKeepsItsPresets) {
    for (const BadScript& c : badScripts()) {
        SCOPED_TRACE(c.name);
        resetSceneForTest();
        StdoutCapture out;
        EXPECT_EQ(loadScriptFromMemory(c.bytes.data(), int32_t(c.bytes.size()), 1), 0);
        const std::string text = out.finish();
        EXPECT_EQ(text.rfind("Error: script DATA/SCRIPTS/Script.scr refused: ", 0), 0u) << text;
        EXPECT_NE(text.find("\nError while opening file\nError while opening file\n"), std::string::npos) << text;
        EXPECT_EQ(scene.objectCount, 0);
        EXPECT_EQ(scene.imageCount, 1);
        EXPECT_EQ(scene.startTick, 1000);
        EXPECT_EQ(scene.firstKeyframe[0], nullptr);
    }
}

TEST_F(ScriptLoader, MissingScriptIsReportedTwice) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path);
    StdoutCapture out;
    EXPECT_EQ(loadScript(), 0);
    EXPECT_EQ(out.finish(), "Error while opening file\nError while opening file\n");
    EXPECT_EQ(scene.objectCount, 0);
}

TEST_F(ScriptLoader, LoadsTheScriptFromItsPathWhateverTheLetterCase) {
    TempDir dir;
    ScriptFixture fixture;
    fixture.objects = {{makeKeyframe(1000)}};
    writeBytes(dir.file("data/scripts/script.scr"), buildScript(fixture));
    ScopedWorkingDirectory cwd(dir.path);
    EXPECT_EQ(loadScript(), 1);
    EXPECT_EQ(scene.objectCount, 1);
}

}  // namespace
