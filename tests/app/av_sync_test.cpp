// Picture against sound, end to end: player_win plays the sample in an X server on a PulseAudio
// server whose sink is a null sink (with_xvfb.sh and with_pulse.sh). The test watches both the
// way a viewer would:
//   - the window, grabbed every few milliseconds; each new picture is found by its hash among
//     the frames player_capture composes, which gives its tick;
//   - the sink's monitor, timed by the server (MonitorRecorder), aligned to the decoded
//     soundtrack, which gives the music time heard at any moment.
// The offset is the middle of the shown picture's tick's music time less the music time heard,
// taken at every grab (as a viewer sees it over time); the offset as each picture appeared is
// printed too. Skipped unless SOUND_SERVER_EXPECTED is set, so that it never plays
// through a desktop's speakers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/demo_title.h"
#include "base/frame_size.h"
#include "engine/engine.h"
#include "engine/frame_hash.h"
#include "music/mp3_decode.h"
#include "music/music.h"
#include "music/music_clock.h"
#include "tests/display/x_test_support.h"
#include "tests/support/pulse_monitor.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t PLAY_SECONDS = 40;
// The first second is left out: until the sound starts the clock holds still.
constexpr double FIRST_HEARD_MS = 1000.0;
// The window is grabbed at most this often; a frame appeared halfway between the grab before
// it and the grab that first shows it (within 2 ms, well inside the limits). Each grab has the
// X server copy the window, which the player's own presents wait for: grabbing more often
// would disturb what is measured.
constexpr int32_t GRAB_EVERY_US = 4000;

// Sync thresholds: viewers notice picture and sound apart from about 20-45 ms.
constexpr double MEAN_LIMIT_MS = 15.0;
constexpr double P95_LIMIT_MS = 30.0;

// ---- the frames and their ticks ----

struct TickTable {
    int32_t startTick = 0;
    std::map<uint64_t, std::set<int32_t>> ticksOfHash;  // every tick that shows this picture
};

// Reads the "frame N tick T HASH" lines of player_capture --hashes into the table (the other
// lines are the start-up report).
void addCaptureHashes(const std::string& output, TickTable& table) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        long long frame = 0;
        int tick = 0;
        unsigned long long hash = 0;
        if (sscanf(line.c_str(), "frame %lld tick %d %llx", &frame, &tick, &hash) != 3) continue;
        if (frame == 0) table.startTick = tick;
        table.ticksOfHash[hash].insert(tick);
    }
}

// The ticks of every picture of the first seconds of the sample, composed once at 60 frames per
// second (as the player runs) and once at 100 (every tick, a tick being 14.28 ms); made once
// for all the tests.
const TickTable& sampleTicks() {
    static const TickTable table = [] {
        TickTable made;
        for (const char* fps : {"60", "100"}) {
            int status = 0;
            const std::string output = commandOutput("cd " + shellQuote(SAMPLE_DIR) + " && " + PLAYER_CAPTURE +
                                                         " --hashes --quiet --fps " + fps + " --to " +
                                                         std::to_string(PLAY_SECONDS + 5) + " 2>/dev/null",
                                                     &status);
            EXPECT_EQ(status, 0) << output;
            addCaptureHashes(output, made);
        }
        return made;
    }();
    return table;
}

// ---- the window ----

struct Grab {
    int64_t ns;  // halfway through the grab
    uint64_t hash;
};

// The last X error: Xlib's own handler would end the test process on the first one (a window
// gone because the player crashed), with no report.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

// Grabs one window through shared memory: a 640x480 grab takes well under a millisecond.
class WindowGrabber {
public:
    ~WindowGrabber() {
        if (attached_) XShmDetach(display_, &segment_);
        if (image_) {
            image_->data = nullptr;  // the segment, detached below
            XDestroyImage(image_);
        }
        if (segment_.shmaddr) shmdt(segment_.shmaddr);
        if (display_) XCloseDisplay(display_);
    }

