// The soundtrack on a real sound server: what the clock says against what the server's sink
// plays, heard through the sink's monitor. Run by with_pulse.sh against a null sink, with
// SOUND_SERVER_EXPECTED set (a missing server is then a failure); skipped elsewhere, so that it
// never clicks through a desktop's speakers.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "music/mp3_decode.h"
#include "music/music.h"
#include "music/music_clock.h"
#include "tests/music/tone_mp3.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t CLICK_EVERY_MS = 400;
constexpr int32_t CLICK_MS = 20;
constexpr int16_t LOUD = 4000;  // a click's first sample above this is its onset

// Silence with a 20 ms burst of 1 kHz every 400 ms from 300 ms on.
std::vector<int16_t> clickTrack(int32_t frames) {
    std::vector<int16_t> samples(size_t(frames) * 2, 0);
    for (int32_t start = 300 * RATE / 1000; start < frames; start += CLICK_EVERY_MS * RATE / 1000) {
        for (int32_t i = 0; i < CLICK_MS * RATE / 1000 && start + i < frames; ++i) {
            const int16_t value = int16_t(16000.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / RATE));
            samples[size_t(start + i) * 2] = value;
            samples[size_t(start + i) * 2 + 1] = value;
        }
    }
    return samples;
}

// Frame indexes where a click begins: the first loud sample after at least 100 ms of quiet.
std::vector<int64_t> onsets(const int16_t* samples, int64_t frames) {
    std::vector<int64_t> found;
    int64_t quietSince = 0;
    for (int64_t f = 0; f < frames; ++f) {
        const bool loud = std::abs(int32_t(samples[f * 2])) > LOUD || std::abs(int32_t(samples[f * 2 + 1])) > LOUD;
        if (!loud) continue;
        if (f - quietSince >= RATE / 10) found.push_back(f);
        quietSince = f;
    }
    return found;
}

// One read of the sink's monitor: its samples and the monotonic time at which the server played
// the last of them.
struct Recorded {
    std::vector<int16_t> samples;
    int64_t lastPlayedNs;
};

struct ClockRead {
    int64_t ns;
    int32_t ms;
};

// The music time at monotonic time `ns`, from the reads around it; -1 outside them and where
// they are too far apart to tell (a seek or a pause was being made between them).
double musicMsAt(const std::vector<ClockRead>& reads, int64_t ns) {
    auto after = std::lower_bound(reads.begin(), reads.end(), ns,
                                  [](const ClockRead& r, int64_t t) { return r.ns < t; });
    if (after == reads.begin() || after == reads.end()) return -1;
    auto before = after - 1;
    if (after->ns - before->ns > 20000000 || std::abs(after->ms - before->ms) > 20) return -1;
    const double f = double(ns - before->ns) / double(after->ns - before->ns);
    return before->ms + f * (after->ms - before->ms);
}

