// `scenetool check`: every broken rule of a scene reported in the author's words, with a
// non-zero exit; a well-formed scene passes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/test_support.h"
#include "tools/script_data.h"

namespace {

// Holds one run's exit status and everything it printed: `check` sends standard output and error
// into the same log file.
struct ToolRun {
    int status;
    std::string output;
};

// Runs `scenetool check` on `file` and returns its exit status and output. Every call rewrites the
// same check.log in `dir`, so only the latest run's text is returned.
ToolRun check(const TempDir& dir, const std::string& file) {
    const std::string log = dir.file("check.log");
    const int status = runCommand(std::string(SCENETOOL_PATH) + " check '" + file + "' > '" + log + "' 2>&1");
    return {status, readAsString(log)};
}

// Value-initialises the record so every field not set here is zero. It then gives an 8x8 shape
// from image slot 1, full opacity 63 and a cameraScale of 262144, the starting value the
// interpolation-overflow case reports.
KeyframeRecord keyframe(int32_t time, int32_t layer) {
    KeyframeRecord k{};
    k.time = time;
    k.layer = layer;
    k.width = 8;
    k.height = 8;
    k.imageIndex = 1;
    k.opacity = 63;
    k.cameraScale = 262144;
    return k;
}

// Seven objects (so object 6 drives the camera) on layers 0..6, three keyframes each at 1000,
// 1100 and 2100, and three image slots.
ScriptData wellFormed() {
    ScriptData s;
    s.startTick = 1000;
    s.endTick = 14000;
    s.imageCount = 3;
    // Slot 0 must exist: the "no slot 0" case shows a count of 0 is rejected.
    strcpy(s.images[0].fileName, "DATA/PCX/NOOBJ.PCX");
    strcpy(s.images[1].fileName, "DATA/PCX/A.PCX");
    strcpy(s.images[2].fileName, "DATA/PCX/B.PCX");
    s.objectCount = 7;
    for (int32_t i = 0; i < 7; ++i) {
        // Object i sits on layer i, so the layers form the permutation 0..6. The first keyframe is
        // at 1000, equal to startTick, as the "late first keyframe" rule demands. The times rise
        // strictly: 1000, 1100, 2100.
        s.objects.push_back({keyframe(1000, i), keyframe(1100, i), keyframe(2100, i)});
        // Sets next to 1 on keyframes 0 and 1. Keyframe 2, the last, keeps the zero that
        // keyframe() gave it.
        s.objects.back()[0].next = s.objects.back()[1].next = 1;
    }
    return s;
}

// The summary counts follow from wellFormed(): 7 objects times 3 keyframes is 21, plus its 3 image
// slots.
TEST(ScenetoolCheck, AWellFormedScenePasses) {
    TempDir dir;
    writeBytes(dir.file("good.scr"), serializeScript(wellFormed()));
    const ToolRun run = check(dir, dir.file("good.scr"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("no problems: 7 objects, 21 keyframes, 3 image slots"), std::string::npos) << run.output;
}

// Each case starts from wellFormed(), breaks one rule and expects exit 1 and its message after
// "bad.scr: ". The two layer cases make the same change (object 5 onto layer 2), and each checks
// one of the two messages it causes. In the overflow case, keyframes at 1001 and 11001 give the
// 10000-tick span that the message names.
TEST(ScenetoolCheck, ReportsEachBrokenRule) {
    const struct {
        const char* rule;
        std::function<void(ScriptData&)> breakIt;
        std::string expected;
    } cases[] = {
        {"equal times", [](ScriptData& s) { s.objects[3][2].time = 1100; }, "object 3 keyframe 2: time 1100 is not after 1100"},
        {"times going back", [](ScriptData& s) { s.objects[1][2].time = 1050; }, "object 1 keyframe 2: time 1050 is not after 1100"},
        {"late first keyframe", [](ScriptData& s) { s.objects[2][0].time = 1010; },
         "first keyframe of object 2 is at 1010, not at the start tick 1000"},
        {"layer used twice", [](ScriptData& s) { s.objects[5][0].layer = 2; },
         "layers 0..6 are not a permutation: layer 2 is used twice (objects 2 and 5)"},
        {"layer missing", [](ScriptData& s) { s.objects[5][0].layer = 2; }, "layers 0..6 are not a permutation: layer 5 is used by no object"},
        {"layer outside", [](ScriptData& s) { s.objects[4][0].layer = 7; }, "object 4: layer 7 is outside 0..6"},
        {"layer changes", [](ScriptData& s) { s.objects[0][1].layer = 3; },
         "object 0 keyframe 1: layer 3 differs from the object's layer 0"},
        {"image index too large", [](ScriptData& s) { s.objects[1][1].imageIndex = 9; }, "object 1 keyframe 1: image index 9 but only 3 slots"},
        {"image index negative", [](ScriptData& s) { s.objects[1][0].imageIndex = -1; }, "object 1 keyframe 0: image index -1 is below 0"},
        {"opacity", [](ScriptData& s) { s.objects[0][0].opacity = 80; }, "object 0 keyframe 0: opacity 80 is outside 0..63"},
        {"blur", [](ScriptData& s) { s.objects[6][1].radialBlurAmount = 64; }, "object 6 keyframe 1: radialBlurAmount 64 is outside 0..63"},
        {"light", [](ScriptData& s) { s.objects[6][2].bumpLightAmount = -2; }, "object 6 keyframe 2: bumpLightAmount -2 is outside 0..63"},
        {"camera scale", [](ScriptData& s) { s.objects[6][0].cameraScale = 0; }, "object 6 keyframe 0: cameraScale 0 must be above 0"},
        {"interpolation overflow", [](ScriptData& s) { s.objects[6][1].time = 1000 + 1, s.objects[6][2].time = 11001, s.objects[6][2].cameraScale = 524288; },
         "object 6 keyframes 1 to 2: cameraScale goes from 262144 to 524288 over 10000 ticks"},
        {"slot without a name", [](ScriptData& s) { memset(s.images[2].fileName, 0, sizeof s.images[2].fileName); }, "image slot 2 has no file name"},
        {"unterminated name", [](ScriptData& s) { memset(s.images[1].fileName, 'A', sizeof s.images[1].fileName); },
         "image slot 1: the file name is not zero-terminated within 100 bytes"},
        {"absolute name", [](ScriptData& s) { strcpy(s.images[2].fileName, "/dev/zero"); },
         "image slot 2: the file name /dev/zero is absolute; the player refuses pictures outside the demo directory"},
        {"name climbing out", [](ScriptData& s) { strcpy(s.images[1].fileName, "DATA/../../x.pcx"); },
         "image slot 1: the file name DATA/../../x.pcx climbs out of the demo directory with \"..\"; the player refuses it"},
        {"no slot 0", [](ScriptData& s) { s.imageCount = 0; }, "the image count is 0: the table must at least hold slot 0"},
        {"too many slots", [](ScriptData& s) { s.imageCount = 1200; }, "1200 image slots, more than the 1000 a scene can hold"},
        {"too many objects",
         [](ScriptData& s) {
             while (s.objects.size() < 1001) s.objects.push_back({keyframe(1000, int32_t(s.objects.size()))});
             // objectCount is kept equal to objects.size(), 1001, with each added object on the
             // layer of its own index.
             s.objectCount = 1001;
         },
         "1001 objects, more than the 1000 a scene can hold"},
    };
    // One directory serves every case: bad.scr and check.log are overwritten each time round.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // A fresh copy per case, so the breaks don't pile up and each message can be traced to its
        // own change.
        ScriptData s = wellFormed();
        c.breakIt(s);
        writeBytes(dir.file("bad.scr"), serializeScript(s));
        const ToolRun run = check(dir, dir.file("bad.scr"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("bad.scr: " + c.expected), std::string::npos) << run.output;
        // Besides the specific message, a failing check prints a summary containing "found" (as in
        // "2 problems found" below).
        EXPECT_NE(run.output.find("found"), std::string::npos) << run.output;
    }
}

// The cut-off file drops the last 10 bytes of a valid script, so object 6's final keyframe ends
// early. The "too short" file is 1000 zero bytes, under the 185432-byte fixed block the message
// names.
TEST(ScenetoolCheck, ReportsFilesThatAreNotScripts) {
    std::vector<uint8_t> chainCutOff = serializeScript(wellFormed());
    chainCutOff.resize(chainCutOff.size() - 10);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"too short", std::vector<uint8_t>(1000), "the file is 1000 bytes long, shorter than the 185432-byte fixed block"},
        {"cut off", chainCutOff, "the file ends inside the keyframes of object 6 (keyframe 2 is missing or cut off)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.file("x.scr"), c.bytes);
        const ToolRun run = check(dir, dir.file("x.scr"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
    // A path that was never written fails the same way, with exit 1, rather than being treated as
    // an empty scene.
    const ToolRun missing = check(dir, dir.file("missing.scr"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read the file"), std::string::npos) << missing.output;
}

TEST(ScenetoolCheck, JsonScenesAreCheckedWithLineNumbers) {
    TempDir dir;
    // The immediately invoked lambda turns the raw string into the byte vector writeBytes takes.
    writeBytes(dir.file("scene.json"), [] {
        const std::string text = R"({
  "images": ["DATA/PCX/NOOBJ.PCX"],
  "objects": [
    {"keyframes": [{"time": 1000}]},
    {"keyframes": [
      {"time": 1000},
      {"time": 1000, "imageIndex": 4}
    ]}
  ]
})";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const ToolRun run = check(dir, dir.file("scene.json"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("scene.json:7: object 1 keyframe 1: time 1000 is not after 1000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scene.json:7: object 1 keyframe 1: image index 4 but only 1 slots"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 problems found"), std::string::npos) << run.output;
}

TEST(ScenetoolHelp, EveryCommandExplainsItself) {
    TempDir dir;
    const std::string log = dir.file("help.log");
    // Each spelling of help, whether for the tool or for a command, must exit 0 and print the
    // usage line.
    for (const char* args : {"--help", "help", "compile --help", "decompile --help", "check --help", "check -h"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " " + std::string(args) + " > '" + log + "' 2>&1"), 0);
        EXPECT_NE(readAsString(log).find("usage: scenetool"), std::string::npos);
    }
    // Misuse exits 2, unlike the 1 that a file failing its checks gives. Both an unknown command
    // and compile with only one file name count as misuse.
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " frobnicate > '" + log + "' 2>&1"), 2);
    EXPECT_NE(readAsString(log).find("unknown command 'frobnicate'"), std::string::npos);
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " compile only-one.json > '" + log + "' 2>&1"), 2);
    // --help is run again after the failures, so the log read next holds only its own text.
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " --help > '" + log + "' 2>&1"), 0);
    EXPECT_NE(readAsString(log).find("--version"), std::string::npos);
}

// --version prints the project's version (CMake's project(VERSION)) on standard output alone.
TEST(ScenetoolHelp, VersionPrintsTheProjectVersion) {
    TempDir dir;
    const std::string out = dir.file("out.log"), err = dir.file("err.log");
    // Standard output and error go to separate files, so stray text on the error stream is caught
    // by the empty-string check below.
    EXPECT_EQ(runCommand(std::string(SCENETOOL_PATH) + " --version > '" + out + "' 2> '" + err + "'"), 0);
    // PROJECT_VERSION_TEXT is a string macro joined to the literals at compile time; the whole
    // output must match exactly, trailing newline included.
    EXPECT_EQ(readAsString(out), "scenetool " PROJECT_VERSION_TEXT "\n");
    EXPECT_EQ(readAsString(err), "");
}

}  // namespace