    bool open(unsigned long window, std::string* error) {
        XSetErrorHandler(recordXError);
        display_ = XOpenDisplay(nullptr);
        if (!display_) return fail(error, "no X display");
        if (!XShmQueryExtension(display_)) return fail(error, "the X server has no MIT-SHM");
        window_ = window;
        // A new window is mapped and sized a moment after it is named.
        XWindowAttributes attributes{};
        for (int wait = 0; wait < 100; ++wait) {
            if (!XGetWindowAttributes(display_, window_, &attributes)) return fail(error, "no such window");
            if (attributes.map_state == IsViewable && attributes.width == SCREEN_WIDTH &&
                attributes.height == SCREEN_HEIGHT)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (attributes.map_state != IsViewable || attributes.width != SCREEN_WIDTH ||
            attributes.height != SCREEN_HEIGHT || attributes.depth != 24) {
            *error = "the window is not shown at 640x480 at depth 24 but " + std::to_string(attributes.width) + "x" +
                     std::to_string(attributes.height) + " at depth " + std::to_string(attributes.depth);
            return false;
        }
        image_ = XShmCreateImage(display_, attributes.visual, 24, ZPixmap, nullptr, &segment_, SCREEN_WIDTH,
                                 SCREEN_HEIGHT);
        if (!image_ || image_->bits_per_pixel != 32) return fail(error, "no 32-bit image");
        const size_t bytes = size_t(image_->bytes_per_line) * SCREEN_HEIGHT;
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return fail(error, "no shared memory");
        void* address = shmat(segment_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            return fail(error, "cannot map the shared memory");
        }
        segment_.shmaddr = image_->data = static_cast<char*>(address);
        segment_.readOnly = False;
        lastXError = 0;
        attached_ = XShmAttach(display_, &segment_);
        XSync(display_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);  // freed once both sides have let go
        if (!attached_ || lastXError != 0) return fail(error, "cannot share memory with the X server");
        last_.assign(bytes, 0);
        return true;
    }

    // Grabs the window; false when it is gone (or the X server failed the grab).
    bool grab(Grab& out) {
        const int64_t before = monotonicNs();
        lastXError = 0;
        if (!XShmGetImage(display_, window_, image_, 0, 0, AllPlanes) || lastXError != 0) return false;
        out.ns = before + (monotonicNs() - before) / 2;
        // Only a new picture is hashed (as player_capture hashes the screen: 0x00RRGGBB pixels).
        if (!hashed_ || memcmp(image_->data, last_.data(), last_.size()) != 0) {
            memcpy(last_.data(), image_->data, last_.size());
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                const char* rowBytes = image_->data + size_t(y) * image_->bytes_per_line;
                const uint32_t* row = reinterpret_cast<const uint32_t*>(rowBytes);
                for (int x = 0; x < SCREEN_WIDTH; ++x) pixels_[size_t(y) * SCREEN_WIDTH + x] = row[x] & 0xFFFFFFu;
            }
            lastHash_ = screenHash(pixels_.data());
            hashed_ = true;
        }
        out.hash = lastHash_;
        return true;
    }

private:
    static bool fail(std::string* error, const char* text) {
        *error = text;
        return false;
    }

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
    std::vector<char> last_;  // the last grab as the X server gave it
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    bool hashed_ = false;
    uint64_t lastHash_ = 0;
};

// ---- the sound ----

// The recorded monitor as one stretch of mono samples, with where each piece begins and when
// it was played.
struct Recording {
    std::vector<float> mono;
    std::vector<int64_t> pieceStart;  // index into mono
    std::vector<int64_t> piecePlayedNs;
};

Recording joinPieces(const std::vector<MonitorPiece>& pieces) {
    Recording recording;
    for (const MonitorPiece& piece : pieces) {
        recording.pieceStart.push_back(int64_t(recording.mono.size()));
        recording.piecePlayedNs.push_back(piece.firstPlayedNs);
        for (size_t f = 0; f + 1 < piece.samples.size(); f += 2)
            recording.mono.push_back(0.5f * (float(piece.samples[f]) + float(piece.samples[f + 1])));
    }
    return recording;
}

std::vector<float> monoOf(const DecodedAudio& audio) {
    std::vector<float> mono(audio.samples.size() / size_t(audio.channels));
    for (size_t f = 0; f < mono.size(); ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < audio.channels; ++c)
            sum += float(audio.samples[f * size_t(audio.channels) + size_t(c)]);
        mono[f] = sum / float(audio.channels);
    }
    return mono;
}

// Every `step`-th sample of the sum of `step` in a row: a coarse copy for a wide search.
std::vector<float> decimate(const std::vector<float>& samples, int32_t step) {
    std::vector<float> out(samples.size() / size_t(step));
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (int32_t j = 0; j < step; ++j) sum += samples[i * size_t(step) + size_t(j)];
        out[i] = sum;
    }
    return out;
}

