// Case-insensitive path resolution. The demo's data spells one directory both "DATA/PCX/" and
// "data/pcx/", and was made on a file system that ignores letter case. On Linux a path that does
// not exist as spelled is resolved component by component, one level at a time: in each candidate
// directory the exact spelling is taken first, then the first other entry in byte order that
// matches ignoring ASCII case (uppercase letters sort before lowercase). Every directory that can
// continue the path is kept as a candidate for the next component (so "data/pcx/x.pcx" still finds
// DATA/PCX/X.PCX when data/ exists without pcx/), but a directory reached twice at one level (the
// same device and inode, e.g. through symlinks "l" and "L" to ".") is kept once, the first way
// found; the first candidate that holds the last component wins. The work is thus linear in the
// number of components for any directory tree, and each directory is listed at most once per
// PathCache.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The directory listings made while resolving, by directory (device and inode), so that a run of
// resolutions lists each directory once. Owned by the caller for as long as the directories are
// taken not to change (the scene loader keeps one for one load).
struct PathCache {
    // Per directory: (name in lower case, name) pairs, sorted.
    std::map<std::pair<dev_t, ino_t>, std::vector<std::pair<std::string, std::string>>> listings;
};

// Returns `path` as it exists on disk below the directory `dir`, joined to it, or an empty
// string when no spelling of it exists. `dir` is taken as spelled (null or "" for the working
// directory); an absolute `path` ignores it. The first form lists directories through `cache`;
// the second keeps a cache for this call alone.
std::string resolveCasePath(PathCache& cache, const char* dir, const char* path);
std::string resolveCasePath(const char* dir, const char* path);

// Opens the resolved path for reading without blocking (a FIFO or a device is never waited on)
// and returns it only when it is a regular file; null otherwise.
FILE* openInputFile(const char* dir, const char* path, const char* mode);

// True when `name` is relative and no ".." in it climbs above its starting directory, judged on
// the spelling alone ("a/../b" stays, "a/../../b" climbs).
bool staysBelow(const char* name);

// True when the existing file `resolved` lies inside the directory `dir` (null or "" for the
// working directory) once every symlink and ".." of both is followed: realpath of the file
// starts with realpath of the directory and a slash. *canonical receives realpath of the file
// (empty when it has none).
bool insideDirectory(const char* dir, const std::string& resolved, std::string* canonical);
