/*
 * Produces test soundtracks: toneSamples fills interleaved 16-bit sines, wavFile wraps any samples
 * in a 44-byte PCM WAV, and encodeSamplesMp3 writes that WAV into the given directory, runs lame
 * at 128 kbit/s on it and returns the MP3 bytes it produced. File names come from rate, channels
 * and frames, so calls with the same format in one directory reuse the same names.
 */
#include "tests/music/tone_mp3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/test_support.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Stores the low `size` bytes of value, least significant first; offset plus size must lie inside
// bytes.
void putLittleEndian(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// A canonical 44-byte RIFF header followed by the samples, little-endian.
std::vector<uint8_t> wavFile(const ToneSpec& tone, const std::vector<int16_t>& samples) {
    // Two bytes per sample; block align is one frame's bytes, e.g. 4 for stereo, giving a byte
    // rate of 176400 at 44100 Hz.
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    const uint32_t blockAlign = uint32_t(tone.channels * 2);
    std::vector<uint8_t> bytes(44 + dataBytes);
    memcpy(&bytes[0], "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    putLittleEndian(bytes, 4, 36 + dataBytes, 4);
    memcpy(&bytes[8], "WAVEfmt ", 8);
    putLittleEndian(bytes, 16, 16, 4);  // fmt chunk size
    putLittleEndian(bytes, 20, 1, 2);   // integer PCM
    putLittleEndian(bytes, 22, uint32_t(tone.channels), 2);
    putLittleEndian(bytes, 24, uint32_t(tone.rate), 4);
    putLittleEndian(bytes, 28, uint32_t(tone.rate) * blockAlign, 4);
    putLittleEndian(bytes, 32, blockAlign, 2);
    putLittleEndian(bytes, 34, 16, 2);  // bits per sample
    memcpy(&bytes[36], "data", 4);
    putLittleEndian(bytes, 40, dataBytes, 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Casting to uint16_t keeps the two's-complement bit pattern of negative samples.
        putLittleEndian(bytes, 44 + 2 * i, uint16_t(samples[i]), 2);
    }
    return bytes;
}

}  // namespace

std::vector<int16_t> toneSamples(const ToneSpec& tone) {
    std::vector<int16_t> samples(size_t(tone.frames) * size_t(tone.channels));
    for (int32_t frame = 0; frame < tone.frames; ++frame) {
        for (int32_t channel = 0; channel < tone.channels; ++channel) {
            // Channel 0 gets 440 Hz, channel 1 660 Hz, channel 2 880 Hz.
            double hz = 440.0 * (1.0 + channel / 2.0);
            // Phase is computed from the frame index rather than accumulated, so rounding error
            // does not build up over long tones.
            double phase = 2.0 * PI * hz * frame / tone.rate;
            samples[size_t(frame) * size_t(tone.channels) + size_t(channel)] =
                int16_t(12000.0 * std::sin(phase));
        }
    }
    return samples;
}

std::vector<uint8_t> encodeToneMp3(const std::string& directory, const ToneSpec& tone) {
    return encodeSamplesMp3(directory, tone, toneSamples(tone));
}

std::vector<uint8_t> encodeSamplesMp3(const std::string& directory, const ToneSpec& format,
                                      const std::vector<int16_t>& samples) {
    std::string name = directory + "/tone_" + std::to_string(format.rate) + "_" +
                       std::to_string(format.channels) + "_" + std::to_string(format.frames);
    writeBytes(name + ".wav", wavFile(format, samples));
    int status = runCommand("lame --quiet -b 128 '" + name + ".wav' '" + name + ".mp3'");
    EXPECT_EQ(status, 0) << "lame could not encode " << name << ".wav";
    // Returns empty bytes after recording a failure when lame does not exit with 0.
    if (status != 0) return {};
    return readBytes(name + ".mp3");
}
