// Noticing that a demo's files changed on disk, for --watch. The files are looked at a few times
// a second (their size, modification time and inode, which an atomic replacement changes); a
// change counts once the file has stayed the same for one more look, so that a file still being
// written is not read half-way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WatchedFile {
    std::string name;     // as the demo spells it, relative to its directory
    bool soundtrack;      // the music rather than the scene
    std::string signature;  // what the last look saw ("" for a missing file)
    bool changing;        // it changed at the last look: wait for it to settle
};

struct FileWatch {
    std::string demoDir;
    std::vector<WatchedFile> files;
    int64_t lastLookMs = -1;
};

// What changed, as bits.
constexpr uint32_t WATCH_SCENE_CHANGED = 1;
constexpr uint32_t WATCH_SOUNDTRACK_CHANGED = 2;

// Starts watching `sceneFiles` and `soundtrack` below `demoDir` as they are now.
void watchDemoFiles(FileWatch* watch, const std::string& demoDir, const std::vector<std::string>& sceneFiles,
                    const std::string& soundtrack);

// Looks at the files when at least 250 ms passed since the last look (`nowMs` monotonic); returns
// the WATCH_* bits of the files whose change has settled.
uint32_t lookForChanges(FileWatch* watch, int64_t nowMs);
