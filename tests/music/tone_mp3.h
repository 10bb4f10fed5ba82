// Test soundtracks: a sine tone per channel, written as a WAV file and encoded by the `lame`
// command line encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ToneSpec {
    int32_t rate;
    int32_t channels;
    int32_t frames;
};

// Channel c holds a sine of 440 x (1 + c/2) Hz (440 Hz left, 660 Hz right) at amplitude 12000;
// interleaved 16-bit samples.
std::vector<int16_t> toneSamples(const ToneSpec& tone);

// Encodes the tone at 128 kbit/s into `directory` and returns the MP3 file's bytes; empty (with
// a test failure recorded) when the encoder cannot be run.
std::vector<uint8_t> encodeToneMp3(const std::string& directory, const ToneSpec& tone);

// Encodes `samples` (interleaved, format.frames frames of format.channels channels) the same way.
std::vector<uint8_t> encodeSamplesMp3(const std::string& directory, const ToneSpec& format,
                                      const std::vector<int16_t>& samples);
