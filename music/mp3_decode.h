// Whole-track MP3 decoding from memory into 16-bit PCM. Used by the soundtrack player, which
// decodes before playback starts, and by tools that need the same samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every stream is decoded to this one format, whatever its own rate and channel count, so that
// a stream changing its format halfway cannot change the meaning of the samples already decoded.
constexpr int32_t MP3_DECODE_RATE = 44100;
constexpr int32_t MP3_DECODE_CHANNELS = 2;
// Decoding stops here (20 minutes, about 212 MB of samples): a small file of very low bit rate
// would otherwise be allowed to claim memory without bound.
constexpr int64_t MP3_DECODE_MAX_FRAMES = int64_t(MP3_DECODE_RATE) * 60 * 20;

struct DecodedAudio {
    std::vector<int16_t> samples;  // interleaved, `channels` samples per frame, native byte order
    int32_t rate;                  // frames per second
    int32_t channels;
};

inline int64_t decodedFrameCount(const DecodedAudio& audio) {
    return audio.channels > 0 ? int64_t(audio.samples.size()) / audio.channels : 0;
}

// Decodes the MP3 in data[0, size) whole, gapless (encoder delay and padding removed when the
// stream records them). Returns true when the stream decoded to its end with at least one frame
// of sound. Returns false otherwise, with the decoder's text in *errorText; `out` then holds
// whatever decoded before the failure, possibly nothing. `data` may be null when size is 0.
bool decodeMp3(const uint8_t* data, size_t size, DecodedAudio* out, std::string* errorText);
