// The scene tool as an author meets it: the built program run on files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "tests/support/test_support.h"
#include "tools/script_data.h"

namespace {

// The outcome of one tool run: the status runCommand returned and everything the tool printed,
// read back from the log.
struct ToolRun {
    int status;
    std::string output;  // standard output and error together
};

// Runs the built tool through the shell with `arguments` pasted in as written and both output
// streams sent to scenetool.log in `dir`; each call overwrites that log, so `output` holds the
// latest run only.
ToolRun scenetool(const TempDir& dir, const std::string& arguments) {
    const std::string log = dir.file("scenetool.log");
    const int status = runCommand(std::string(SCENETOOL_PATH) + " " + arguments + " > '" + log + "' 2>&1");
    const std::vector<uint8_t> bytes = readBytes(log);
    return {status, std::string(bytes.begin(), bytes.end())};
}


// Zero-fills the whole field before copying, so every byte after the name is 0; a name as long as
// the field or longer is cut to fit and then has no terminating zero.
void setName(ImageRecord& record, const std::string& name) {
    memset(record.fileName, 0, sizeof record.fileName);
    memcpy(record.fileName, name.data(), std::min(name.size(), sizeof record.fileName));
}

KeyframeRecord keyframe(int32_t time, int32_t layer, int32_t imageIndex = 0) {
    KeyframeRecord k{};
    k.time = time;
    k.layer = layer;
    k.imageIndex = imageIndex;
    k.width = 32;
    k.height = 16;
    k.opacity = 63;
    k.cameraScale = 262144;
    return k;
}

// A well-formed scene: `objects` objects on layers in reverse order, each with keyframes at
// 1000, 1100 and 1200, three image slots.
ScriptData wellFormed(int32_t objects = 3) {
    ScriptData s;
    s.startTick = 1000;
    s.endTick = 14000;
    s.currentTick = 1000;
    // 13001 is endTick - startTick + 1, the same value compile gives when the JSON names no
    // length.
    s.length = 13001;
    s.markStart = s.markEnd = 1000;
    s.imageCount = 3;
    setName(s.images[0], "DATA/PCX/NOOBJ.PCX");
    setName(s.images[1], "DATA/PCX/ONE.PCX");
    setName(s.images[2], "DATA/PCX/TWO.PCX");
    s.objectCount = objects;
    for (int32_t i = 0; i < objects; ++i) {
        // Object i gets layer objects - 1 - i: with 3 objects, object 0 is on layer 2 and object 2
        // on layer 0. Its keyframes alternate between image slots 1 and 2.
        std::vector<KeyframeRecord> chain = {keyframe(1000, objects - 1 - i, 1), keyframe(1100, objects - 1 - i, 2),
                                             keyframe(1200, objects - 1 - i, 1)};
        // A nonzero `next` continues the chain and 0 ends it, so the first two keyframes link on
        // and the third keeps the 0 it got from keyframe().
        chain[0].next = chain[1].next = 1;
        s.objects.push_back(chain);
    }
    return s;
}

// Every byte the player ignores set to something other than its default.
ScriptData withUnusualFields() {
    ScriptData s = wellFormed();
    s.currentTick = 4711;
    // -3 cannot come from the ticks (they give 13001), so the length has to be kept as stored.
    s.length = -3;
    s.markStart = 1234;
    s.markEnd = 5678;
    // Every seventh reserved byte gets a nonzero value that depends on its index; the others stay
    // 0.
    for (size_t i = 0; i < s.reserved.size(); i += 7) s.reserved[i] = uint8_t(i * 13 + 1);
    s.images[1].fileName[20] = 'x';  // leftover after the terminating zero
    s.images[1].width = 320;
    s.images[1].height = 240;
    s.images[1].pixels = 0x00A31F40;
    setName(s.images[2], "DATA/PCX/\xC4PFEL.PCX");  // not ASCII
    // Slots 7 and 9 lie beyond imageCount 3, yet their bytes still have to survive the round trip.
    memset(s.images[7].fileName, 'Z', sizeof s.images[7].fileName);  // unterminated, unused slot
    s.images[9].pixels = 77;
    s.firstKeyframes[0] = 0x01020304;
    s.firstKeyframes[500] = 9;
    s.states[1].opacity = 17;
    s.states[1].next = 0xFFFFFFFF;
    s.states[999].reservedByte = 5;
    for (auto& chain : s.objects) {
        for (size_t k = 0; k + 1 < chain.size(); ++k) chain[k].next = 0xDEADBEEF;
    }
    s.objects[0][1].reservedByte = 0xAB;
    s.objects[0][1].reservedInt = -5;
    s.objects[0][1].picture = 0x12345678;
    s.objects[2][2].layer = 7;  // later keyframes may store another layer
    // Bytes after the last keyframe record; they come back as trailingBytes in hex.
    s.trailing = {0, 1, 2, 0, 0};
    return s;
}

// Random bytes everywhere, with counts and `next` values that keep the chains readable.
ScriptData randomScript(std::mt19937& random) {
    // The fixed block starts as random bytes and only the two counts are set afterwards, so every
    // other field, reserved byte and unused slot is random.
    std::vector<uint8_t> bytes(static_cast<size_t>(SCRIPT_FIXED_SIZE));
    for (uint8_t& b : bytes) b = uint8_t(random());
    // 0..5 objects and 0..6 image slots in use.
    const int32_t objects = int32_t(random() % 6), images = int32_t(random() % 7);
    writeLE32(bytes.data() + SCRIPT_OFFSET_OBJECT_COUNT, uint32_t(objects));
    writeLE32(bytes.data() + SCRIPT_OFFSET_IMAGE_COUNT, uint32_t(images));
    for (int32_t i = 0; i < objects; ++i) {
        // Each object gets 1 to 4 keyframe records of random bytes, appended after the fixed block
        // in object order.
        const int32_t count = 1 + int32_t(random() % 4);
        for (int32_t k = 0; k < count; ++k) {
            std::vector<uint8_t> record(static_cast<size_t>(KEYFRAME_RECORD_SIZE));
            for (uint8_t& b : record) b = uint8_t(random());
            // Offset 25 holds the record's `next`: the last record of an object gets 0 to end its
            // chain, the others a random value with the low bit set, so never 0 and the chain goes
            // on.
            writeLE32(record.data() + 25, k + 1 == count ? 0u : uint32_t(random()) | 1u);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
    }
    ScriptData s;
    std::string error;
    // EXPECT rather than ASSERT because this helper returns a value; a failed parse is reported
    // and the case still runs with whatever s holds.
    EXPECT_TRUE(parseScript(bytes, s, error)) << error;
    return s;
}

TEST(ScenetoolRoundTrip, DecompileThenCompileGivesTheSameBytes) {
    // A fixed seed, so the same twelve random scripts are built on every run.
    std::mt19937 random(20240611u);
    std::vector<std::pair<std::string, ScriptData>> cases = {
        {"fixed block only", wellFormed(0)},
        {"well-formed scene", wellFormed()},
        {"unusual stored fields", withUnusualFields()},
    };
    for (int n = 0; n < 12; ++n) cases.push_back({"random script " + std::to_string(n), randomScript(random)});

    TempDir dir;
    for (const auto& [name, script] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original = serializeScript(script);
        writeBytes(dir.file("in.scr"), original);
        const ToolRun decompiled = scenetool(dir, "decompile " + dir.file("in.scr") + " " + dir.file("scene.json"));
        ASSERT_EQ(decompiled.status, 0) << decompiled.output;
        const ToolRun compiled = scenetool(dir, "compile " + dir.file("scene.json") + " " + dir.file("out.scr"));
        ASSERT_EQ(compiled.status, 0) << compiled.output;
        // The whole file is compared, so any field the JSON drops or alters fails the case.
        EXPECT_TRUE(readBytes(dir.file("out.scr")) == original);
    }
}

TEST(ScenetoolRoundTrip, UnusualFieldsAreWrittenByNameOnlyWhereTheyDifferFromDefaults) {
    TempDir dir;
    writeBytes(dir.file("plain.scr"), serializeScript(wellFormed()));
    ASSERT_EQ(scenetool(dir, "decompile " + dir.file("plain.scr") + " " + dir.file("plain.json")).status, 0);
    const nlohmann::json plain = nlohmann::json::parse(readAsString(dir.file("plain.json")));
    // A scene with nothing unusual gives none of these keys.
    for (const char* key : {"reserved", "unusedImageSlots", "unusedObjects", "trailingBytes", "currentTick", "length"}) {
        EXPECT_FALSE(plain.contains(key)) << key;
    }
    // Keyframe 1 of object 0 keeps only the fields that differ from what compile would supply: its
    // layer 2 equals its object's, opacity 63 and cameraScale 262144 are defaults, and `next` 1 is
    // what compile gives back for the round trip above to hold. dump() lists the keys sorted
    // because nlohmann::json keeps objects in a sorted map.
    EXPECT_EQ(plain["objects"][0]["keyframes"][1].dump(), R"({"height":16,"imageIndex":2,"time":1100,"width":32})");

    writeBytes(dir.file("odd.scr"), serializeScript(withUnusualFields()));
    ASSERT_EQ(scenetool(dir, "decompile " + dir.file("odd.scr") + " " + dir.file("odd.json")).status, 0);
    const nlohmann::json odd = nlohmann::json::parse(readAsString(dir.file("odd.json")));
    EXPECT_EQ(odd["currentTick"], 4711);
    // Image 1's bytes after its terminating zero come back as nameTail.
    EXPECT_EQ(odd["images"][1]["nameTail"], "00000078");
    // The name holding a non-ASCII byte is given as its bytes in hex under fileBytes rather than
    // as a string.
    EXPECT_EQ(odd["images"][2]["fileBytes"], "444154412f5043582fc45046454c2e504358");
    EXPECT_EQ(odd["objects"][0]["keyframes"][1]["reservedByte"], 0xAB);
    // The stored `next` is kept because it differs from the value compile would derive.
    EXPECT_EQ(odd["objects"][0]["keyframes"][1]["next"], 0xDEADBEEFu);
    EXPECT_EQ(odd["objects"][2]["keyframes"][2]["layer"], 7);
    EXPECT_EQ(odd["objects"][1]["storedState"]["opacity"], 17);
    EXPECT_EQ(odd["unusedObjects"][0]["object"], 500);
    EXPECT_EQ(odd["trailingBytes"], "0001020000");
}

TEST(ScenetoolRoundTrip, CompileThenDecompileGivesBackTheValues) {
    const std::string scene = R"({
  "startTick": 500,
  "endTick": 9000,
  "images": ["DATA/PCX/NOOBJ.PCX", "DATA/PCX/A.PCX", {"file": "DATA/PCX/B.PCX", "storedWidth": 64}],
  "objects": [
    {"layer": 1, "keyframes": [
      {"time": 500, "x": -40, "y": 3, "width": 64, "height": 48, "imageIndex": 2, "opacity": 20, "displacement": 12000},
      {"time": 640, "x": 100, "imageIndex": 1, "reservedInt": 9}
    ]},
    {"layer": 0, "keyframes": [
      {"time": 500, "cameraX": 4096, "cameraScale": 300000, "radialBlurAmount": 30, "bumpLightAmount": 12}
    ]}
  ]
})";
    TempDir dir;
    writeText(dir.file("in.json"), scene);
    ASSERT_EQ(scenetool(dir, "compile " + dir.file("in.json") + " " + dir.file("s.scr")).status, 0);
    ASSERT_EQ(scenetool(dir, "decompile " + dir.file("s.scr") + " " + dir.file("out.json")).status, 0);
    EXPECT_EQ(nlohmann::json::parse(readAsString(dir.file("out.json"))), nlohmann::json::parse(scene));
}

