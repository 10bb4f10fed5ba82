/*
 * Checks decodeMp3 on tones that encodeToneMp3 writes into a temporary directory. Native 44.1 kHz
 * stereo must come back frame-exact and close to toneSamples. Other rates and mono must arrive at
 * MP3_DECODE_RATE and MP3_DECODE_CHANNELS with the same duration. Non-audio input must fail with
 * an error text and no samples, and half a stream must yield about half its frames.
 */
#include "music/mp3_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/music/tone_mp3.h"
#include "tests/support/test_support.h"

namespace {

// Signal-to-noise ratio in dB of `decoded` against the samples it should reproduce.
double snrDb(const std::vector<int16_t>& expected, const std::vector<int16_t>& decoded) {
    // A noise sum of 0 is replaced by 1 to avoid dividing by zero. 25 dB means the noise energy is
    // below about 1/316 of the signal.
    double signal = 0.0;
    double noise = 0.0;
    // Reads decoded up to expected's length; callers first assert that the frame counts match.
    for (size_t i = 0; i < expected.size(); ++i) {
        double difference = double(decoded[i]) - double(expected[i]);
        signal += double(expected[i]) * double(expected[i]);
        noise += difference * difference;
    }
    return 10.0 * std::log10(signal / (noise > 0.0 ? noise : 1.0));
}

TEST(Mp3Decode, NativeRateStereoDecodesGaplessToTheSourceSamples) {
    TempDir dir;
    ToneSpec tone{44100, 2, 44100 + 4321};
    std::vector<uint8_t> mp3 = encodeToneMp3(dir.path, tone);
    ASSERT_FALSE(mp3.empty());

    DecodedAudio audio;
    std::string error;
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &audio, &error)) << error;
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    // The encoder's delay and padding are removed: exactly the frames that were encoded, aligned
    // with them (a shift or swapped channels would ruin the comparison below).
    ASSERT_EQ(decodedFrameCount(audio), tone.frames);
    EXPECT_GT(snrDb(toneSamples(tone), audio.samples), 25.0);
}

TEST(Mp3Decode, OtherRatesAndMonoComeOutAtTheFixedFormat) {
    TempDir dir;
    const ToneSpec tones[] = {{22050, 1, 22050}, {48000, 2, 48000 + 999}, {32000, 1, 16000}};
    for (const ToneSpec& tone : tones) {
        SCOPED_TRACE(std::to_string(tone.rate) + " Hz, " + std::to_string(tone.channels) + " ch");
        std::vector<uint8_t> mp3 = encodeToneMp3(dir.path, tone);
        ASSERT_FALSE(mp3.empty());
        DecodedAudio audio;
        std::string error;
        ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &audio, &error)) << error;
        EXPECT_EQ(audio.rate, MP3_DECODE_RATE);
        EXPECT_EQ(audio.channels, MP3_DECODE_CHANNELS);
        // Same duration as the source, within a millisecond.
        int64_t expectedFrames = int64_t(tone.frames) * MP3_DECODE_RATE / tone.rate;
        EXPECT_LE(std::llabs(decodedFrameCount(audio) - expectedFrames), MP3_DECODE_RATE / 1000);
        if (tone.channels == 1) {
            bool same = true;
            // Compares each interleaved left/right pair.
            for (size_t i = 0; i + 1 < audio.samples.size(); i += 2) {
                same = same && audio.samples[i] == audio.samples[i + 1];
            }
            EXPECT_TRUE(same) << "a mono stream plays the same on both channels";
        }
    }
}

TEST(Mp3Decode, DataWithoutAudioFailsWithTheDecodersText) {
    std::vector<uint8_t> junk(5000);
    // A fixed seed makes the junk bytes the same on every run.
    srand(7);
    for (uint8_t& byte : junk) byte = uint8_t(rand());
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"four bytes", {'I', 'D', '3', 3}},
        {"junk", junk},
        {"text", std::vector<uint8_t>(3000, 'A')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DecodedAudio audio;
        std::string error;
        // The empty case passes a null pointer rather than an empty vector's data pointer.
        EXPECT_FALSE(decodeMp3(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &audio, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(audio.samples.empty());
    }
}

TEST(Mp3Decode, TruncatedStreamDecodesWhatIsThere) {
    TempDir dir;
    ToneSpec tone{44100, 2, 44100};
    std::vector<uint8_t> mp3 = encodeToneMp3(dir.path, tone);
    ASSERT_FALSE(mp3.empty());
    DecodedAudio audio;
    std::string error;
    // The stream's header still promises the whole length; the decoder stops at the data's end.
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size() / 2, &audio, &error)) << error;
    // Accepts 40% to 60% of the frames: for 44100 frames, strictly between 17640 and 26460.
    EXPECT_GT(decodedFrameCount(audio), tone.frames * 4 / 10);
    EXPECT_LT(decodedFrameCount(audio), tone.frames * 6 / 10);
}

}  // namespace