TEST(MusicOnASoundServer, TheClockIsWhatTheSinkPlaysThroughSeeksAndPauses) {
    if (!getenv("SOUND_SERVER_EXPECTED")) GTEST_SKIP() << "needs a sound server of its own (with_pulse.sh)";
    TempDir dir;
    ScopedWorkingDirectory workingDirectory(dir.path);
    unsetenv("SDL_AUDIODRIVER");
    const int32_t frames = 14 * RATE;
    const std::vector<uint8_t> mp3 = encodeSamplesMp3(dir.path, ToneSpec{RATE, 2, frames}, clickTrack(frames));
    writeBytes(dir.file(MUSIC_PATH), mp3);
    // Where the clicks are in what is played: the decoded track, encoder delay included.
    DecodedAudio decoded;
    std::string error;
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &decoded, &error)) << error;
    std::vector<double> clickMs;
    for (int64_t f : onsets(decoded.samples.data(), decodedFrameCount(decoded))) clickMs.push_back(f * 1000.0 / RATE);
    ASSERT_GE(clickMs.size(), 30u);

    // The monitor is recorded in 10 ms pieces from before the start to after the end.
    pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(RATE), 2};
    pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(RATE / 100 * 4)};
    int openError = 0;
    pa_simple* recorder = pa_simple_new(nullptr, "clock check", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor",
                                        &spec, nullptr, &attributes, &openError);
    if (!recorder) {
        FAIL() << "no sound server: " << pa_strerror(openError);
    }
    std::vector<Recorded> recorded;
    std::atomic<bool> recording{true};
    std::thread recorderThread([&] {
        std::vector<int16_t> piece(size_t(RATE / 100) * 2);
        while (recording) {
            if (pa_simple_read(recorder, piece.data(), piece.size() * 2, nullptr) < 0) return;
            const int64_t now = monotonicNs();
            const pa_usec_t latency = pa_simple_get_latency(recorder, nullptr);
            recorded.push_back(Recorded{piece, now - int64_t(latency) * 1000});
        }
    });

    ASSERT_TRUE(music_init());
    ASSERT_TRUE(music_load(nullptr, MUSIC_PATH));
    music_start();
    EXPECT_TRUE(music_device_clock_active());
    // Played from the start, then from a seek back and forth, then across a pause.
    std::vector<ClockRead> reads;
    auto readFor = [&reads](int32_t ms) {
        const int64_t end = monotonicNs() + int64_t(ms) * 1000000;
        while (monotonicNs() < end) {
            reads.push_back(ClockRead{monotonicNs(), music_time_ms()});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    readFor(4000);
    music_seek_ms(8000);
    readFor(2500);
    music_seek_ms(1500);
    readFor(2000);
    music_pause(true);
    readFor(500);
    music_pause(false);
    readFor(2500);
    recording = false;
    recorderThread.join();
    pa_simple_free(recorder);
    music_close();

    int backwardSteps = 0;
    for (size_t i = 1; i < reads.size(); ++i) backwardSteps += reads[i].ms < reads[i - 1].ms;
    // A seek or a resume moves the clock at once; a seek back is the one step back allowed.
    EXPECT_EQ(backwardSteps, 1);

    // Every click heard against the clock at that moment, matched to the nearest click of the
    // track (they are 400 ms apart).
    std::vector<double> offsets;
    int64_t lastLoudNs = INT64_MIN / 2;
    for (const Recorded& piece : recorded) {
        const int64_t pieceFrames = int64_t(piece.samples.size() / 2);
        for (int64_t f = 0; f < pieceFrames; ++f) {
            if (std::abs(int32_t(piece.samples[size_t(f) * 2])) <= LOUD) continue;
            const int64_t heardNs = piece.lastPlayedNs - (pieceFrames - 1 - f) * 1000000000 / RATE;
            const bool onset = heardNs - lastLoudNs >= 100000000;
            lastLoudNs = heardNs;
            const double clock = musicMsAt(reads, heardNs);
            // Not the first click: when a stream starts on an idle null sink, the sink has
            // rendered far ahead and its latency report is settling, which the monitor's timing
            // of that moment does not follow.
            if (!onset || clock < 250) continue;
            double nearest = clickMs[0];
            for (double c : clickMs) {
                if (std::abs(c - clock) < std::abs(nearest - clock)) nearest = c;
            }
            offsets.push_back(clock - nearest);
        }
    }
    ASSERT_GE(offsets.size(), 20u) << "clicks heard";
    double sum = 0.0;
    std::vector<double> magnitudes;
    for (double o : offsets) {
        sum += o;
        magnitudes.push_back(std::abs(o));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    const double mean = sum / double(offsets.size());
    const double p95 = magnitudes[std::min(magnitudes.size() - 1, magnitudes.size() * 95 / 100)];
    printf("clock minus heard over %zu clicks: mean %.1f ms, 95th percentile of |offset| %.1f ms, worst %.1f ms\n",
           offsets.size(), mean, p95, magnitudes.back());
    EXPECT_LE(std::abs(mean), 15.0);
    EXPECT_LE(p95, 30.0);
}

}  // namespace
