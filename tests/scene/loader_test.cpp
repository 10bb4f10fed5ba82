/*
 * Exercises the script loader through four entries: loadScriptFromMemory parses a fixed block
 * followed by keyframe records into one chain per object, loadScript reads DATA/SCRIPTS/Script.scr
 * below a demo directory, and loadFallbackPicture and loadScenePicture decode PCX pictures.
 * Scripts are built in memory with ScriptFixture and patched at known offsets, and
 * RecordingReporter turns each report into an event string ("print:", "wait", "box:") so the order
 * of messages can be compared exactly. A refused script must leave the scene at its presets, while
 * a picture that cannot be used only leaves its slot empty. Later groups cover letter case, paths
 * that leave the demo directory, shared decoded copies and the decoded-picture budget.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "scene/scene.h"
#include "tests/scene/scene_test_helpers.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_support.h"
#include "tools/pcx_writer.h"

namespace {

// An unopenable file gives this printed line followed by a wait; SCRIPT_BOX is the message box
// raised between two such pairs when the script itself cannot be loaded.
const std::string FILE_ERROR = "print:Error while opening file\n";
const std::string SCRIPT_BOX = "box:Error while opening|Kestrovan Interrupted";

// Unless a test asks otherwise, there is no demo directory and the reporter stays silent.
bool load(Scene& scene, const std::vector<uint8_t>& bytes, const char* demoDir = nullptr,
          const Reporter& reporter = SILENT_REPORTER) {
    return loadScriptFromMemory(scene, bytes.data(), int32_t(bytes.size()), demoDir, reporter);
}

// Follows next pointers from the object's first keyframe; an object without a chain gives an empty
// list.
std::vector<int32_t> chainTimes(const Scene& scene, int32_t object) {
    std::vector<int32_t> times;
    for (const Keyframe* k = scene.firstKeyframe[object]; k; k = k->next) times.push_back(k->time);
    return times;
}

class ScriptLoader : public ::testing::Test {
protected:
    TestScene scene;
};

TEST_F(ScriptLoader, FixedBlockAloneGivesAnEmptySceneAndKeepsTheFallback) {
    ScriptFixture fixture;
    fixture.startTick = 2000;
    std::vector<uint8_t> bytes = buildScript(fixture);
    // 185432 bytes is the fixed block alone, with no keyframe records; the bad scripts below
    // include one a byte shorter.
    ASSERT_EQ(bytes.size(), 185432u);
    // Whatever the file stores for slot 0's picture, the fallback stays.
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 100, 999);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 104, 999);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + 108, 0x12345678);
    // Captured before loading, so the checks can show that slot 0's preset picture, pixels pointer
    // included, is still in place afterwards.
    const Picture fallback = scene->images[0].picture;
    ASSERT_TRUE(load(*scene, bytes));
    EXPECT_EQ(scene->objectCount, 0);
    EXPECT_EQ(scene->startTick, 2000);
    EXPECT_EQ(scene->images[0].picture.width, fallback.width);
    EXPECT_EQ(scene->images[0].picture.height, fallback.height);
    EXPECT_EQ(scene->images[0].picture.pixels, fallback.pixels);
    EXPECT_STREQ(scene->images[0].fileName, "DATA/PCX/NOOBJ.PCX");
}

TEST_F(ScriptLoader, BuildsOneChainPerObjectFromConsecutiveRecords) {
    ScriptFixture fixture;
    fixture.objects = {{makeKeyframe(1000)},
                       {makeKeyframe(1000, 1), makeKeyframe(1100, 2), makeKeyframe(1200, 3)},
                       {makeKeyframe(1000, 4), makeKeyframe(1500, 5)}};
    // Three unlike nonzero next values give the same chains, so the chains follow the order of the
    // records, not the stored value as an address; scene.reset() gives each round a fresh scene.
    for (uint32_t nextValue : {1u, 0xFFFFFFFFu, 0x00401000u}) {
        SCOPED_TRACE(nextValue);
        fixture.nextValue = nextValue;
        scene.reset();
        ASSERT_TRUE(load(*scene, buildScript(fixture)));
        EXPECT_EQ(scene->objectCount, 3);
        EXPECT_EQ(chainTimes(*scene, 0), (std::vector<int32_t>{1000}));
        EXPECT_EQ(chainTimes(*scene, 1), (std::vector<int32_t>{1000, 1100, 1200}));
        EXPECT_EQ(chainTimes(*scene, 2), (std::vector<int32_t>{1000, 1500}));
        EXPECT_EQ(scene->firstKeyframe[1]->x, 1);
        EXPECT_EQ(scene->firstKeyframe[2]->next->x, 5);
    }
}

// The second load drops the first load's two chains, leaving object 1's chain null, and slot 0
// keeps the same preset pixels pointer.
TEST_F(ScriptLoader, ReloadingReplacesTheChainsAndKeepsTheFallback) {
    ScriptFixture first;
    first.objects = {{makeKeyframe(1000), makeKeyframe(1100)}, {makeKeyframe(1000)}};
    ScriptFixture second;
    second.startTick = 3000;
    second.objects = {{makeKeyframe(3000, 7)}};
    const uint16_t* fallback = scene->images[0].picture.pixels;
    ASSERT_TRUE(load(*scene, buildScript(first)));
    ASSERT_TRUE(load(*scene, buildScript(second)));
    EXPECT_EQ(scene->objectCount, 1);
    EXPECT_EQ(scene->startTick, 3000);
    EXPECT_EQ(chainTimes(*scene, 0), (std::vector<int32_t>{3000}));
    EXPECT_EQ(scene->firstKeyframe[0]->x, 7);
    EXPECT_EQ(scene->firstKeyframe[1], nullptr);
    EXPECT_EQ(scene->images[0].picture.pixels, fallback);
}

// A value in every field unlike any other field's, so that a field read from or copied to the
// wrong place shows.
KeyframeRecord distinctRecord() {
    // next is 0, so this record ends its object's chain and f.next stays null; picture holds a
    // nonzero value to show it is copied as stored.
    KeyframeRecord k{};
    k.x = 1;
    k.y = -2;
    k.width = 3;
    k.height = 4;
    k.imageIndex = 5;
    k.time = 1000;
    k.reservedByte = 0xAB;
    k.next = 0;
    k.reservedInt = -7;
    k.picture = 0xDEADBEEF;
    k.opacity = 8;
    k.displacement = 9;
    k.layer = 10;
    k.radialBlurAmount = 11;
    k.cameraX = 12;
    k.cameraY = 13;
    k.cameraScale = 14;
    k.bumpLightAmount = 15;
    return k;
}

// Compared as int64_t so that picture's 0xDEADBEEF and the byte-wide reservedByte are checked
// without narrowing.
TEST_F(ScriptLoader, ReadsEveryKeyframeFieldAtItsOffset) {
    ScriptFixture fixture;
    fixture.objects = {{distinctRecord()}};
    ASSERT_TRUE(load(*scene, buildScript(fixture)));
    const Keyframe& f = *scene->firstKeyframe[0];
    EXPECT_EQ((std::vector<int64_t>{f.x, f.y, f.width, f.height, f.imageIndex, f.time, f.reservedByte, f.reservedInt,
                                    f.picture, f.opacity, f.displacement, f.layer, f.radialBlurAmount, f.cameraX,
                                    f.cameraY, f.cameraScale, f.bumpLightAmount}),
              (std::vector<int64_t>{1, -2, 3, 4, 5, 1000, 0xAB, -7, 0xDEADBEEF, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(f.next, nullptr);
}

TEST_F(ScriptLoader, StoredObjectStatesAreReadIntoTheStates) {
    ScriptFixture fixture;
    fixture.objects = {{makeKeyframe(1000)}};
    std::vector<uint8_t> bytes = buildScript(fixture);
    // The record goes into the stored-states area at object 2, past the script's single object, so
    // states are read even for slots beyond objectCount; the stored picture value becomes no
    // pointer, and picture stays null.
    writeKeyframeRecord(bytes.data() + SCRIPT_OFFSET_STATES + 2 * KEYFRAME_RECORD_SIZE, distinctRecord());
    ASSERT_TRUE(load(*scene, bytes));
    const ObjectState& s = scene->states[2];
    EXPECT_EQ((std::vector<int32_t>{s.x, s.y, s.width, s.height, s.imageIndex, s.opacity, s.displacement, s.layer,
                                    s.radialBlurAmount, s.cameraX, s.cameraY, s.cameraScale, s.bumpLightAmount}),
              (std::vector<int32_t>{1, -2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(s.picture, nullptr);
}

// Slot 1's stored 64 x 64 is ignored: the lowercase name finds A.PCX, and its 5 x 3 size wins. The
// last pixel, 200 in each channel, packs as (200 >> 3) << 11 | (200 >> 2) << 5 | (200 >> 3) =
// 0xCE59.
TEST_F(ScriptLoader, SlotPicturesTakeTheSizeOfTheirFileBelowTheDemoDirectory) {
    TempDir dir;
    ASSERT_TRUE(writePcx24(dir.file("DATA/PCX/A.PCX"), 5, 3, std::vector<uint8_t>(45, 200)));
    ScriptFixture fixture;
    fixture.imageNames = {"DATA/PCX/NOOBJ.PCX", "data/pcx/a.pcx"};
    std::vector<uint8_t> bytes = buildScript(fixture);
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + SCRIPT_IMAGE_RECORD_SIZE + 100, 64);  // stored width
    patchLE32(bytes, SCRIPT_OFFSET_IMAGES + SCRIPT_IMAGE_RECORD_SIZE + 104, 64);  // stored height
    ASSERT_TRUE(load(*scene, bytes, dir.path.c_str()));
    EXPECT_EQ(scene->images[1].picture.width, 5);
    EXPECT_EQ(scene->images[1].picture.height, 3);
    ASSERT_NE(scene->images[1].picture.pixels, nullptr);
    EXPECT_EQ(scene->images[1].picture.pixels[14], 0xCE59);
}

// An unopenable slot picture prints one line, yet the load still returns true and the object is
// kept.
TEST_F(ScriptLoader, MissingPictureLeavesAnEmptySlotAndLoadingGoesOn) {
    TempDir dir;
    ScriptFixture fixture;
    fixture.imageNames = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/GONE.PCX"};
    fixture.objects = {{makeKeyframe(1000)}};
    RecordingReporter recorder;
    ASSERT_TRUE(load(*scene, buildScript(fixture), dir.path.c_str(), recorder.reporter()));
    EXPECT_EQ(recorder.printed, "Error while opening file\n");
    EXPECT_EQ(scene->images[1].picture.pixels, nullptr);
    EXPECT_EQ(scene->objectCount, 1);
}

struct BadScript {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Each case breaks one rule of a good script with two objects and three records: a fixed block cut
// short, counts outside their range, a last record cut short, chains that never end, more objects
// than chains, or a slot name with no terminating zero.
std::vector<BadScript> badScripts() {
    ScriptFixture two;
    two.objects = {{makeKeyframe(1000), makeKeyframe(1100)}, {makeKeyframe(1000)}};
    const std::vector<uint8_t> good = buildScript(two);
    std::vector<BadScript> cases;
    cases.push_back({"Empty", {}});
    cases.push_back({"OneByteShort", std::vector<uint8_t>(good.begin(), good.begin() + 185431)});
    // -1, 1001 and the two 32-bit extremes all lie outside the 0..1000 range named in the refusal
    // for objects; each value is tried on both counts.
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
    // Byte 25 of each record holds the next field; setting it to 1 everywhere leaves no record to
    // end a chain.
    for (size_t at = SCRIPT_FIXED_SIZE; at < neverEnds.size(); at += KEYFRAME_RECORD_SIZE) patchLE32(neverEnds, int32_t(at) + 25, 1);
    cases.push_back({"EveryNextNonZero", neverEnds});
    std::vector<uint8_t> moreObjects = good;
    patchLE32(moreObjects, SCRIPT_OFFSET_OBJECT_COUNT, 3);
    cases.push_back({"CountsPromiseMoreObjects", moreObjects});
    std::vector<uint8_t> unterminated = good;
    // SCRIPT_IMAGE_NAME_SIZE letters fill slot 0's whole name field, leaving no zero byte to end
    // it.
    const std::string longName(SCRIPT_IMAGE_NAME_SIZE, 'A');
    std::copy(longName.begin(), longName.end(), unterminated.begin() + SCRIPT_OFFSET_IMAGES);
    cases.push_back({"UnterminatedFileName", unterminated});
    return cases;
}

// Every refusal prints one reason line that ends in a newline, then the same five events a missing
// script gives, and the scene ends at its presets: no objects, one slot, start tick 1000 and no
// chains.
TEST_F(ScriptLoader, MalformedScriptsAreRefusedAndTheSceneKeepsItsPresets) {
    for (const BadScript& c : badScripts()) {
        SCOPED_TRACE(c.name);
        scene.reset();
        RecordingReporter recorder;
        EXPECT_FALSE(load(*scene, c.bytes, nullptr, recorder.reporter()));
        ASSERT_EQ(recorder.events.size(), 6u) << recorder.printed;
        EXPECT_EQ(recorder.events[0].rfind("print:Error: script DATA/SCRIPTS/Script.scr refused: ", 0), 0u)
            << recorder.events[0];
        EXPECT_EQ(recorder.events[0].back(), '\n');
        EXPECT_EQ((std::vector<std::string>(recorder.events.begin() + 1, recorder.events.end())),
                  (std::vector<std::string>{FILE_ERROR, "wait", SCRIPT_BOX, FILE_ERROR, "wait"}));
        EXPECT_EQ(scene->objectCount, 0);
        EXPECT_EQ(scene->imageCount, 1);
        EXPECT_EQ(scene->startTick, 1000);
        EXPECT_EQ(scene->firstKeyframe[0], nullptr);
    }
}

// One loadScript call prints the opening error twice, before and after the box, as the report
// cases spell out.
TEST_F(ScriptLoader, MissingScriptIsReportedTwice) {
    TempDir dir;
    RecordingReporter recorder;
    EXPECT_FALSE(loadScript(*scene, dir.path.c_str(), recorder.reporter()));
    EXPECT_EQ(recorder.printed, "Error while opening file\nError while opening file\n");
    EXPECT_EQ(scene->objectCount, 0);
}

// The file exists only as data/scripts/script.scr in lowercase, and loadScript still finds it
// under DATA/SCRIPTS/Script.scr.
TEST_F(ScriptLoader, LoadsTheScriptBelowTheDemoDirectoryWhateverTheLetterCase) {
    TempDir dir;
    ScriptFixture fixture;
    fixture.objects = {{makeKeyframe(1000)}};
    writeBytes(dir.file("data/scripts/script.scr"), buildScript(fixture));
    EXPECT_TRUE(loadScript(*scene, dir.path.c_str(), SILENT_REPORTER));
    EXPECT_EQ(scene->objectCount, 1);
}

// A null and an empty demo directory both fall back to the working directory, for the script and
// for slot 1's picture, and nothing is reported.
TEST_F(ScriptLoader, TheWorkingDirectoryIsTheDemoDirectoryWhenNoneIsGiven) {
    TempDir dir;
    ScriptFixture fixture;
    fixture.imageNames = {"DATA/PCX/NOOBJ.PCX", "data/pcx/a.pcx"};
    fixture.objects = {{makeKeyframe(1000)}, {makeKeyframe(1000)}};
    writeBytes(dir.file("DATA/SCRIPTS/Script.scr"), buildScript(fixture));
    ASSERT_TRUE(writePcx24(dir.file("DATA/PCX/A.PCX"), 1, 1, {255, 255, 255}));
    ScopedWorkingDirectory cwd(dir.path);
    for (const char* demoDir : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(demoDir ? "empty" : "null");
        scene.reset();
        RecordingReporter recorder;
        EXPECT_TRUE(loadScript(*scene, demoDir, recorder.reporter()));
        EXPECT_EQ(recorder.events, std::vector<std::string>{});
        EXPECT_EQ(scene->objectCount, 2);
        EXPECT_EQ(scene->images[1].picture.width, 1);
    }
}

// ---- What the loaders report, in order ----------------------------------------------------

enum class Loader { SCRIPT, FALLBACK };

// One loader run: loader picks loadScript or loadFallbackPicture, and events lists every reporter
// event in order; the expected printed text is rebuilt from these events.
struct ReportCase {
    const char* name;
    Loader loader;
    // Files written below the demo directory before loading.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    bool loads;  // what loadScript returns
    std::vector<std::string> events;
};

// The single object's keyframe uses the last named slot; slot 0 is expected to name the fallback.
std::vector<uint8_t> scriptNaming(const std::vector<std::string>& imageNames) {
    ScriptFixture fixture;
    fixture.imageNames = imageNames;
    fixture.objects = {{makeKeyframe(1000, 0, 0, 1, 1, int32_t(imageNames.size()) - 1)}};
    return buildScript(fixture);
}

std::vector<ReportCase> reportCases() {
    const std::vector<uint8_t> goodPicture = encodePcx24(2, 1, {255, 0, 0, 0, 0, 255});
    // A header that asks for a single colour plane.
    std::vector<uint8_t> onePlane(128, 0);
    // PCX header fields: manufacturer 0x0A, version 5, RLE encoding, 8 bits per plane, Xmax 1 and
    // 2 bytes per line, followed by two data bytes below 0xC0, which RLE reads as literals.
    onePlane[0] = 0x0A, onePlane[1] = 5, onePlane[2] = 1, onePlane[3] = 8;
    onePlane[8] = 1;  // Xmax: 2 pixels wide
    onePlane[65] = 1;
    onePlane[66] = 2;
    onePlane.insert(onePlane.end(), {1, 2});
    // 1001 objects is just past the 0..1000 range the refusal names.
    std::vector<uint8_t> tooManyObjects = scriptNaming({"DATA/PCX/NOOBJ.PCX"});
    patchLE32(tooManyObjects, SCRIPT_OFFSET_OBJECT_COUNT, 1001);
    const std::vector<uint8_t> good = scriptNaming({"DATA/PCX/NOOBJ.PCX", "data/pcx/good.pcx"});

    // An unopenable file gives a print and a wait, and a file that opens but cannot be used gives
    // only its refusal line. A failed script adds the box and a second print and wait. Slot
    // problems are reported in slot order, and the lowercase good.pcx between them loads silently.
    return {
        {"MissingScript", Loader::SCRIPT, {}, false, {FILE_ERROR, "wait", SCRIPT_BOX, FILE_ERROR, "wait"}},
        {"ScriptIsADirectory", Loader::SCRIPT, {{"DATA/SCRIPTS/Script.scr/x", {1}}}, false,
         {FILE_ERROR, "wait", SCRIPT_BOX, FILE_ERROR, "wait"}},
        {"RefusedScript",
         Loader::SCRIPT,
         {{"DATA/SCRIPTS/Script.scr", tooManyObjects}},
         false,
         {"print:Error: script DATA/SCRIPTS/Script.scr refused: objectCount outside 0..1000 (1001)\n", FILE_ERROR, "wait",
          SCRIPT_BOX, FILE_ERROR, "wait"}},
        {"MissingPicture",
         Loader::SCRIPT,
         {{"DATA/SCRIPTS/Script.scr", scriptNaming({"DATA/PCX/NOOBJ.PCX", "DATA/PCX/GONE.PCX"})}},
         true,
         {FILE_ERROR, "wait"}},
        {"DamagedPicture",
         Loader::SCRIPT,
         {{"DATA/SCRIPTS/Script.scr", scriptNaming({"DATA/PCX/NOOBJ.PCX", "DATA/PCX/BAD.PCX"})}, {"DATA/PCX/BAD.PCX", onePlane}},
         true,
         {"print:Error: cannot use picture DATA/PCX/BAD.PCX: fewer than 3 colour planes\n"}},
        {"EachBadPictureInTurn",
         Loader::SCRIPT,
         {{"DATA/SCRIPTS/Script.scr", scriptNaming({"DATA/PCX/NOOBJ.PCX", "DATA/PCX/BAD.PCX", "DATA/PCX/GONE.PCX",
                                                    "data/pcx/good.pcx", "DATA/PCX/EMPTY.PCX"})},
          {"DATA/PCX/BAD.PCX", onePlane},
          {"DATA/PCX/GOOD.PCX", goodPicture},
          {"DATA/PCX/EMPTY.PCX", {}}},
         true,
         {"print:Error: cannot use picture DATA/PCX/BAD.PCX: fewer than 3 colour planes\n", FILE_ERROR, "wait",
          "print:Error: cannot use picture DATA/PCX/EMPTY.PCX: file shorter than the 128-byte header\n"}},
        {"GoodScript",
         Loader::SCRIPT,
         {{"DATA/SCRIPTS/Script.scr", good}, {"DATA/PCX/GOOD.PCX", goodPicture}},
         true,
         {}},
        {"MissingFallback", Loader::FALLBACK, {}, true, {FILE_ERROR, "wait"}},
        {"DamagedFallback",
         Loader::FALLBACK,
         {{"DATA/PCX/NOOBJ.PCX", onePlane}},
         true,
         {"print:Error: cannot use picture DATA/PCX/NOOBJ.PCX: fewer than 3 colour planes\n"}},
        {"GoodFallback", Loader::FALLBACK, {{"data/pcx/noobj.pcx", goodPicture}}, true, {}},
    };
}

TEST(LoaderReport, EachProblemGivesItsLinesAndWaitsInOrder) {
    for (const ReportCase& c : reportCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [path, bytes] : c.files) writeBytes(dir.file(path), bytes);
        TestScene scene;
        RecordingReporter recorder;
        if (c.loader == Loader::SCRIPT) {
            EXPECT_EQ(loadScript(*scene, dir.path.c_str(), recorder.reporter()), c.loads);
        } else {
            loadFallbackPicture(*scene, dir.path.c_str(), recorder.reporter());
            // With the fallback loader, slot 0 keeps its name and the count stays at one whether
            // or not the file loads; it has pixels exactly when nothing was reported.
            EXPECT_EQ(scene->imageCount, 1);
            EXPECT_STREQ(scene->images[0].fileName, "DATA/PCX/NOOBJ.PCX");
            EXPECT_EQ(scene->images[0].picture.pixels != nullptr, c.events.empty());
        }
        EXPECT_EQ(recorder.events, c.events);
        std::string printed;
        // The print events, with their 6-character prefix dropped, must add up to everything
        // printed, so no text reaches the reporter without an event.
        for (const std::string& event : c.events)
            if (event.rfind("print:", 0) == 0) printed += event.substr(6);
        EXPECT_EQ(recorder.printed, printed);
    }
}

// The silent reporter writes nothing to standard output, yet the result and the empty slot 1 match
// the recorded run.
TEST(LoaderReport, ASilentReporterLoadsAlike) {
    TempDir dir;
    writeBytes(dir.file("DATA/SCRIPTS/Script.scr"), scriptNaming({"DATA/PCX/NOOBJ.PCX", "DATA/PCX/GONE.PCX"}));
    TestScene scene;
    StdoutCapture out;
    EXPECT_TRUE(loadScript(*scene, dir.path.c_str(), SILENT_REPORTER));
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(scene->objectCount, 1);
    EXPECT_EQ(scene->images[1].picture.pixels, nullptr);
}

// loadScenePicture hands back a picture the caller frees; red 255,0,0 packs to 0xF800 and blue
// 0,0,255 to 0x001F.
TEST(LoaderReport, APictureThatLoadsIsDecodedWhole) {
    TempDir dir;
    writeBytes(dir.file("DATA/PCX/TWO.PCX"), encodePcx24(2, 1, {255, 0, 0, 0, 0, 255}));
    RecordingReporter recorder;
    Picture picture = loadScenePicture(dir.path.c_str(), "data/pcx/two.pcx", recorder.reporter());
    EXPECT_EQ(recorder.events, std::vector<std::string>{});
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 1);
    EXPECT_EQ(picture.pixels[0], 0xF800);
    EXPECT_EQ(picture.pixels[1], 0x001F);
    freePicture(&picture);
}

// ---- Hostile demo directories ----------------------------------------------------------

std::string refusedLine(const std::string& name, const std::string& why) {
    // The print event for a picture refused with the reason why, in the form loadScenePicture
    // reports it.
    return "print:Error: cannot use picture " + name + ": " + why + "\n";
}

// The three refusal reasons: a name that starts at the root, a ".." that steps above the demo
// directory, and a symlink whose target resolves outside it.
const std::string ABSOLUTE = "an absolute name; picture names are relative to the demo directory";
const std::string CLIMBS = "its \"..\" climbs out of the demo directory";
const std::string LEADS_OUT = "a symlink leads outside the demo directory";

struct HostileCase {
    const char* name;
    // Makes what the case needs below `root`; the demo directory is root/demo, which holds
    // DATA/PCX/GOOD.PCX, and root/outside.pcx is a good picture outside it.
    std::function<void(const std::string& root)> setUp;
    std::string picture;  // the name in image slot 1
    std::vector<std::string> events;
    bool loads;  // slot 1 gets a picture
};

std::vector<HostileCase> hostileCases() {
    // Opening a FIFO for reading waits for a writer, and none exists here, so these cases finish
    // only if the loader turns the FIFO away as an unopenable file.
    const auto fifo = [](const char* path) {
        return [path](const std::string& root) { ASSERT_EQ(mkfifo((root + "/demo/" + path).c_str(), 0600), 0); };
    };
    // A relative target resolves from the link's own directory: ../../F placed in demo/DATA/PCX
    // reaches demo/F.
    const auto link = [](const char* target, const char* path) {
        return [target, path](const std::string& root) { ASSERT_EQ(symlink(target, (root + "/demo/" + path).c_str()), 0); };
    };
    const auto nothing = [](const std::string&) {};
    const std::vector<std::string> unreadable = {FILE_ERROR, "wait"};
    // Absolute names are refused by name alone, whether or not the path exists. DotDotOutAndBack
    // is refused even though it ends inside, because its second ".." already steps above the demo
    // directory, while DotDotInside never leaves it. Symlink targets are judged after resolving,
    // so /dev/zero as a target counts as leading out, not as absolute, and UP, found for up
    // despite the letter case, leads to root.
    return {
        {"Fifo", fifo("DATA/PCX/FIFO.PCX"), "DATA/PCX/FIFO.PCX", unreadable, false},
        {"FifoWhateverTheCase", fifo("DATA/PCX/FIFO.PCX"), "data/pcx/fifo.pcx", unreadable, false},
        {"SymlinkToAFifoInside", [=](const std::string& root) { fifo("F")(root); link("../../F", "DATA/PCX/F.PCX")(root); },
         "DATA/PCX/F.PCX", unreadable, false},
        {"Directory", [](const std::string& root) { writeBytes(root + "/demo/DATA/PCX/DIR.PCX/x", {1}); },
         "DATA/PCX/DIR.PCX", unreadable, false},
        {"AbsoluteDevice", nothing, "/dev/zero", {refusedLine("/dev/zero", ABSOLUTE)}, false},
        {"AbsoluteProcFile", nothing, "/proc/self/environ", {refusedLine("/proc/self/environ", ABSOLUTE)}, false},
        {"AbsoluteMissing", nothing, "/nonexistent/x.pcx", {refusedLine("/nonexistent/x.pcx", ABSOLUTE)}, false},
        {"DotDotOut", nothing, "../outside.pcx", {refusedLine("../outside.pcx", CLIMBS)}, false},
        {"DotDotOutAndBack", nothing, "DATA/../../demo/DATA/PCX/GOOD.PCX",
         {refusedLine("DATA/../../demo/DATA/PCX/GOOD.PCX", CLIMBS)}, false},
        {"DotDotInside", nothing, "DATA/../data/pcx/good.pcx", {}, true},
        {"SymlinkToAFileOutside", link("../../../outside.pcx", "DATA/PCX/OUT.PCX"), "DATA/PCX/OUT.PCX",
         {refusedLine("DATA/PCX/OUT.PCX", LEADS_OUT)}, false},
        {"SymlinkToADevice", link("/dev/zero", "DATA/PCX/ZERO.PCX"), "DATA/PCX/ZERO.PCX",
         {refusedLine("DATA/PCX/ZERO.PCX", LEADS_OUT)}, false},
        {"SymlinkedDirectoryOutside", link("..", "UP"), "up/outside.pcx", {refusedLine("up/outside.pcx", LEADS_OUT)}, false},
        {"SymlinkInside", link("GOOD.PCX", "DATA/PCX/ALIAS.PCX"), "data/pcx/alias.pcx", {}, true},
        // Two spellings of one directory that lead to each other: found at once, not after a
        // walk through every spelling.
        {"CaseVariantSymlinkLoops",
         [=](const std::string& root) { link(".", "l")(root); link(".", "L")(root); },
         "l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/l/L/data/pcx/GONE.pcx", unreadable, false},
    };
}

// Each case runs twice, through a whole script and through loadScenePicture alone, and both runs
// must report the same events and load or refuse alike.
TEST(LoaderHostile, PicturesOutsideTheDemoOrNotRegularFilesAreRefused) {
    const std::vector<uint8_t> goodPicture = encodePcx24(2, 1, {255, 0, 0, 0, 0, 255});
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string demo = dir.file("demo");
        writeBytes(demo + "/DATA/PCX/GOOD.PCX", goodPicture);
        writeBytes(dir.file("outside.pcx"), goodPicture);
        writeBytes(demo + "/DATA/SCRIPTS/Script.scr", scriptNaming({"DATA/PCX/NOOBJ.PCX", c.picture}));
        // setUp runs after the common files are written, so its links and FIFOs can sit beside
        // them.
        c.setUp(dir.path);
        TestScene scene;
        RecordingReporter recorder;
        EXPECT_TRUE(loadScript(*scene, demo.c_str(), recorder.reporter()));
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(scene->images[1].picture.pixels != nullptr, c.loads);
        // The same through the single picture loader.
        RecordingReporter single;
        Picture picture = loadScenePicture(demo.c_str(), c.picture.c_str(), single.reporter());
        EXPECT_EQ(single.events, c.events);
        EXPECT_EQ(picture.pixels != nullptr, c.loads);
        freePicture(&picture);
    }
}

// Containment is judged against where the demo directory resolves: demo is a link to real, and
// pictures inside real still load, both when demo is passed and when it is the working directory.
TEST(LoaderHostile, ADemoDirectoryReachedThroughASymlinkKeepsItsPictures) {
    TempDir dir;
    writeBytes(dir.file("real/DATA/PCX/GOOD.PCX"), encodePcx24(2, 1, {255, 0, 0, 0, 0, 255}));
    writeBytes(dir.file("real/DATA/SCRIPTS/Script.scr"), scriptNaming({"DATA/PCX/NOOBJ.PCX", "data/pcx/good.pcx"}));
    ASSERT_EQ(symlink("real", dir.file("demo").c_str()), 0);
    TestScene scene;
    RecordingReporter recorder;
    EXPECT_TRUE(loadScript(*scene, dir.file("demo").c_str(), recorder.reporter()));
    EXPECT_EQ(recorder.events, std::vector<std::string>{});
    EXPECT_NE(scene->images[1].picture.pixels, nullptr);
    // And as the working directory.
    ScopedWorkingDirectory cwd(dir.file("demo"));
    TestScene again;
    EXPECT_TRUE(loadScript(*again, nullptr, recorder.reporter()));
    EXPECT_NE(again->images[1].picture.pixels, nullptr);
}

// A script with `slots` image slots naming `names` in turn (slot 0 the fallback).
std::vector<uint8_t> scriptWithSlots(int32_t slots, const std::vector<std::string>& names) {
    std::vector<std::string> all = {"DATA/PCX/NOOBJ.PCX"};
    // Names repeat in turn: with 5 names, slot k gets names[(k - 1) % 5].
    for (int32_t k = 1; k < slots; ++k) all.push_back(names[size_t(k - 1) % names.size()]);
    return scriptNaming(all);
}

// Five spellings cycle through the slots: the upper-case and lowercase names, a symlink and a "./"
// step all resolve to GOOD.PCX, so those slots share slot 1's decoded pixels, and OTHER.PCX slots
// share slot 5's. Only the first slot that loads a file owns its copy, which sharesPixels false
// marks.
TEST(LoaderShared, SlotsNamingOneFileShareOneDecodedCopy) {
    TempDir dir;
    writeBytes(dir.file("DATA/PCX/GOOD.PCX"), encodePcx24(2, 1, {255, 0, 0, 0, 0, 255}));
    writeBytes(dir.file("DATA/PCX/OTHER.PCX"), encodePcx24(1, 1, {0, 255, 0}));
    ASSERT_EQ(symlink("GOOD.PCX", dir.file("DATA/PCX/ALIAS.PCX").c_str()), 0);
    const std::vector<uint8_t> script =
        scriptWithSlots(SCENE_CAPACITY, {"DATA/PCX/GOOD.PCX", "data/pcx/good.pcx", "DATA/PCX/ALIAS.PCX",
                                         "DATA/./PCX/GOOD.PCX", "DATA/PCX/OTHER.PCX"});
    TestScene scene;
    RecordingReporter recorder;
    ASSERT_TRUE(load(*scene, script, dir.path.c_str(), recorder.reporter()));
    EXPECT_EQ(recorder.events, std::vector<std::string>{});
    const uint16_t* good = scene->images[1].picture.pixels;
    const uint16_t* other = scene->images[5].picture.pixels;
    ASSERT_NE(good, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(good, other);
    EXPECT_FALSE(scene->images[1].sharesPixels);
    EXPECT_FALSE(scene->images[5].sharesPixels);
    for (int32_t k = 1; k < SCENE_CAPACITY; ++k) {
        // (k - 1) % 5 == 4 picks the OTHER.PCX slots: k = 5, 10, 15 and so on.
        const bool isOther = (k - 1) % 5 == 4;
        EXPECT_EQ(scene->images[k].picture.pixels, isOther ? other : good) << k;
        EXPECT_EQ(scene->images[k].picture.width, isOther ? 1 : 2) << k;
        EXPECT_EQ(scene->images[k].sharesPixels, k != 1 && k != 5) << k;
    }
    // Reloading and destroying free each decoded copy once (the sanitizer build checks).
    ASSERT_TRUE(load(*scene, script, dir.path.c_str()));
    EXPECT_EQ(scene->images[2].picture.pixels, scene->images[1].picture.pixels);
    loadFallbackPicture(*scene, dir.path.c_str(), SILENT_REPORTER);
}

// The budget counts every decoded byte, the fallback's 12 included. A picture that would push the
// total past it is refused with its size and the budget, and a repeated name shares the copy
// already loaded at no cost.
TEST(LoaderShared, PicturesPastTheBudgetAreRefusedByName) {
    TempDir dir;
    const std::vector<uint8_t> twoPixels = encodePcx24(2, 1, {255, 0, 0, 0, 0, 255});
    writeBytes(dir.file("DATA/PCX/A.PCX"), twoPixels);
    writeBytes(dir.file("DATA/PCX/B.PCX"), twoPixels);
    writeBytes(dir.file("DATA/PCX/C.PCX"), twoPixels);
    const std::vector<uint8_t> script =
        scriptNaming({"DATA/PCX/NOOBJ.PCX", "DATA/PCX/A.PCX", "DATA/PCX/B.PCX", "DATA/PCX/C.PCX", "DATA/PCX/A.PCX"});
    // The fallback's 3 x 2 pixels take 12 bytes, each 2 x 1 picture 4 more.
    const struct {
        int64_t budget;
        std::vector<bool> loaded;  // slots 1..4
        std::vector<std::string> events;
    } cases[] = {
        {24, {true, true, true, true}, {}},
        {20, {true, true, false, true},
         {"print:Error: cannot use picture DATA/PCX/C.PCX: its 2 x 1 pixels would take the decoded pictures past "
          "their budget of 20 bytes\n"}},
        {15, {false, false, false, false},
         {"print:Error: cannot use picture DATA/PCX/A.PCX: its 2 x 1 pixels would take the decoded pictures past "
          "their budget of 15 bytes\n",
          "print:Error: cannot use picture DATA/PCX/B.PCX: its 2 x 1 pixels would take the decoded pictures past "
          "their budget of 15 bytes\n",
          "print:Error: cannot use picture DATA/PCX/C.PCX: its 2 x 1 pixels would take the decoded pictures past "
          "their budget of 15 bytes\n",
          "print:Error: cannot use picture DATA/PCX/A.PCX: its 2 x 1 pixels would take the decoded pictures past "
          "their budget of 15 bytes\n"}},
        {int64_t(1) << 20, {true, true, true, true}, {}},
    };
    // 24 holds 12 + 3 x 4 exactly, so reaching the budget is allowed. At 20, A and B bring the
    // total to 20 and C is refused, while slot 4's A shares A's copy. At 15 the fallback plus one
    // picture would need 16, so all four are refused, and slot 4's A is reported again because no
    // copy exists to share.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        TestScene scene;
        RecordingReporter recorder;
        // The sixth argument sets the budget in bytes.
        ASSERT_TRUE(loadScriptFromMemory(*scene, script.data(), int32_t(script.size()), dir.path.c_str(),
                                         recorder.reporter(), c.budget));
        EXPECT_EQ(recorder.events, c.events);
        for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(scene->images[k].picture.pixels != nullptr, c.loaded[size_t(k - 1)]) << k;
    }
}

}  // namespace