// The lag in [lo, hi] at which track[k + lag ...] best matches recorded[k ...] over `width`
// samples, by normalized correlation; its coefficient goes to *score.
int64_t bestLag(const std::vector<float>& recorded, int64_t k, const std::vector<float>& track, int64_t lo,
                int64_t hi, int64_t width, double* score) {
    double recordedEnergy = 0.0;
    for (int64_t i = 0; i < width; ++i) recordedEnergy += double(recorded[size_t(k + i)]) * recorded[size_t(k + i)];
    int64_t best = lo;
    *score = -2.0;
    for (int64_t lag = lo; lag <= hi; ++lag) {
        const int64_t p = k + lag;
        if (p < 0 || p + width > int64_t(track.size())) continue;
        double product = 0.0, trackEnergy = 0.0;
        for (int64_t i = 0; i < width; ++i) {
            product += double(recorded[size_t(k + i)]) * track[size_t(p + i)];
            trackEnergy += double(track[size_t(p + i)]) * track[size_t(p + i)];
        }
        const double coefficient =
            recordedEnergy > 0 && trackEnergy > 0 ? product / std::sqrt(recordedEnergy * trackEnergy) : -2.0;
        if (coefficient > *score) {
            *score = coefficient;
            best = lag;
        }
    }
    return best;
}

// Where the recording is in the track: for blocks of the recording, the lag (track index less
// recording index), found coarsely on a decimated copy and then to the sample.
struct Alignment {
    std::vector<int64_t> blockStart;
    std::vector<int64_t> lag;
    int32_t unplaced = 0;  // blocks loud enough to place that match nowhere in the track
};

constexpr int32_t ALIGN_BLOCK = RATE / 4;
constexpr int32_t ALIGN_WIDTH = 4096;
constexpr int32_t COARSE_STEP = 8;
constexpr double ALIGN_MIN_SCORE = 0.95;  // a copy of the track matches at nearly 1

Alignment align(const std::vector<float>& recorded, const std::vector<float>& track) {
    const std::vector<float> coarseRecorded = decimate(recorded, COARSE_STEP);
    const std::vector<float> coarseTrack = decimate(track, COARSE_STEP);
    // The lag of the block at k searched within [lo, hi], coarsely then to the sample; its
    // correlation coefficient goes to *score.
    const auto place = [&](int64_t k, int64_t lo, int64_t hi, double* score) {
        const int64_t coarse = bestLag(coarseRecorded, k / COARSE_STEP, coarseTrack, lo / COARSE_STEP,
                                       hi / COARSE_STEP, ALIGN_WIDTH / COARSE_STEP, score);
        const int64_t centre = coarse * COARSE_STEP;
        return bestLag(recorded, k, track, centre - 2 * COARSE_STEP, centre + 2 * COARSE_STEP, ALIGN_WIDTH, score);
    };
    Alignment alignment;
    for (int64_t k = 0; k + ALIGN_WIDTH <= int64_t(recorded.size()); k += ALIGN_BLOCK) {
        double energy = 0.0;
        for (int64_t i = 0; i < ALIGN_WIDTH; ++i) energy += double(recorded[size_t(k + i)]) * recorded[size_t(k + i)];
        if (energy / ALIGN_WIDTH < 100.0 * 100.0) continue;  // too quiet to place
        // Near the last lag first (a gap in the sound moves it a little), else anywhere.
        double score = 0.0;
        int64_t lag = 0;
        if (!alignment.lag.empty()) {
            const int64_t last = alignment.lag.back();
            lag = place(k, last - RATE / 5, last + RATE / 5, &score);
        }
        if (score < ALIGN_MIN_SCORE) lag = place(k, -k, int64_t(track.size()) - k, &score);
        if (score < ALIGN_MIN_SCORE) {
            ++alignment.unplaced;
            continue;
        }
        alignment.blockStart.push_back(k);
        alignment.lag.push_back(lag);
    }
    return alignment;
}

// The track position (ms) heard at monotonic time `ns`; NAN where the recording does not tell.
double heardMsAt(const Recording& recording, const Alignment& alignment, int64_t ns) {
    auto next = std::upper_bound(recording.piecePlayedNs.begin(), recording.piecePlayedNs.end(), ns);
    if (next == recording.piecePlayedNs.begin() || next == recording.piecePlayedNs.end()) return NAN;
    const size_t piece = size_t(next - recording.piecePlayedNs.begin()) - 1;
    const int64_t index = recording.pieceStart[piece] + (ns - recording.piecePlayedNs[piece]) * RATE / 1000000000;
    if (index >= recording.pieceStart[piece + 1]) return NAN;  // in a gap between pieces
    // The lag of the nearest aligned block, if it is near.
    auto after = std::lower_bound(alignment.blockStart.begin(), alignment.blockStart.end(), index);
    size_t block = size_t(after - alignment.blockStart.begin());
    if (block == alignment.blockStart.size() ||
        (block > 0 && index - alignment.blockStart[block - 1] < alignment.blockStart[block] - index))
        --block;
    if (block >= alignment.blockStart.size() || std::llabs(alignment.blockStart[block] - index) > RATE) return NAN;
    return double(index + alignment.lag[block]) * 1000.0 / RATE;
}

