/*
 * Tests MemoryFile, which loads a whole file into memory and reads it forward. openMemoryFile
 * joins an optional directory and a path, matching names whatever their letter case, while
 * openMemoryFileAt takes an exact path and openMemoryFileFromBytes wraps a buffer. readMemoryFile
 * copies bytes and returns the new position; past the end it fills zeros and sets overrun. A
 * failed open returns null with a short reason and prints nothing. Each test hands its file, null
 * included, to closeMemoryFile.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/memfile.h"
#include "tests/support/test_support.h"

namespace {

std::vector<uint8_t> countingBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    // Bytes 1, 2, 3 and so on, so no real byte is zero and zero filling stands out; past 255 the
    // values wrap.
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i + 1);
    return bytes;
}

TEST(MemoryFile, OpensWholeFileAndReadsForward) {
    TempDir dir;
    writeBytes(dir.file("f.bin"), countingBytes(10));
    const char* reason = nullptr;
    // A null directory lets an absolute path be used as given.
    MemoryFile* file = openMemoryFile(nullptr, dir.file("f.bin").c_str(), &reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_EQ(file->position, 0);
    EXPECT_EQ(file->size, 10);

    uint8_t first[4], second[4];
    // The result is the position after the read: 4, then 8, and a zero-length read leaves it at 8.
    EXPECT_EQ(readMemoryFile(file, first, 4), 4);
    EXPECT_EQ(readMemoryFile(file, second, 4), 8);
    EXPECT_EQ(readMemoryFile(file, second, 0), 8);
    EXPECT_EQ((std::vector<uint8_t>(first, first + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<uint8_t>(second, second + 4)), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_FALSE(file->overrun);
    closeMemoryFile(file);
}

TEST(MemoryFile, ReadPastTheEndFillsZerosAndMarksOverrun) {
    const std::vector<uint8_t> bytes = countingBytes(6);
    MemoryFile* file = openMemoryFileFromBytes(bytes.data(), 6);
    ASSERT_NE(file, nullptr);
    uint8_t head[4];
    readMemoryFile(file, head, 4);
    uint8_t tail[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // From position 4, only 5 and 6 exist, so three zeros follow and the position stops at the
    // size, 6, not 9.
    EXPECT_EQ(readMemoryFile(file, tail, 5), 6);
    EXPECT_EQ((std::vector<uint8_t>(tail, tail + 5)), (std::vector<uint8_t>{5, 6, 0, 0, 0}));
    EXPECT_TRUE(file->overrun);
    // A negative length leaves the position at 6.
    EXPECT_EQ(readMemoryFile(file, tail, -3), 6);
    closeMemoryFile(file);
}

TEST(MemoryFile, EmptyFileOpensWithSizeZero) {
    TempDir dir;
    writeBytes(dir.file("empty"), {});
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFile(dir.path.c_str(), "empty", &reason);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 0);
    // Preset to a nonzero value so the zero fill is visible.
    uint8_t b = 0x55;
    EXPECT_EQ(readMemoryFile(file, &b, 1), 0);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(file->overrun);
    closeMemoryFile(file);
}

TEST(MemoryFile, UnreadableFilesYieldNoFileAndAReasonWithoutPrinting) {
    TempDir dir;
    // The directory is written as "Sub" while the cases say "sub", so the lookup must ignore case,
    // and "FIFO" likewise finds "fifo".
    writeBytes(dir.file("Sub/inside.bin"), {1});
    const struct {
        const char* name;
        const char* dir;
        std::string path;
        const char* reason;
    } cases[] = {
        {"MissingBelowTheDirectory", dir.path.c_str(), "missing.bin", "not found"},
        {"MissingAbsolute", nullptr, dir.file("missing.bin"), "not found"},
        {"MissingDirectory", dir.path.c_str(), "nowhere/missing.bin", "not found"},
        {"EmptyPath", dir.path.c_str(), "", "not found"},
        {"ADirectory", dir.path.c_str(), "sub", "not a regular file"},
        // Without O_NONBLOCK the FIFOs would hold the open until a writer comes.
        {"AFifo", dir.path.c_str(), "fifo", "not a regular file"},
        {"AFifoWhateverTheCase", dir.path.c_str(), "FIFO", "not a regular file"},
        {"ASymlinkToAFifo", dir.path.c_str(), "sub/link", "not a regular file"},
        {"ADevice", nullptr, "/dev/zero", "not a regular file"},
        {"ADanglingSymlink", dir.path.c_str(), "dangling", "not found"},
    };
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The link inside Sub points up to the FIFO.
    ASSERT_EQ(symlink("../fifo", dir.file("Sub/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StdoutCapture out;
        const char* reason = nullptr;
        MemoryFile* file = openMemoryFile(c.dir, c.path.c_str(), &reason);
        EXPECT_EQ(file, nullptr);
        // Closing the null result is part of every failing case.
        closeMemoryFile(file);
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
        // The failure is reported only through the reason; standard output stays empty.
        EXPECT_EQ(out.finish(), "");
    }
}

TEST(MemoryFile, OpensBelowTheDemoDirectoryWhateverTheLetterCase) {
    TempDir dir;
    writeBytes(dir.file("DATA/PCX/PIC.PCX"), countingBytes(3));
    const char* reason = nullptr;
    // The lowercase path finds DATA/PCX/PIC.PCX.
    MemoryFile* file = openMemoryFile(dir.path.c_str(), "data/pcx/pic.pcx", &reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_EQ(std::vector<uint8_t>(file->data, file->data + file->size), countingBytes(3));
    closeMemoryFile(file);
}

TEST(MemoryFile, ExactPathsAreNotResolved) {
    TempDir dir;
    writeBytes(dir.file("DATA/F.BIN"), countingBytes(2));
    const char* reason = nullptr;
    // With an exact path, wrong letter case is "not found".
    EXPECT_EQ(openMemoryFileAt(dir.file("data/f.bin").c_str(), &reason), nullptr);
    EXPECT_STREQ(reason, "not found");
    MemoryFile* file = openMemoryFileAt(dir.file("DATA/F.BIN").c_str(), &reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_EQ(file->size, 2);
    closeMemoryFile(file);
}

TEST(MemoryFile, FileSizeKeepsThePosition) {
    TempDir dir;
    writeBytes(dir.file("f.bin"), countingBytes(100));
    FILE* f = fopen(dir.file("f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 37, SEEK_SET);
    // The size is 100 while the position stays at 37.
    EXPECT_EQ(fileSize(f), 100);
    EXPECT_EQ(ftell(f), 37);
    fclose(f);
}

}  // namespace
