// The sample demo's soundtrack, synthesized: drums, bass, pads, stabs, arpeggios and a lead
// playing the song form of arrangement.h at its fixed tempo.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t SOUNDTRACK_SAMPLE_RATE = 44100;

// Stereo 16-bit samples, left and right interleaved, SONG_SECONDS long (or `seconds` when it
// is above 0, for quick tests).
std::vector<int16_t> renderSoundtrack(double seconds = 0.0);
