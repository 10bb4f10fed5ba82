#include "music/music.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "music/mp3_decode.h"
#include "music/music_clock.h"
#include "tests/music/tone_mp3.h"
#include "tests/support/test_support.h"

// libpulse keeps a small allocation after SDL has closed it; not this program's to free, and a
// leak report would fail the sanitizer build wherever a sound server runs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

const std::string STREAM_ENDED = "\nSTREAM ENDED!!\n";

// Every test plays in a fresh working directory with an SDL audio driver of its choice, and
// leaves the music module closed.
class MusicPlayer : public ::testing::Test {
protected:
    MusicPlayer() : workingDirectory(dir.path) {}
    void TearDown() override {
        music_close();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        // The failure messages went into the capture with the music's lines: show them.
        if (output && HasFailure()) fprintf(stderr, "%s", output->finish().c_str());
    }
    // nullptr leaves the choice to SDL (a real device where there is one).
    static void useAudioDriver(const char* name) {
        if (name) {
            setenv("SDL_AUDIODRIVER", name, 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
    void writeSoundtrack(const std::vector<uint8_t>& mp3) { writeBytes(dir.file(MUSIC_PATH), mp3); }

    // Starts the loaded soundtrack and notes when, as closely as the caller can know.
    void start() {
        startBefore = Clock::now();
        music_start();
        startAfter = Clock::now();
    }

    TempDir dir;
    ScopedWorkingDirectory workingDirectory;
    std::optional<StdoutCapture> output;
    Clock::time_point startBefore;
    Clock::time_point startAfter;
};

// Reads the position every millisecond until `durationMs` after the start and compares each read
// with the monotonic time elapsed since music_start, bracketed by the times before and after
// the call and capped at the track's length. A trace can be continued by a later call.
struct ClockTrace {
    double worstLagMs = 0.0;
    double worstLeadMs = 0.0;
    int backwardSteps = 0;
    int32_t lastMs = 0;
};

void traceClock(ClockTrace& trace, Clock::time_point startBefore, Clock::time_point startAfter,
                int32_t totalMs, int durationMs) {
    for (;;) {
        Clock::time_point before = Clock::now();
        int32_t position = music_time_ms();
        Clock::time_point after = Clock::now();
        double earliest = std::min(msBetween(startAfter, before), double(totalMs));
        double latest = std::min(msBetween(startBefore, after), double(totalMs));
        trace.worstLagMs = std::max(trace.worstLagMs, earliest - position);
        trace.worstLeadMs = std::max(trace.worstLeadMs, position - latest);
        if (position < trace.lastMs) ++trace.backwardSteps;
        trace.lastMs = position;
        if (msBetween(startAfter, before) > durationMs) return;
        sleepMs(1);
    }
}

TEST_F(MusicPlayer, WithoutADeviceTheClockFollowsMonotonicTimeToTheEnd) {
    useAudioDriver("no-such-driver");
    ToneSpec tone{44100, 2, 3 * 44100};
    // The path is resolved ignoring letter case, like every input file.
    writeBytes(dir.file("Data/Music/Quimbole.mp3"), encodeToneMp3(dir.path, tone));
    output.emplace();

    EXPECT_FALSE(music_init()) << "no such driver: no sound";
    std::string initLines = output->text();
    ASSERT_EQ(initLines.rfind("Error!\n", 0), 0u) << initLines;
    EXPECT_GT(initLines.size(), std::string("Error!\n\n").size()) << "SDL's reason follows";
    EXPECT_TRUE(music_load(nullptr, MUSIC_PATH));
    start();
    EXPECT_FALSE(music_device_clock_active());

    // A quarter second before the end it has not ended; after the end it stays there.
    const int32_t totalMs = 3000;
    ClockTrace trace;
    traceClock(trace, startBefore, startAfter, totalMs, totalMs - 250);
    EXPECT_LT(trace.lastMs, totalMs);
    EXPECT_EQ(output->text(), initLines);
    traceClock(trace, startBefore, startAfter, totalMs, totalMs + 300);
    EXPECT_EQ(trace.lastMs, totalMs);
    EXPECT_LE(trace.worstLagMs, MS_PER_TICK);
    EXPECT_LE(trace.worstLeadMs, MS_PER_TICK);
    EXPECT_EQ(trace.backwardSteps, 0);
    EXPECT_EQ(output->text(), initLines + STREAM_ENDED);
}

TEST_F(MusicPlayer, TheDummyDriverIsNotTheClock) {
    // It consumes samples at its own pace, about a tenth slower than real time.
    useAudioDriver("dummy");
    writeSoundtrack(encodeToneMp3(dir.path, ToneSpec{44100, 2, 2 * 44100}));
    output.emplace();
    EXPECT_TRUE(music_init());
    EXPECT_TRUE(music_load(nullptr, MUSIC_PATH));
    start();
    EXPECT_FALSE(music_device_clock_active());

    ClockTrace trace;
    traceClock(trace, startBefore, startAfter, 2000, 1500);
    EXPECT_LE(trace.worstLagMs, MS_PER_TICK);
    EXPECT_LE(trace.worstLeadMs, MS_PER_TICK);
    EXPECT_EQ(trace.backwardSteps, 0);
    EXPECT_EQ(output->text(), "");
}

TEST_F(MusicPlayer, TheDeviceIsFedTheDecodedTrackThenSilence) {
    // SDL's file-writing driver records what the callback hands over, far faster than real
    // time with a 1 ms pause per buffer.
    useAudioDriver("disk");
    std::string recording = dir.file("device.raw");
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    std::vector<uint8_t> mp3 = encodeToneMp3(dir.path, ToneSpec{44100, 2, 22050});
    writeSoundtrack(mp3);
    DecodedAudio expected;
    std::string error;
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &expected, &error)) << error;
    const size_t trackBytes = expected.samples.size() * sizeof(int16_t);
    const size_t silenceBytes = 16384;

    EXPECT_TRUE(music_init());
    EXPECT_TRUE(music_load(nullptr, MUSIC_PATH));
    music_start();
    EXPECT_FALSE(music_device_clock_active());
    struct stat info {};
    for (int waited = 0; waited < 5000; waited += 10) {
        if (stat(recording.c_str(), &info) == 0 && size_t(info.st_size) >= trackBytes + silenceBytes) break;
        sleepMs(10);
    }
    music_close();  // closes the device and its file

    // SDL writes silence while the device is paused, before music_start lets it play: the track
    // starts on a frame boundary somewhere in the first buffers.
    std::vector<uint8_t> written = readBytes(recording);
    ASSERT_GE(written.size(), trackBytes + silenceBytes);
    size_t trackStart = 0;
    while (trackStart + trackBytes + silenceBytes <= written.size() &&
           memcmp(written.data() + trackStart, expected.samples.data(), trackBytes) != 0) {
        trackStart += 4;
    }
    ASSERT_LE(trackStart + trackBytes + silenceBytes, written.size()) << "the track was not written whole";
    size_t nonZero = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        bool inTrack = i >= trackStart && i < trackStart + trackBytes;
        nonZero += !inTrack && written[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u) << "silence before and after the track";
}

TEST_F(MusicPlayer, AMissingSoundtrackIsReportedAndTheClockStaysAtZero) {
    useAudioDriver("dummy");
    output.emplace();
    EXPECT_TRUE(music_init());
    EXPECT_FALSE(music_load(nullptr, MUSIC_PATH));
    music_start();
    sleepMs(100);
    EXPECT_EQ(music_time_ms(), 0);
    EXPECT_EQ(output->text(), "Error!\nFile Not Found\n");
}

// A FIFO would hold a blocking open() until a writer comes; it and a directory are reported as a
// missing file.
TEST_F(MusicPlayer, ASoundtrackThatIsNotARegularFileIsReportedAsMissing) {
    useAudioDriver("dummy");
    writeBytes(dir.file("data/music/x"), {1});
    EXPECT_TRUE(music_init());
    for (const char* kind : {"fifo", "directory"}) {
        SCOPED_TRACE(kind);
        const std::string path = dir.file(MUSIC_PATH);
        remove(path.c_str());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        output.emplace();
        EXPECT_FALSE(music_load(nullptr, MUSIC_PATH));
        EXPECT_EQ(output->finish(), "Error!\nFile Not Found\n");
        output.reset();
    }
}

TEST_F(MusicPlayer, DamagedSoundtracksStartUpAndKeepAStraightClock) {
    useAudioDriver("dummy");
    std::vector<uint8_t> mp3 = encodeToneMp3(dir.path, ToneSpec{44100, 2, 44100});
    std::vector<uint8_t> firstHalf(mp3.begin(), mp3.begin() + std::ptrdiff_t(mp3.size() / 2));
    std::vector<uint8_t> junk(4096);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 2654435761u >> 13);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool plays;
    } cases[] = {
        {"empty", {}, false},
        {"four bytes", {0xFF, 0xFB, 0x90, 0x64}, false},
        {"junk", junk, false},
        {"first half", firstHalf, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSoundtrack(c.bytes);
        output.emplace();
        EXPECT_TRUE(music_init());
        EXPECT_TRUE(music_load(nullptr, MUSIC_PATH));
        start();
        if (c.plays) {
            // About half a second decodes; it plays to its end and stops there.
            EXPECT_EQ(output->text(), "");
            DecodedAudio audio;
            std::string error;
            decodeMp3(c.bytes.data(), c.bytes.size(), &audio, &error);
            const int32_t decodedMs = int32_t(decodedFrameCount(audio) * 1000 / audio.rate);
            EXPECT_GT(decodedMs, 400);
            EXPECT_LT(decodedMs, 600);
            ClockTrace trace;
            traceClock(trace, startBefore, startAfter, decodedMs, decodedMs + 200);
            EXPECT_LE(trace.worstLagMs, MS_PER_TICK);
            EXPECT_LE(trace.worstLeadMs, MS_PER_TICK);
            EXPECT_EQ(trace.backwardSteps, 0);
            EXPECT_EQ(trace.lastMs, decodedMs);
            EXPECT_EQ(output->text(), STREAM_ENDED);
        } else {
            // "Error!" and the decoder's reason; the position never leaves 0.
            std::string lines = output->text();
            EXPECT_EQ(lines.rfind("Error!\n", 0), 0u) << lines;
            EXPECT_EQ(countOf(lines, "\n"), 2u) << lines;
            EXPECT_GT(lines.size(), std::string("Error!\n\n").size()) << lines;
            sleepMs(50);
            EXPECT_EQ(music_time_ms(), 0);
            EXPECT_EQ(output->text(), lines);
        }
        music_close();
    }
}

