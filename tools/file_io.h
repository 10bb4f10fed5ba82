// Whole-file reads and writes for the tools: inputs through the players' non-blocking reader,
// outputs replaced whole or not at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file `path` whole, without blocking on a FIFO or a device. On failure
// returns false with a short reason in *error ("not found", "not a regular file", ...).
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error = nullptr);

// Replaces the file `path` with `bytes` whole or not at all: writes a temporary file in the same
// directory, flushes it to the disk, closes it and renames it over `path`, every step checked.
// A symlink is followed and the file it names replaced. On failure the old file is untouched, the
// temporary file is removed, and *error says why (e.g. "no space left on device"). A `path` that
// exists and is not a regular file (a directory, /dev/full) is refused.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