// ---- the test ----

struct Figures {
    size_t frames = 0;
    double mean = 0, p95 = 0, worst = 0;
};

Figures figuresOf(const std::vector<double>& offsets) {
    Figures figures;
    figures.frames = offsets.size();
    if (offsets.empty()) return figures;
    std::vector<double> magnitudes;
    double sum = 0;
    for (double o : offsets) {
        sum += o;
        magnitudes.push_back(std::abs(o));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    figures.mean = sum / double(offsets.size());
    figures.p95 = magnitudes[std::min(magnitudes.size() - 1, magnitudes.size() * 95 / 100)];
    figures.worst = magnitudes.back();
    return figures;
}

class PlayerAvSync : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerAvSync, EachFrameIsSeenWhenItsMusicIsHeard) {
    if (!getenv("SOUND_SERVER_EXPECTED")) GTEST_SKIP() << "needs a sound server of its own (with_pulse.sh)";
    const std::string sample = SAMPLE_DIR;

    // The soundtrack as the player decodes it, and the tick of every picture.
    DecodedAudio decoded;
    std::string error;
    const std::vector<uint8_t> mp3 = readBytes(sample + "/" + MUSIC_PATH);
    ASSERT_TRUE(decodeMp3(mp3.data(), mp3.size(), &decoded, &error)) << error;
    ASSERT_EQ(decoded.rate, RATE);
    const std::vector<float> track = monoOf(decoded);
    const TickTable& ticks = sampleTicks();
    ASSERT_GT(ticks.ticksOfHash.size(), 1000u);

    MonitorRecorder recorder(RATE);
    ASSERT_TRUE(recorder.startSettled(&error)) << error;

    // AV_SYNC_PLAYER=PATH measures another build of the player (an older one, say).
    const char* playerPath = getenv("AV_SYNC_PLAYER") ? getenv("AV_SYNC_PLAYER") : PLAYER_WIN;
    ChildProcess player;
    ASSERT_TRUE(startChild(player, {playerPath, "--window", "--zoom=1", sample},
                           {std::string("SDL_AUDIODRIVER=") + GetParam()}));
    const std::string windowId = findWindow(DEMO_TITLE, 10000);
    ASSERT_FALSE(windowId.empty()) << "no player window";
    WindowGrabber grabber;
    ASSERT_TRUE(grabber.open(std::strtoul(windowId.c_str(), nullptr, 0), &error)) << error;