TEST(ScenetoolCompile, FillsDefaultsAndDerivesNext) {
    TempDir dir;
    writeText(dir.file("in.json"), R"({"objects": [
        {"keyframes": [{"time": 1000, "x": 5}, {"time": 1010}, {"time": 1020}]},
        {"keyframes": [{"time": 1000}]}]})");
    // The JSON gives no ticks, images or layers, so all of them come from compile's defaults.
    ASSERT_EQ(scenetool(dir, "compile " + dir.file("in.json") + " " + dir.file("s.scr")).status, 0);
    ScriptData s;
    std::string error;
    ASSERT_TRUE(parseScript(readBytes(dir.file("s.scr")), s, error)) << error;
    EXPECT_EQ(s.startTick, 1000);
    EXPECT_EQ(s.endTick, 14000);
    EXPECT_EQ(s.length, 13001);
    EXPECT_EQ(s.currentTick, 1000);
    EXPECT_EQ(s.markStart, 1000);
    // With no images listed, one slot is filled, holding the name checked next.
    EXPECT_EQ(s.imageCount, 1);
    EXPECT_STREQ(s.images[0].fileName, "DATA/PCX/NOOBJ.PCX");
    ASSERT_EQ(s.objects.size(), 2u);
    ASSERT_EQ(s.objects[0].size(), 3u);
    EXPECT_TRUE(s.trailing.empty());
    const KeyframeRecord& first = s.objects[0][0];
    EXPECT_EQ(first.x, 5);
    EXPECT_EQ(first.opacity, 63);
    EXPECT_EQ(first.cameraScale, 262144);
    // Width defaults to 0, unlike the 32 that the keyframe() helper sets.
    EXPECT_EQ(first.width, 0);
    EXPECT_EQ(first.displacement, 0);
    EXPECT_EQ(first.picture, 0u);
    // `next` is derived: nonzero on each keyframe but the last of its object.
    EXPECT_NE(s.objects[0][0].next, 0u);
    EXPECT_NE(s.objects[0][1].next, 0u);
    EXPECT_EQ(s.objects[0][2].next, 0u);
    EXPECT_EQ(s.objects[0][2].layer, 0);  // the object's place in the list
    EXPECT_EQ(s.objects[1][0].layer, 1);
}

