// Whole-file reader: an input file is loaded into one buffer, then parsed strictly forward.
#pragma once
#include <cstdint>
#include <cstdio>

struct PathCache;

// Largest input file accepted: a file larger than this cannot be measured in a signed 32-bit size.
// Every read is bounded by it and by the size fstat gives when the file is opened.
constexpr int32_t MEMORY_FILE_MAX_SIZE = 0x7FFFFFFF;

struct MemoryFile {
    uint8_t* data;     // the whole file, exactly `size` bytes (null when size is 0)
    int32_t position;  // forward read position in bytes
    int32_t size;      // file length in bytes
    bool overrun;      // a read asked for bytes past `size`; parsers refuse such files
};

// Length in bytes of an open file; the file's position is left where it was. -1 when the file
// cannot be measured (not seekable, or longer than MEMORY_FILE_MAX_SIZE).
int32_t fileSize(FILE* file);

// Reads the file `path` whole, resolved case-insensitively below the directory `dir` (see
// path.h; null or "" for the working directory). Prints nothing. The file is opened without
// blocking, so a FIFO or a device never holds the caller up, and is read only when fstat shows a
// regular file. When the file cannot be read whole returns null and sets *reason to one of
// "not found", "not a regular file" (a directory, a FIFO, a device, a socket), "cannot be read"
// (a read error, a file larger than MEMORY_FILE_MAX_SIZE) or "out of memory". The second form
// lists directories through `cache` (see PathCache).
MemoryFile* openMemoryFile(const char* dir, const char* path, const char** reason);
MemoryFile* openMemoryFile(PathCache& cache, const char* dir, const char* path, const char** reason);

// The same for a path taken exactly as spelled, with no case resolution (the scene tool's
// files, and pictures already resolved).
MemoryFile* openMemoryFileAt(const char* path, const char** reason);

// Wraps bytes already in memory (copied) as a MemoryFile; used by the fuzz targets and tools.
// Never fails except on allocation failure (null).
MemoryFile* openMemoryFileFromBytes(const uint8_t* bytes, int32_t size);

// Copies n bytes from the read position into `destination` and advances the position past them.
// Never copies past `size`: the missing part reads as zeros, `overrun` is set and the position
// stops at `size`. n <= 0 copies nothing. Returns the new position.
int32_t readMemoryFile(MemoryFile* file, void* destination, int32_t n);

// Releases the buffer and the record. Null is allowed.
void closeMemoryFile(MemoryFile* file);
