// Case-insensitive path resolution. The demo's data spells one directory both "DATA/PCX/" and
// "data/pcx/", and was made on a file system that ignores letter case. On Linux a path that does
// not exist as spelled is resolved component by component: in each directory the exact spelling
// is tried first, then every other entry whose name matches ignoring ASCII case, backtracking
// when a later component is not found below a candidate.
#pragma once
#include <cstdio>
#include <string>

// Returns `path` as it exists on disk below the directory `dir`, joined to it, or an empty
// string when no spelling of it exists. `dir` is taken as spelled (null or "" for the working
// directory); an absolute `path` ignores it.
std::string resolveCasePath(const char* dir, const char* path);

// fopen of the resolved path; null when it does not exist or cannot be opened.
FILE* openInputFile(const char* dir, const char* path, const char* mode);
