// The scene tool on inputs and outputs a hostile or unlucky user gives it: every failure is one
// line and exit status 1, and a file that cannot be written whole is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"
#include "tools/json_lines.h"
#include "tools/script_data.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output;  // standard output and error together
};

// Runs scenetool in `dir` through the shell; `prefix` goes before the program (e.g. a ulimit).
ToolRun scenetool(const TempDir& dir, const std::string& arguments, const std::string& prefix = "") {
    const std::string log = dir.file("scenetool.log");
    const int status =
        runCommand("cd '" + dir.path + "' && " + prefix + std::string(SCENETOOL_PATH) + " " + arguments + " > '" + log + "' 2>&1");
    return {status, readAsString(log)};
}

// A small scene of `objects` objects with one keyframe each.
ScriptData smallScene(int32_t objects) {
    ScriptData s;
    s.startTick = 1000;
    s.endTick = 14000;
    s.imageCount = 1;
    strcpy(s.images[0].fileName, "DATA/PCX/NOOBJ.PCX");
    s.objectCount = objects;
    for (int32_t i = 0; i < objects; ++i) {
        KeyframeRecord k{};
        k.time = 1000;
        k.layer = i;
        k.opacity = 63;
        k.cameraScale = 262144;
        k.width = 10 + i;
        s.objects.push_back({k});
    }
    return s;
}

const std::string GOOD_JSON = R"({"objects": [{"keyframes": [{"time": 1000, "width": 5}]}]})";

// The names in `dir` that begin with a dot: temporary files left behind.
std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
    return names;
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// ---- Writing: whole or not at all ------------------------------------------------------

// The shell ignores SIGXFSZ for the program, so a write past the file size limit fails with
// EFBIG, as a full disk fails with ENOSPC. dash counts the limit in 512-byte blocks, bash in 1024.
const std::string SMALL_DISK = "trap '' XFSZ; ulimit -f 8; ";

struct WriteCase {
    const char* name;
    std::function<void(const TempDir&)> setUp;
    std::string arguments;
    std::string prefix;
    std::string target;    // relative to the test directory; must keep its old bytes when it exists
    std::string expected;  // in the one line
};

std::vector<WriteCase> writeCases() {
    const auto oldFile = [](const char* name) {
        return [name](const TempDir& dir) { writeText(dir.file(name), "the old content\n"); };
    };
    const auto nothing = [](const TempDir&) {};
    return {
        {"CompileOntoAFullDisk", oldFile("Script.scr"), "compile scene.json Script.scr", SMALL_DISK, "Script.scr",
         "Script.scr: error: cannot write the file (left as it was): File too large"},
        {"DecompileOntoAFullDisk", oldFile("scene2.json"), "decompile big.scr scene2.json", SMALL_DISK, "scene2.json",
         "scene2.json: error: cannot write the file (left as it was): File too large"},
        {"CompileToDevFull", nothing, "compile scene.json /dev/full", "", "",
         "/dev/full: error: cannot write the file (left as it was): not a regular file"},
        {"DecompileToDevFull", nothing, "decompile big.scr /dev/full", "", "",
         "/dev/full: error: cannot write the file (left as it was): not a regular file"},
        {"CompileOntoADirectory", [](const TempDir& dir) { writeText(dir.file("out.scr/keep"), "x"); },
         "compile scene.json out.scr", "", "out.scr/keep", "out.scr: error: cannot write the file (left as it was): not a regular file"},
        {"CompileIntoAMissingDirectory", nothing, "compile scene.json nowhere/Script.scr", "", "",
         "nowhere/Script.scr: error: cannot write the file (left as it was): cannot create a temporary file in nowhere"},
    };
}

TEST(ScenetoolWrite, AFailedWriteLeavesTheOldFileAndSaysWhyOnOneLine) {
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir.file("scene.json"), GOOD_JSON);
        writeBytes(dir.file("big.scr"), serializeScript(smallScene(200)));
        c.setUp(dir);
        const std::vector<uint8_t> before = c.target.empty() ? std::vector<uint8_t>() : readBytes(dir.file(c.target));
        const ToolRun run = scenetool(dir, c.arguments, c.prefix);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(oneLine(run.output)) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        if (!c.target.empty()) {
            EXPECT_EQ(readBytes(dir.file(c.target)), before);
        }
        EXPECT_EQ(hiddenFiles(dir.path), std::vector<std::string>{});
    }
}

