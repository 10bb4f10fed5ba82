// Whole-file reader: an input file is loaded into one buffer, then parsed strictly forward.
#pragma once
#include <cstdint>
#include <cstdio>

// Largest input file accepted: a file larger than this cannot be measured in a signed 32-bit size.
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

// Opens `path` (resolved case-insensitively, see path.h) and reads it whole. When it cannot be
// opened or read: prints "Error while opening file\n", waits for a key (sys_wait_key) and
// returns null.
MemoryFile* openMemoryFile(const char* path);

// Wraps bytes already in memory (copied) as a MemoryFile; used by the fuzz targets and tools.
// Never fails except on allocation failure (null).
MemoryFile* openMemoryFileFromBytes(const uint8_t* bytes, int32_t size);

// Copies n bytes from the read position into `destination` and advances the position past them.
// Never copies past `size`: the missing part reads as zeros, `overrun` is set and the position
// stops at `size`. n <= 0 copies nothing. Returns the new position.
int32_t readMemoryFile(MemoryFile* file, void* destination, int32_t n);

// Releases the buffer and the record. Null is allowed.
void closeMemoryFile(MemoryFile* file);
