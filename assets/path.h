// Case-insensitive path resolution. The demo's data spells one directory both "DATA/PCX/" and
// "data/pcx/", and was made on a file system that ignores letter case. On Linux a path that does
// not exist as spelled is resolved component by component: in each directory the exact spelling
// is tried first, then every other entry whose name matches ignoring ASCII case, backtracking
// when a later component is not found below a candidate.
#pragma once
#include <cstdio>
#include <string>

// Returns the path as it exists on disk, or an empty string when no spelling of it exists.
std::string resolveCasePath(const char* path);

// fopen of the resolved path; null when it does not exist or cannot be opened.
FILE* openInputFile(const char* path, const char* mode);
