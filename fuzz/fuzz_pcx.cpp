// Fuzz target: the PCX size probe, the decoder at the picture's own size, and resampling to a
// few other sizes, all on bytes held in memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assets/memfile.h"
#include "assets/pcx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals print a line each; keep the fuzzer's output readable.
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(MEMORY_FILE_MAX_SIZE)) return 0;
    MemoryFile* file = openMemoryFileFromBytes(data, int32_t(size));
    if (!file) return 0;
    Picture picture = loadPictureFromMemory(file, "fuzz.pcx");
    free(picture.pixels);
    static const int32_t targets[][2] = {{1, 1}, {2, 3}, {17, 9}, {64, 1}};
    for (const auto& target : targets) {
        uint16_t pixels[64 * 9];
        decodePcxFromMemory(file, "fuzz.pcx", pixels, target[0], target[1]);
    }
    closeMemoryFile(file);
    return 0;
}
