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
    EXPECT_EQ(resolveCasePath(c.asked.c_str()), c.expected);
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

TEST(ResolveCasePath, AbsolutePaths) {
    TempDir dir;
    writeBytes(dir.file("Sub/File.TXT"), {1});
    EXPECT_EQ(resolveCasePath((dir.path + "/sub/file.txt").c_str()), dir.path + "/Sub/File.TXT");
}

TEST(OpenInputFile, OpensTheResolvedFile) {
    TempDir dir;
    writeBytes(dir.file("DATA/A.BIN"), {42});
    ScopedWorkingDirectory cwd(dir.path);
    FILE* f = openInputFile("data/a.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 42);
    fclose(f);
    EXPECT_EQ(openInputFile("data/b.bin", "rb"), nullptr);
}

}  // namespace
