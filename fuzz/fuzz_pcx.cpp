// Fuzz target: the PCX size probe, the decoder at the picture's own size, and resampling to a
// few other sizes, all on bytes held in memory.
#include <cstdint>
#include <cstdlib>

#include "assets/memfile.h"
#include "assets/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(MEMORY_FILE_MAX_SIZE)) return 0;
    MemoryFile* file = openMemoryFileFromBytes(data, int32_t(size));
    if (!file) return 0;
    Picture picture{0, 0, nullptr};
    const char* reason = nullptr;
    const bool loaded = loadPicture(*file, &picture, &reason);
    // A refusal always says why and leaves the picture empty; a picture that loads has pixels.
    if (loaded ? (picture.pixels == nullptr || picture.width < 1 || picture.height < 1)
               : (reason == nullptr || picture.pixels != nullptr || picture.width != 0 || picture.height != 0))
        abort();
    int32_t width = 0, height = 0;
    if (loaded && (!readPcxSize(*file, &width, &height, &reason) || width != picture.width || height != picture.height))
        abort();
    freePicture(&picture);
    static const int32_t targets[][2] = {{1, 1}, {2, 3}, {17, 9}, {64, 1}};
    for (const auto& target : targets) {
        uint16_t pixels[64 * 9];
        decodePcx(*file, pixels, target[0], target[1], &reason);
    }
    closeMemoryFile(file);
    return 0;
}
