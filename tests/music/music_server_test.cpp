// The soundtrack on a real sound server: what the clock says against what the server's sink
// plays, heard through the sink's monitor. Run by with_pulse.sh against a null sink, with
// SOUND_SERVER_EXPECTED set (a missing server is then a failure); skipped elsewhere, so that it
// never clicks through a desktop's speakers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "music/mp3_decode.h"
#include "music/music.h"
#include "music/music_clock.h"
#include "tests/music/tone_mp3.h"
#include "tests/support/pulse_monitor.h"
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

    // The monitor is recorded from before the start to after the end.
    MonitorRecorder recorder(RATE);
    std::string recorderError;
    ASSERT_TRUE(recorder.startSettled(&recorderError)) << recorderError;

    ASSERT_TRUE(music_init());
    ASSERT_TRUE(music_load(nullptr, MUSIC_PATH));
    music_start();
    EXPECT_TRUE(music_device_clock_active());
    // Played from the start, then from a seek forward and one back, then across a pause. No
    // click is due at a seek or a resume: each is heard well inside the stretch it belongs to.
    std::vector<ClockRead> reads;
    auto readFor = [&reads](int32_t ms) {
        const int64_t end = monotonicNs() + int64_t(ms) * 1000000;
        while (monotonicNs() < end) {
            // Timed halfway through the read, which may wait for the stream's lock.
            const int64_t before = monotonicNs();
            const int32_t musicMs = music_time_ms();
            reads.push_back(ClockRead{before + (monotonicNs() - before) / 2, musicMs});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const char* const stretchNames[] = {"start", "forward seek", "back seek", "resume"};
    int64_t stretchStartNs[4];
    stretchStartNs[0] = monotonicNs();
    readFor(4000);
    stretchStartNs[1] = monotonicNs();
    music_seek_ms(8000);
    readFor(2500);
    stretchStartNs[2] = monotonicNs();
    music_seek_ms(1650);
    readFor(2000);
    music_pause(true);
    readFor(500);
    stretchStartNs[3] = monotonicNs();
    music_pause(false);
    readFor(2500);
    const std::vector<MonitorPiece> recorded = recorder.stop();
    music_close();

    int backwardSteps = 0;
    for (size_t i = 1; i < reads.size(); ++i) backwardSteps += reads[i].ms < reads[i - 1].ms;
    // A seek or a resume moves the clock at once; a seek back is the one step back allowed.
    EXPECT_EQ(backwardSteps, 1);

    // Every click heard against the clock at that moment, matched to the nearest click of the
    // track (they are 400 ms apart).
    std::vector<double> offsets;
    int64_t lastLoudNs = INT64_MIN / 2;
    for (const MonitorPiece& piece : recorded) {
        for (size_t f = 0; f < piece.samples.size() / 2; ++f) {
            if (std::abs(int32_t(piece.samples[f * 2])) <= LOUD) continue;
            const int64_t heardNs = piece.firstPlayedNs + int64_t(f) * 1000000000 / RATE;
            const bool onset = heardNs - lastLoudNs >= 100000000;
            lastLoudNs = heardNs;
            const double clock = musicMsAt(reads, heardNs);
            if (!onset || clock < 0) continue;
            double nearest = clickMs[0];
            for (double c : clickMs) {
                if (std::abs(c - clock) < std::abs(nearest - clock)) nearest = c;
            }
            offsets.push_back(clock - nearest);
            int stretch = 0;
            while (stretch < 3 && heardNs >= stretchStartNs[stretch + 1]) ++stretch;
            printf("click at %6.0f ms of the track, heard %5.0f ms after the %-12s: clock minus heard %6.1f ms\n",
                   nearest, double(heardNs - stretchStartNs[stretch]) / 1e6, stretchNames[stretch], clock - nearest);
        }
    }
    // 10 after the start, 6 after the forward seek, 5 after the back seek, 6 after the resume.
    EXPECT_GE(offsets.size(), 25u) << "clicks heard";
    ASSERT_GE(offsets.size(), 1u);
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

// The server stops while the soundtrack plays: the clock goes on at the pace of time from
// where it was, so the picture plays on without sound. It stops the server, so it runs only on
// with_pulse.sh's own, never on a desktop's.
TEST(MusicOnASoundServer, PlaysOnWhenTheServerGoesAway) {
    const char* server = getenv("PULSE_SERVER");
    const char* own = getenv("WITH_PULSE_SERVER");
    if (!getenv("SOUND_SERVER_EXPECTED") || !server || !own || strcmp(server, own) != 0)
        GTEST_SKIP() << "needs a sound server of its own (with_pulse.sh)";
    TempDir dir;
    ScopedWorkingDirectory workingDirectory(dir.path);
    unsetenv("SDL_AUDIODRIVER");
    const int32_t frames = 8 * RATE;
    writeBytes(dir.file(MUSIC_PATH), encodeSamplesMp3(dir.path, ToneSpec{RATE, 2, frames}, clickTrack(frames)));
    ASSERT_TRUE(music_init());
    ASSERT_TRUE(music_load(nullptr, MUSIC_PATH));
    music_start();
    ASSERT_TRUE(music_device_clock_active());
    // Heard for a second first (a fresh null sink may hold a new stream back for up to two).
    const int64_t startNs = monotonicNs();
    while (music_time_ms() < 1000 && monotonicNs() - startNs < 6000000000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int64_t beforeNs = monotonicNs();
    const int32_t beforeMs = music_time_ms();
    ASSERT_GE(beforeMs, 1000) << "the soundtrack is not heard";
    int status = system("pactl exit");
    ASSERT_EQ(status, 0) << "pactl exit";
    // Read on for two seconds: the clock never steps back and keeps pace with time. Until the
    // loss is noticed it runs on from the server's last report; after, from the last reading.
    int32_t lastMs = beforeMs;
    int64_t lastNs = beforeNs;
    int backwardSteps = 0;
    while (lastNs - beforeNs < 2500000000) {
        const int32_t ms = music_time_ms();
        backwardSteps += ms < lastMs;
        lastMs = ms;
        lastNs = monotonicNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(backwardSteps, 0);
    EXPECT_FALSE(music_device_clock_active());
    EXPECT_NEAR(lastMs - beforeMs, (lastNs - beforeNs) / 1000000, 60)
        << "the clock stood still or raced after the server went";
    music_close();
}