TEST_F(MusicPlayer, ARealDeviceClockRunsAtTheRateOfMonotonicTime) {
    useAudioDriver(nullptr);
    writeSoundtrack(encodeToneMp3(dir.path, ToneSpec{44100, 2, 4 * 44100}));
    output.emplace();
    music_init();
    music_load(nullptr, MUSIC_PATH);
    start();
    if (!music_device_clock_active()) {
        if (getenv("SOUND_SERVER_EXPECTED")) FAIL() << "no sound server: " << output->text();
        GTEST_SKIP() << "no real-time audio device here: " << output->text();
    }
    // A device may take a moment before it plays anything, and the clock waits with it.
    Clock::time_point firstTime = Clock::now();
    int32_t first = music_time_ms();
    while (first < 200 && msBetween(startAfter, firstTime) < 5000) {
        sleepMs(1);
        firstTime = Clock::now();
        first = music_time_ms();
    }
    ASSERT_GE(first, 200) << "the device clock never started";

    // Its latency is estimated; what must hold is the direction, that it never runs ahead of
    // time, and the pace. A late audio thread on a busy machine is a gap in the sound, which the
    // clock waits out: the pace may fall short by that much, here up to a tenth.
    int32_t previous = first;
    int backwardSteps = 0;
    double worstLeadMs = 0.0;
    Clock::time_point now = firstTime;
    while (msBetween(firstTime, now) < 2000) {
        sleepMs(1);
        int32_t position = music_time_ms();
        now = Clock::now();
        if (position < previous) ++backwardSteps;
        worstLeadMs = std::max(worstLeadMs, position - msBetween(startBefore, now));
        previous = position;
    }
    double elapsed = msBetween(firstTime, now);
    EXPECT_EQ(backwardSteps, 0);
    EXPECT_LE(worstLeadMs, MS_PER_TICK);
    EXPECT_LE(previous - first, elapsed + MS_PER_TICK);
    EXPECT_GE(previous - first, elapsed * 0.9 - MS_PER_TICK);
    EXPECT_LE(previous, 4000);
}

TEST(MusicText, ErrorCodesGiveTheirTexts) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "No errors"},
        {9, "File not found"},
        {12, "Not enough memory "},
        {18, "Required Mediaplayer codec is not installed"},
        {19, "Unknown error"},
        {0xFFFFFFFFu, "Unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(music_error_text(c.code), c.text) << c.code;
}

TEST(MusicText, StreamCallbackPrintsTheEndOrTheSynchPoint) {
    StdoutCapture output;
    char name[] = "drop";
    int8_t ended = music_stream_callback(nullptr, nullptr, 0, 0);
    int8_t synch = music_stream_callback(nullptr, name, 4, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(synch, 1);
    EXPECT_EQ(output.finish(), "\nSTREAM ENDED!!\n\nSYNCHPOINT : \"drop\"\n");
}

}  // namespace
