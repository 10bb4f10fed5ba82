// The watch behind --watch: what it reports, and when, for files changed before, while and after
// they were read.
#include "app/file_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace {

constexpr uint32_t SCENE = 1, MUSIC = 2;
constexpr int64_t SECOND_NS = 1000000000;

// Sets a file's modification time to `ns` on the file clock.
void setModified(const std::string& path, int64_t ns) {
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / SECOND_NS), long(ns % SECOND_NS)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Looks `looks` times, a look interval apart, and returns the bits of every look.
std::vector<uint32_t> lookRepeatedly(FileWatch& watch, int looks, int64_t* clockMs) {
    std::vector<uint32_t> seen;
    for (int i = 0; i < looks; ++i) {
        seen.push_back(lookForChanges(&watch, *clockMs));
        *clockMs += 250;
    }
    return seen;
}

struct WatchFixture {
    TempDir dir;
    FileWatch watch;
    int64_t clockMs = 1000;
    const int64_t hourAgo = fileClockNowNs() - 3600 * SECOND_NS;
    // Two files written an hour ago.
    WatchFixture() {
        watch.demoDir = dir.path;
        writeText(dir.file("scene.scr"), "scene");
        writeText(dir.file("music.mp3"), "music");
        setModified(dir.file("scene.scr"), hourAgo);
        setModified(dir.file("music.mp3"), hourAgo);
    }
    void watchBoth(int64_t readFromNs) {
        watchFiles(&watch, {WatchName{"scene.scr", SCENE}, WatchName{"music.mp3", MUSIC}}, readFromNs);
    }
};

TEST(FileWatch, ReportsAChangeOnceItHasSettled) {
    WatchFixture f;
    f.watchBoth(fileClockNowNs());
    EXPECT_EQ(lookRepeatedly(f.watch, 3, &f.clockMs), (std::vector<uint32_t>{0, 0, 0})) << "nothing changed";
    writeText(f.dir.file("music.mp3"), "new music");
    // Seen changing, then reported once when it stayed the same for a look.
    EXPECT_EQ(lookRepeatedly(f.watch, 3, &f.clockMs), (std::vector<uint32_t>{0, MUSIC, 0}));
    // Looks closer together than the interval do nothing.
    writeText(f.dir.file("scene.scr"), "new scene");
    EXPECT_EQ(lookForChanges(&f.watch, f.clockMs), 0u);
    EXPECT_EQ(lookForChanges(&f.watch, f.clockMs + 100), 0u);
    EXPECT_EQ(lookForChanges(&f.watch, f.clockMs + 250), SCENE);
}

// A file written after reading began was maybe read half old, half new: it is reported without
// any further change. One written long before, or dated in the future, is not.
TEST(FileWatch, AFileWrittenWhileItWasReadIsReported) {
    struct Case {
        const char* what;
        int64_t modifiedFromReadStartNs;
        uint32_t reported;
    } cases[] = {
        {"written while it was read", SECOND_NS / 10, SCENE},
        {"written an hour before", -3600 * SECOND_NS, 0},
        {"dated an hour after now", 3600 * SECOND_NS, 0},
    };
    for (const Case& c : cases) {
        WatchFixture f;
        const int64_t readFromNs = fileClockNowNs() - SECOND_NS;
        setModified(f.dir.file("scene.scr"), readFromNs + c.modifiedFromReadStartNs);
        f.watchBoth(readFromNs);
        std::vector<uint32_t> looks = lookRepeatedly(f.watch, 3, &f.clockMs);
        EXPECT_EQ(looks, (std::vector<uint32_t>{c.reported, 0, 0})) << c.what;
    }
}

// Watching again after a reload keeps a change that was in progress: the files are not taken
// afresh as they are now.
TEST(FileWatch, WatchingAgainKeepsAChangeInProgress) {
    WatchFixture f;
    f.watchBoth(fileClockNowNs());
    writeText(f.dir.file("music.mp3"), "new music, copied with its old time");
    setModified(f.dir.file("music.mp3"), f.hourAgo);
    EXPECT_EQ(lookRepeatedly(f.watch, 1, &f.clockMs), std::vector<uint32_t>{0}) << "seen changing";
    f.watchBoth(fileClockNowNs());  // the scene was reloaded meanwhile
    EXPECT_EQ(lookRepeatedly(f.watch, 2, &f.clockMs), (std::vector<uint32_t>{MUSIC, 0}));

    // A file new to the watch is taken as it is now (found in any case); one that stops being
    // watched is not reported.
    writeText(f.dir.file("picture.pcx"), "picture");
    setModified(f.dir.file("picture.pcx"), f.hourAgo);
    watchFiles(&f.watch, {WatchName{"PICTURE.PCX", SCENE}}, fileClockNowNs());
    EXPECT_EQ(lookRepeatedly(f.watch, 2, &f.clockMs), (std::vector<uint32_t>{0, 0})) << "found in any case";
    writeText(f.dir.file("music.mp3"), "unwatched");
    EXPECT_EQ(lookRepeatedly(f.watch, 2, &f.clockMs), (std::vector<uint32_t>{0, 0}));
}

}  // namespace