TEST(ScenetoolWrite, ASuccessfulWriteReplacesTheFileAndKeepsItsModeAndLinks) {
    TempDir dir;
    writeText(dir.file("scene.json"), GOOD_JSON);
    writeText(dir.file("real.scr"), "old");
    ASSERT_EQ(chmod(dir.file("real.scr").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.scr", dir.file("link.scr").c_str()), 0);
    const ToolRun run = scenetool(dir, "compile scene.json link.scr");
    ASSERT_EQ(run.status, 0) << run.output;
    ScriptData script;
    std::string error;
    ASSERT_TRUE(parseScript(readBytes(dir.file("real.scr")), script, error)) << error;
    EXPECT_EQ(script.objects.at(0).at(0).width, 5);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.scr")));
    struct stat st;
    ASSERT_EQ(stat(dir.file("real.scr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(hiddenFiles(dir.path), std::vector<std::string>{});
    // A new file in the same directory.
    EXPECT_EQ(scenetool(dir, "decompile real.scr new.json").status, 0);
    EXPECT_NE(readAsString(dir.file("new.json")).find("\"width\": 5"), std::string::npos);
}

// ---- Reading: no crash, no hang ---------------------------------------------------------

std::string nested(size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// {"a":{"a": ... 1}}, `depth` objects deep.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(size_t(depth), '}');
}

struct ReadCase {
    const char* name;
    std::function<void(const TempDir&)> setUp;
    std::string arguments;
    std::string expected;  // in the one line
};

std::vector<ReadCase> readCases() {
    const auto json = [](std::string text) {
        return [text](const TempDir& dir) { writeText(dir.file("x.json"), text); };
    };
    const auto directory = [](const TempDir& dir) { writeText(dir.file("dir.scr/x"), "x"); };
    const auto fifo = [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("fifo.scr").c_str(), 0600), 0); };
    return {
        {"HugeStartTick", json(R"({"startTick": 1e400})"), "compile x.json out.scr",
         "x.json:1: error: startTick: the number 1e400 is out of range"},
        {"HugeNegativeField", json("{\"objects\": [\n {\"keyframes\": [\n  {\"time\": 1000, \"x\": -2e308}]}]}"),
         "compile x.json out.scr", "x.json:3: error: objects[0].keyframes[0].x: the number -2e308 is out of range"},
        {"HugeNumberInAList", json("{\"images\": [\"A.PCX\",\n 1e999]}"), "check x.json",
         "x.json:2: error: images[1]: the number 1e999 is out of range"},
        {"HugeNumberAtTheTop", json("1e400"), "check x.json", "x.json:1: error: the number 1e400 is out of range"},
        {"HundredThousandBrackets", json(std::string(100000, '[')), "compile x.json out.scr",
         "x.json:1: error: lists and objects nested more than 256 deep"},
        {"FiftyThousandNestedLists", json("{\"comment\":\n" + nested(50000) + "}"), "check x.json",
         "x.json:2: error: lists and objects nested more than 256 deep"},
        {"NestedObjects", json(nestedObjects(300)), "check x.json", "x.json:1: error: lists and objects nested more than 256 deep"},
        {"BracketsInStringsDoNotCount", json("{\"comment\": \"" + std::string(1000, '[') + "\", \"objects\": 5}"),
         "check x.json", "x.json:1: error: objects: expected a list [...], found 5"},
        // 256 levels are allowed: the field is then reported as any wrong value.
        {"DeepestAllowed", json("{\"comment\": " + nested(255, "1") + "}"), "check x.json",
         "x.json:1: error: comment: expected text in quotes"},
        {"CheckADirectory", directory, "check dir.scr", "dir.scr: cannot read the file: not a regular file"},
        {"CheckAJsonDirectory", [](const TempDir& dir) { writeText(dir.file("d.json/x"), "x"); }, "check d.json",
         "d.json: error: cannot read the file: not a regular file"},
        {"DecompileADirectory", directory, "decompile dir.scr x.json", "dir.scr: error: cannot read the file: not a regular file"},
        {"CompileADirectory", [](const TempDir& dir) { writeText(dir.file("d.json/x"), "x"); }, "compile d.json out.scr",
         "d.json: error: cannot read the file: not a regular file"},
        {"CheckAFifo", fifo, "check fifo.scr", "fifo.scr: cannot read the file: not a regular file"},
        {"DecompileAFifo", fifo, "decompile fifo.scr x.json", "fifo.scr: error: cannot read the file: not a regular file"},
        {"CheckMissing", [](const TempDir&) {}, "check gone.scr", "gone.scr: cannot read the file: not found"},
    };
}

TEST(ScenetoolRead, EveryUnreadableInputIsOneLineAndExitOne) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.setUp(dir);
        const ToolRun run = scenetool(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << run.output.substr(0, 500);
        EXPECT_TRUE(oneLine(run.output)) << run.output.substr(0, 500);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output.substr(0, 500);
        EXPECT_FALSE(fs::exists(dir.file("out.scr")));
    }
}

// The line scanner on its own takes any depth without recursion, and records lines only down to
// the depth scene messages name, so its memory stays linear in the text.
TEST(JsonLines, ScansAnyDepthAndRecordsTheShallowLevels) {
    const std::string text = "{\"a\":\n" + nested(200000, "1") + "}";
    const JsonLines lines = findJsonLines(text);
    EXPECT_EQ(lines.size(), size_t(JSON_LINES_DEPTH) + 1);
    EXPECT_EQ(lineOf(lines, "a"), 2);
    EXPECT_EQ(lineOf(lines, "a[0][0][0]"), 2);
    std::string deep = "a";
    for (int i = 0; i < 100; ++i) deep += "[0]";
    EXPECT_EQ(lineOf(lines, deep), 2);
    // A key longer than the recorded length is found itself, its values through it.
    const std::string longKey(JSON_LINES_KEY_LENGTH + 1, 'k');
    const JsonLines withLongKey = findJsonLines("{\n\"" + longKey + "\":\n [1,\n 2]}");
    EXPECT_EQ(lineOf(withLongKey, longKey), 3);  // where its value starts
    EXPECT_EQ(withLongKey.count(longKey + "[1]"), 0u);
}

}  // namespace