// Each case is a broken scene and text the error output must contain.
TEST(ScenetoolCompile, MistakesNameTheLineAndTheFieldAndWriteNothing) {
    const std::string header = "{\n  \"objects\": [{\"keyframes\": [\n";
    const struct {
        std::string json;
        std::string expected;
    } cases[] = {
        {"{\n  \"startTick\": 1000,\n  \"images\": [,]\n}", ":3: error: not valid JSON"},
        {header + "    {\"time\": 1000, \"opacity\": \"63\"}]}]}", ":3: error: objects[0].keyframes[0].opacity: expected a whole number, found \"63\""},
        {header + "    {\"time\": 1000,\n     \"opactiy\": 3}]}]}", ":4: error: objects[0].keyframes[0].opactiy: unknown field (did you mean \"opacity\"?)"},
        {header + "    {\"x\": 1}]}]}", ":3: error: objects[0].keyframes[0]: the keyframe has no \"time\""},
        {header + "    {\"time\": 2147483648}]}]}", ":3: error: objects[0].keyframes[0].time: 2147483648 is outside -2147483648..2147483647"},
        {header + "    {\"time\": 1.5}]}]}", "objects[0].keyframes[0].time: expected a whole number, found 1.5"},
        {header + "    {\"time\": 1000, \"next\": 0}, {\"time\": 1001}]}]}", "objects[0].keyframes[0].next: \"next\" 0 would end the object here"},
        {"{\n  \"objects\": [\n    {\"keyframes\": []}]}", ":3: error: objects[0].keyframes: the object has no keyframes"},
        {"{\n  \"images\": [\"" + std::string(100, 'A') + "\"]}", ":2: error: images[0]: the file name is 100 bytes long; at most 99 fit"},
        {"{\n  \"objects\": {}}", ":2: error: objects: expected a list [...], found {}"},
        {"{\"unusedImageSlots\": [{\"slot\": 0, \"file\": \"X\"}]}", "unusedImageSlots[0].slot: 0 is outside 1..999"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        writeText(dir.file("bad.json"), c.json);
        const ToolRun run = scenetool(dir, "compile " + dir.file("bad.json") + " " + dir.file("never.scr"));
        EXPECT_EQ(run.status, 1);
        // An expected text starting with ':' must follow the file name directly, as in
        // "bad.json:3: error: not valid JSON"; otherwise the output only has to contain
        // "bad.json:" somewhere.
        EXPECT_NE(run.output.find("bad.json" + (c.expected[0] == ':' ? c.expected : ":")), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        // A failed compile must not create the output file at all.
        EXPECT_FALSE(std::ifstream(dir.file("never.scr")).good());
    }
}

TEST(ScenetoolCompile, TooManyObjectsAreRefused) {
    std::string json = "{\"objects\": [";
    // i runs from 0 to SCRIPT_CAPACITY inclusive, one object more than a script holds; the
    // expected message shows that as 1001 against 1000.
    for (int i = 0; i <= SCRIPT_CAPACITY; ++i) json += std::string(i ? "," : "") + "{\"keyframes\": [{\"time\": 1000}]}";
    TempDir dir;
    writeText(dir.file("big.json"), json + "]}");
    const ToolRun run = scenetool(dir, "compile " + dir.file("big.json") + " " + dir.file("big.scr"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("1001 objects; a script holds at most 1000"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// The start tick stored in a script file; -1 when the file is missing or short.
int32_t storedStartTick(const std::string& path) {
    // The watched script need not exist yet; a missing file reads as -1 without reaching
    // readBytes.
    if (access(path.c_str(), R_OK) != 0) return -1;
    const std::vector<uint8_t> bytes = readBytes(path);
    if (bytes.size() < 4) return -1;
    // The first four bytes read little-endian, lowest byte first.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// Waits up to timeoutMs for the script's start tick to become `tick`.
bool waitForStartTick(const std::string& path, int32_t tick, int timeoutMs) {
    // Polls every 50 ms, so a timeout of 5000 allows 100 checks; only the sleeps are counted, so
    // the real wait can run a little longer.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (storedStartTick(path) == tick) return true;
        usleep(50000);
    }
    return false;
}

std::string sceneWithStartTick(int32_t tick) {
    // The start tick and the only keyframe's time are the same value, so each version is a valid
    // scene that differs only in its stored start tick.
    return "{\"startTick\": " + std::to_string(tick) + ", \"objects\": [{\"keyframes\": [{\"time\": " +
           std::to_string(tick) + "}]}]}\n";
}

// compile --watch compiles at once and again after every change, keeps the last good script
// when the JSON breaks, and ends with exit status 0 on SIGTERM.
TEST(ScenetoolCompile, WatchRecompilesOnEveryChangeUntilTerminated) {
    TempDir dir;
    const std::string json = dir.file("scene.json"), script = dir.file("Script.scr");
    writeText(json, sceneWithStartTick(1000));
    // The child becomes the tool in watch mode; the parent watches the script file it writes and
    // finally stops it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        blockQuitSignals();  // as a launcher may leave them: the watch unblocks what stops it
        // Both of the tool's output streams go to watch.log; status 99 marks a failed redirect.
        if (!freopen(dir.file("watch.log").c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(99);
        execl(SCENETOOL_PATH, SCENETOOL_PATH, "compile", "--watch", json.c_str(), script.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves the forked test process without running its
        // exit handlers.
        _exit(98);
    }
    EXPECT_TRUE(waitForStartTick(script, 1000, 5000)) << "not compiled at once";
    writeText(json, sceneWithStartTick(2000));  // rewritten in place, as many editors do
    EXPECT_TRUE(waitForStartTick(script, 2000, 3000)) << "the change was not compiled";
    writeText(json, "{\"startTick\": ");
    // Keeping the old script gives no event to wait for, so the tool is given 1.5 seconds in which
    // a wrong replacement would show.
    usleep(1500000);
    EXPECT_EQ(storedStartTick(script), 2000) << "a broken scene replaced the last good script";
    writeText(json, sceneWithStartTick(3000));
    EXPECT_TRUE(waitForStartTick(script, 3000, 3000)) << "no recompile after the mistake was fixed";

    // SIGTERM must end the tool with status 0 within 3000 ms.
    kill(child, SIGTERM);
    EXPECT_EQ(exitStatusWithin(child, 3000), 0);
    const std::string log = readAsString(dir.file("watch.log"));
    EXPECT_NE(log.find("scene.json:1:"), std::string::npos) << "the mistake names its line: " << log;
}

}  // namespace
