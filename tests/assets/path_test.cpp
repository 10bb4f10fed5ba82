#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
        // Several other spellings: the first in byte order, uppercase before lowercase.
        PathCase{"FirstSpellingInByteOrder", {"pic.pcx", "Pic.pcx", "PIC.PCX"}, "piC.pcx", "PIC.PCX"},
        PathCase{"FirstDirectorySpellingInByteOrder", {"data/x", "Data/x", "dATA/x"}, "DaTa/x", "Data/x"},
        // A name that is a directory on one spelling and a file on another: the file is taken
        // only as the last component, the directory only before it.
        PathCase{"FileAndDirectorySpellings", {"A", "a/b"}, "A/B", "a/b"},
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

// Symlinks "l" and "L" to "." give two spellings of every component; each directory must be
// taken once per level, or a missing file costs 2^components directory walks.
TEST(ResolveCasePath, CaseVariantsOfOneDirectoryAreWalkedOnce) {
    TempDir dir;
    writeBytes(dir.file("Demo/x.txt"), {1});
    const std::string demo = dir.file("Demo");
    ASSERT_EQ(symlink(".", (demo + "/l").c_str()), 0);
    ASSERT_EQ(symlink(".", (demo + "/L").c_str()), 0);
    std::string deep;
    // Fewer than the 40 symlinks the kernel follows in one path.
    for (int i = 0; i < 36; ++i) deep += i % 3 ? "l/" : "L/";
    PathCache cache;
    EXPECT_EQ(resolveCasePath(cache, demo.c_str(), (deep + "missing").c_str()), "");
    EXPECT_EQ(cache.listings.size(), 1u);  // the demo directory, listed once for every level
    EXPECT_EQ(resolveCasePath(cache, demo.c_str(), (deep + "X.TXT").c_str()), demo + "/" + deep + "x.txt");
    // A name of the longest kind a script holds: 49 components of two letters.
    std::string longName;
    for (int i = 0; i < 49; ++i) longName += "L/";
    EXPECT_EQ(resolveCasePath(demo.c_str(), (longName + "nothing").c_str()), "");
}

TEST(ResolveCasePath, EachDirectoryIsListedOncePerCache) {
    TempDir dir;
    writeBytes(dir.file("DATA/PCX/A.PCX"), {1});
    writeBytes(dir.file("DATA/PCX/B.PCX"), {1});
    writeBytes(dir.file("data/music/m.mp3"), {1});
    PathCache cache;
    EXPECT_EQ(resolveCasePath(cache, dir.path.c_str(), "data/pcx/a.pcx"), dir.file("DATA/PCX/A.PCX"));
    const size_t listed = cache.listings.size();
    EXPECT_EQ(resolveCasePath(cache, dir.path.c_str(), "data/pcx/b.pcx"), dir.file("DATA/PCX/B.PCX"));
    EXPECT_EQ(cache.listings.size(), listed);
    // demo, data/ and DATA/ (data/ holds no pcx), DATA/PCX/
    EXPECT_EQ(listed, 4u);
}

TEST(StaysBelow, JudgesTheSpellingAlone) {
    const struct {
        const char* name;
        bool stays;
    } cases[] = {
        {"DATA/PCX/A.PCX", true}, {"./a", true},        {"a/../b", true},      {"a/b/../../c", true},
        {"../a", false},          {"a/../../b", false}, {"/etc/passwd", false}, {"./../a", false},
        {"a/./../..", false},     {"..", false},        {"a//..//b", true},     {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(staysBelow(c.name), c.stays) << c.name;
}

TEST(InsideDirectory, FollowsSymlinksAndDots) {
    TempDir dir;
    writeBytes(dir.file("Demo/DATA/in.pcx"), {1});
    writeBytes(dir.file("outside.pcx"), {1});
    const std::string demo = dir.file("Demo");
    ASSERT_EQ(symlink(dir.file("outside.pcx").c_str(), dir.file("Demo/DATA/link.pcx").c_str()), 0);
    ASSERT_EQ(symlink("in.pcx", dir.file("Demo/DATA/near.pcx").c_str()), 0);
    ASSERT_EQ(symlink("..", dir.file("Demo/up").c_str()), 0);
    std::string canonical;
    EXPECT_TRUE(insideDirectory(demo.c_str(), demo + "/DATA/in.pcx", &canonical));
    EXPECT_EQ(canonical.substr(canonical.size() - 12), "/DATA/in.pcx");
    EXPECT_TRUE(insideDirectory(demo.c_str(), demo + "/DATA/near.pcx", &canonical));
    EXPECT_EQ(canonical.substr(canonical.size() - 12), "/DATA/in.pcx");
    EXPECT_FALSE(insideDirectory(demo.c_str(), demo + "/DATA/link.pcx", &canonical));
    EXPECT_FALSE(insideDirectory(demo.c_str(), demo + "/up/outside.pcx", &canonical));
    EXPECT_FALSE(insideDirectory(demo.c_str(), demo + "/../outside.pcx", &canonical));
    EXPECT_FALSE(insideDirectory(demo.c_str(), demo, &canonical));  // the directory itself is not inside
    // A directory whose name starts like the demo's is not inside it.
    writeBytes(dir.file("Demo2/x"), {1});
    EXPECT_FALSE(insideDirectory(demo.c_str(), dir.file("Demo2/x"), &canonical));
    ScopedWorkingDirectory cwd(demo);
    EXPECT_TRUE(insideDirectory(nullptr, "DATA/in.pcx", &canonical));
    EXPECT_TRUE(insideDirectory("", "DATA/in.pcx", &canonical));
    EXPECT_FALSE(insideDirectory(nullptr, "DATA/link.pcx", &canonical));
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

TEST(OpenInputFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    writeBytes(dir.file("sub/x"), {1});
    for (const char* path : {"fifo", "sub", "/dev/null"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(openInputFile(dir.path.c_str(), path, "rb"), nullptr);
    }
}

}  // namespace
