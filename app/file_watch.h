// Noticing that files changed on disk, for the players' --watch and scenetool's compile --watch.
// The files are looked at a few times a second (their size, modification time and inode, which
// an atomic replacement changes); a change counts once the file has stayed the same for one more
// look, so that a file still being written is not read half-way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WatchedFile {
    std::string name;       // as given to watchFiles
    uint32_t changeBit;     // what lookForChanges reports once this file's change has settled
    std::string signature;  // what the last look saw ("" for a missing file)
    bool changing;          // it changed at the last look: wait for it to settle
};

struct FileWatch {
    std::string demoDir;       // names are below it, in any case as the demo resolves them...
    bool exactNames = false;   // ...or, when set, paths used exactly as spelled
    std::vector<WatchedFile> files;
    int64_t lastLookMs = -1;
};

struct WatchName {
    std::string name;
    uint32_t changeBit;
};

// What changed, as bits, for the players.
constexpr uint32_t WATCH_SCENE_CHANGED = 1;
constexpr uint32_t WATCH_SOUNDTRACK_CHANGED = 2;

// The clock file times are kept in (the wall clock), in nanoseconds. Taken before reading files
// that are then watched.
int64_t fileClockNowNs();

// Watches exactly `files` from now on. A file already watched keeps what was seen of it, so a
// change in progress is not forgotten; a file new to the watch is taken as it is now. A file
// modified since `readFromNs` (fileClockNowNs taken before the caller read the files) may have
// been read half old, half new: it counts as changed, and is reported once it has settled.
void watchFiles(FileWatch* watch, const std::vector<WatchName>& files, int64_t readFromNs);

// Looks at the files when at least 250 ms passed since the last look (`nowMs` monotonic, as
// watchClockMs gives it); returns the change bits of the files whose change has settled.
uint32_t lookForChanges(FileWatch* watch, int64_t nowMs);

// The monotonic clock in milliseconds.
int64_t watchClockMs();
