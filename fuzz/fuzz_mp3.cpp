// Fuzz target: decoding a whole soundtrack held in memory, as the player does before playback.
#include <cstdint>
#include <string>

#include "music/mp3_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedAudio audio;
    std::string error;
    decodeMp3(data, size, &audio, &error);
    return 0;
}