    // The window, grabbed every few milliseconds for the whole run.
    std::vector<Grab> grabs(1);
    ASSERT_TRUE(grabber.grab(grabs[0]));
    const int64_t endNs = grabs[0].ns + int64_t(PLAY_SECONDS) * 1000000000;
    while (grabs.back().ns < endNs && isRunning(player)) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(grabs.back().ns + int64_t(GRAB_EVERY_US) * 1000)));
        Grab now{};
        if (!grabber.grab(now)) break;
        grabs.push_back(now);
    }
    const bool ranThrough = isRunning(player);
    const std::vector<MonitorPiece> pieces = recorder.stop();
    EXPECT_TRUE(ranThrough) << "the player ended early: " << player.output;

    // The recording's own timing must have held all along: each piece played where the one
    // before it ended.
    size_t timingBreaks = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        timingBreaks += std::llabs(pieces[i].firstPlayedNs - recorder.endNs(pieces[i - 1])) > 2000000;
    }
    EXPECT_LE(timingBreaks, pieces.size() / 100) << "the monitor's timing did not hold";
    const Recording recording = joinPieces(pieces);
    const Alignment alignment = align(recording.mono, track);
    ASSERT_GE(alignment.lag.size(), size_t(PLAY_SECONDS * 2)) << "the recorded sound does not match the soundtrack";
    EXPECT_LE(alignment.unplaced, int32_t(alignment.lag.size() / 50)) << "stretches of sound that are not the track's";
    int lagSteps = 0;
    // A step in the lag is a gap in what was heard (or a repeat): each is printed.
    for (size_t i = 1; i < alignment.lag.size(); ++i) {
        if (alignment.lag[i] == alignment.lag[i - 1]) continue;
        ++lagSteps;
        printf("the sound stepped %+.1f ms near %.2f s of the track\n",
               double(alignment.lag[i] - alignment.lag[i - 1]) * 1000.0 / RATE,
               double(alignment.blockStart[i] + alignment.lag[i]) / RATE);
    }

    // The offset is taken at every grab: a picture stays on the screen until the next one, and
    // what a viewer sees is the offset over all that time. Pictures that several ticks show
    // do not tell which tick it was and are left out. The offset at the moment each picture
    // appeared is printed too: the difference is how long pictures stay.
    // AV_SYNC_DUMP=FILE writes every new picture's figures, for a closer look.
    FILE* dump = getenv("AV_SYNC_DUMP") ? fopen(getenv("AV_SYNC_DUMP"), "w") : nullptr;
    std::vector<double> offsets, offsetsAtAppearance;
    int32_t lastTick = INT32_MIN;
    int backwardSteps = 0;
    size_t newPictures = 0, unknown = 0;
    // Grabs of pictures past the first second, and those of them the sound could not time: the
    // sound must be heard all along, not only at the start.
    size_t laterGrabs = 0, laterUntimed = 0;
    for (size_t g = 1; g < grabs.size(); ++g) {
        auto found = ticks.ticksOfHash.find(grabs[g].hash);
        const bool appeared = grabs[g].hash != grabs[g - 1].hash;
        newPictures += appeared;
        if (found == ticks.ticksOfHash.end()) {
            unknown += appeared;
            continue;
        }
        const std::set<int32_t>& tickSet = found->second;
        const int64_t appearedNs = grabs[g - 1].ns + (grabs[g].ns - grabs[g - 1].ns) / 2;
        // A picture that several ticks show (a flash, a black frame) may as well come from a tick
        // that player_capture did not compose: only a picture of one tick tells where the player is.
        if (appeared && tickSet.size() == 1) {
            backwardSteps += *tickSet.begin() < lastTick;
            lastTick = std::max(lastTick, *tickSet.begin());
        }
        if (appeared && dump)
            fprintf(dump, "%lld %d %d %zu %.2f\n", static_cast<long long>(appearedNs), *tickSet.begin(),
                    *tickSet.rbegin(), tickSet.size(), heardMsAt(recording, alignment, appearedNs));
        if (tickSet.size() != 1) continue;
        const double pictureMs = (*tickSet.begin() - ticks.startTick + 0.5) * MS_PER_TICK;
        const double heardMs = heardMsAt(recording, alignment, grabs[g].ns);
        if (pictureMs > FIRST_HEARD_MS + 100) {
            ++laterGrabs;
            laterUntimed += std::isnan(heardMs);
        }
        if (std::isnan(heardMs) || heardMs < FIRST_HEARD_MS) continue;
        offsets.push_back(pictureMs - heardMs);
        const double heardAtAppearanceMs = heardMsAt(recording, alignment, appearedNs);
        if (appeared && !std::isnan(heardAtAppearanceMs))
            offsetsAtAppearance.push_back(pictureMs - heardAtAppearanceMs);
    }
    if (dump) fclose(dump);
    const Figures figures = figuresOf(offsets);
    const Figures atAppearance = figuresOf(offsetsAtAppearance);
    printf("SDL_AUDIODRIVER=%s: %zu grabs, %zu pictures (%zu not composed by player_capture, %zu timed); "
           "%zu grabs past the first second not timed by the sound; the sound's lag changed %d times; "
           "%zu breaks in the monitor's timing\n",
           GetParam(), grabs.size(), newPictures, unknown, atAppearance.frames, laterUntimed, lagSteps, timingBreaks);
    printf("picture minus sound: mean %.1f ms, 95th percentile of |offset| %.1f ms, worst %.1f ms "
           "(as each picture appeared: mean %.1f ms); the tick went back %d times\n",
           figures.mean, figures.p95, figures.worst, atAppearance.mean, backwardSteps);
    EXPECT_GE(atAppearance.frames, size_t(PLAY_SECONDS * 20)) << "too few pictures timed";
    EXPECT_LE(laterUntimed, laterGrabs / 10) << "the sound does not cover the run";
    EXPECT_EQ(backwardSteps, 0);
    EXPECT_LE(std::abs(figures.mean), MEAN_LIMIT_MS);
    EXPECT_LE(figures.p95, P95_LIMIT_MS);
}

// With SDL's pulseaudio driver named, and with its ALSA driver (which many desktops route to the
// server), the player plays on the server's own stream.
INSTANTIATE_TEST_SUITE_P(Drivers, PlayerAvSync, ::testing::Values("pulseaudio", "alsa"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
