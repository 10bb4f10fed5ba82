#include <gtest/gtest.h>

#include <sys/stat.h>

#include "assets/path.h"
#include "tests/support/test_support.h"

namespace {

struct PathCase {
    const char* name;
    std::vector<std::string> filesOnDisk;  // relative to the test directory
    std::string asked;
    std::string expected;  // "" when it must not resolve
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ResolveCasePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResolveCasePath, FindsTheFileWhateverTheLetterCase) {
    const PathCase& c = GetParam();
    TempDir dir;
    for (const std::string& f : c.filesOnDisk) writeBytes(dir.file(f), {1});
    ScopedWorkingDirectory cwd(dir.path);
    // No directory, or an empty one, is the working directory.
    EXPECT_EQ(resolveCasePath(nullptr, c.asked.c_str()), c.expected);
    EXPECT_EQ(resolveCasePath("", c.asked.c_str()), c.expected);
}

TEST_P(ResolveCasePath, FindsTheFileBelowADemoDirectory) {
    const PathCase& c = GetParam();
    TempDir dir;
    for (const std::string& f : c.filesOnDisk) writeBytes(dir.file("Demo/" + f), {1});
    const std::string demo = dir.file("Demo");
    const std::string expected = c.expected.empty() ? "" : demo + "/" + c.expected;
    EXPECT_EQ(resolveCasePath(demo.c_str(), c.asked.c_str()), expected);
    EXPECT_EQ(resolveCasePath((demo + "/").c_str(), c.asked.c_str()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveCasePath,
    ::testing::Values(
        PathCase{"Exact", {"DATA/PCX/PIC.PCX"}, "DATA/PCX/PIC.PCX", "DATA/PCX/PIC.PCX"},
        PathCase{"LowerCaseAsked", {"DATA/PCX/PIC.PCX"}, "data/pcx/pic.pcx", "DATA/PCX/PIC.PCX"},
        // data/ holds the music, DATA/ the pictures: the resolver must leave data/ for DATA/.
        PathCase{"BacktracksFromWrongDirectory",
                 {"data/music/quimbole.mp3", "DATA/PCX/PIC.PCX"},
                 "data/pcx/pic.pcx",
                 "DATA/PCX/PIC.PCX"},
        PathCase{"MixedCaseComponents", {"Data/Scripts/script.SCR"}, "DATA/SCRIPTS/Script.scr", "Data/Scripts/script.SCR"},
        PathCase{"ExactSpellingWins", {"pic.pcx", "PIC.PCX"}, "pic.pcx", "pic.pcx"},
        PathCase{"Missing", {"DATA/PCX/OTHER.PCX"}, "data/pcx/pic.pcx", ""},
        PathCase{"DotComponents", {"DATA/PCX/PIC.PCX"}, "./data/../DATA/pcx/pic.pcx", "./DATA/../DATA/PCX/PIC.PCX"},
        PathCase{"Empty", {}, "", ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(ResolveCasePath, TheDemoDirectoryIsTakenAsSpelled) {
    TempDir dir;
    writeBytes(dir.file("Demo/DATA/PCX/X.PCX"), {1});
    EXPECT_EQ(resolveCasePath(dir.file("Demo").c_str(), "data/pcx/x.pcx"), dir.file("Demo/DATA/PCX/X.PCX"));
    EXPECT_EQ(resolveCasePath(dir.file("demo").c_str(), "data/pcx/x.pcx"), "");
    EXPECT_EQ(resolveCasePath(dir.file("DEMO").c_str(), "DATA/PCX/X.PCX"), "");
    // A relative demo directory is relative to the working directory.
    ScopedWorkingDirectory cwd(dir.path);
    EXPECT_EQ(resolveCasePath("Demo", "data/pcx/x.pcx"), "Demo/DATA/PCX/X.PCX");
    EXPECT_EQ(resolveCasePath("demo", "data/pcx/x.pcx"), "");
}

TEST(ResolveCasePath, AbsolutePathsIgnoreTheDemoDirectory) {
    TempDir dir;
    writeBytes(dir.file("Sub/File.TXT"), {1});
    writeBytes(dir.file("Demo/sub/file.txt"), {1});
    const std::string asked = dir.path + "/sub/file.txt";
    for (const char* demo : {static_cast<const char*>(nullptr), "", "/nonexistent", "Demo"}) {
        SCOPED_TRACE(demo ? demo : "null");
        EXPECT_EQ(resolveCasePath(demo, asked.c_str()), dir.path + "/Sub/File.TXT");
    }
    EXPECT_EQ(resolveCasePath(dir.file("Demo").c_str(), "/sub/file.txt"), "");
}

TEST(OpenInputFile, OpensTheResolvedFile) {
    TempDir dir;
    writeBytes(dir.file("DATA/A.BIN"), {42});
    ScopedWorkingDirectory cwd(dir.path);
    FILE* f = openInputFile(nullptr, "data/a.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 42);
    fclose(f);
    EXPECT_EQ(openInputFile(nullptr, "data/b.bin", "rb"), nullptr);
}

TEST(OpenInputFile, OpensTheFileBelowTheDemoDirectory) {
    TempDir dir;
    writeBytes(dir.file("Demo/DATA/A.BIN"), {42});
    writeBytes(dir.file("DATA/A.BIN"), {7});  // in the working directory: must not be taken
    ScopedWorkingDirectory cwd(dir.path);
    FILE* f = openInputFile(dir.file("Demo").c_str(), "data/a.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 42);
    fclose(f);
    EXPECT_EQ(openInputFile(dir.file("Demo").c_str(), "data/b.bin", "rb"), nullptr);
}

}  // namespace
