// Outputs of the capture program: PNG frames (capture_png.cpp), raw frames piped to ffmpeg,
// the soundtrack as a WAV of exactly the captured frames' length, and a progress line.
#include "app/capture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/capture_png.h"
#include "app/sys.h"
#include "assets/memfile.h"
#include "engine/engine.h"
#include "music/music.h"

namespace {

int32_t imageWidth(const CaptureSettings& s) { return s.native ? FRAME_WIDTH : SCREEN_WIDTH; }
int32_t imageHeight(const CaptureSettings& s) { return s.native ? FRAME_HEIGHT : SCREEN_HEIGHT; }

// The picture of the frame as 8-bit RGB: the screen image, or the composed frame with the same
// channel expansion as the screen (no bit replication).
void frameToRgb(bool native, const uint16_t* frame, const uint32_t* screen, uint8_t* rgb) {
    if (native) {
        for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
            const uint16_t p = frame[i];
            rgb[3 * i] = uint8_t((p >> 11) << 3);
            rgb[3 * i + 1] = uint8_t(((p >> 5) & 0x3F) << 2);
            rgb[3 * i + 2] = uint8_t((p & 0x1F) << 3);
        }
    } else {
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
            rgb[3 * i] = uint8_t(screen[i] >> 16);
            rgb[3 * i + 1] = uint8_t(screen[i] >> 8);
            rgb[3 * i + 2] = uint8_t(screen[i]);
        }
    }
}

// 64-bit FNV-1a over the frame as it is written: the composed 16-bit pixels (little-endian)
// with --native, the screen's 32-bit pixels otherwise.
uint64_t frameHash(bool native, const uint16_t* frame, const uint32_t* screen) {
    uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&hash](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    };
    if (native) {
        for (int32_t i = 0; i < FRAME_PIXELS; ++i) add(frame[i], 2);
    } else {
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) add(screen[i], 4);
    }
    return hash;
}

void putLE(FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) fputc(int((value >> (8 * i)) & 0xFF), f);
}

// The soundtrack from the first written frame's time to the end of the last one's, padded with
// silence where the decoded sound is shorter: exactly as long as the captured frames.
bool writeWav(const Capture& c, const std::string& path) {
    const DecodedAudio* audio = c.clock.decoded ? &c.clock.soundtrack : nullptr;
    const int32_t rate = audio ? audio->rate : 44100;
    const int32_t channels = audio ? audio->channels : 2;
    const int64_t from = c.firstWritten < 0 ? 0 : captureSampleAt(c.settings, c.firstWritten, rate);
    const int64_t to = c.firstWritten < 0 ? 0 : captureSampleAt(c.settings, c.lastWritten + 1, rate);
    const int64_t available = audio ? decodedFrameCount(*audio) : 0;
    const uint64_t dataBytes = uint64_t(to - from) * uint64_t(channels) * 2;
    if (dataBytes > 0xFFFFFFFFull - 36) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite("RIFF", 1, 4, f);
    putLE(f, uint32_t(36 + dataBytes), 4);
    fwrite("WAVEfmt ", 1, 8, f);
    putLE(f, 16, 4);
    putLE(f, 1, 2);  // PCM
    putLE(f, uint32_t(channels), 2);
    putLE(f, uint32_t(rate), 4);
    putLE(f, uint32_t(rate * channels * 2), 4);
    putLE(f, uint32_t(channels * 2), 2);
    putLE(f, 16, 2);
    fwrite("data", 1, 4, f);
    putLE(f, uint32_t(dataBytes), 4);
    for (int64_t frame = from; frame < to; ++frame) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            const int16_t sample = frame < available ? audio->samples[size_t(frame * channels + channel)] : 0;
            putLE(f, uint16_t(sample), 2);
        }
    }
    return fclose(f) == 0;
}

std::string shellQuote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool openVideo(Capture& c) {
    const CaptureSettings& s = c.settings;
    c.videoTemp = s.videoFile + ".frames.mkv";
    const std::string codec = s.videoCodec.empty() ? "ffv1" : s.videoCodec;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
                                std::to_string(imageWidth(s)) + "x" + std::to_string(imageHeight(s)) + " -framerate " +
                                std::to_string(s.fpsNumerator) + "/" + std::to_string(s.fpsDenominator) +
                                " -i - -c:v " + shellQuote(codec) + " " + shellQuote(c.videoTemp);
    c.video = popen(command.c_str(), "w");
    return c.video != nullptr;
}

// Muxes the frames and the soundtrack into the requested file.
bool finishVideo(Capture& c, const std::string& wavPath) {
    const bool framesOk = pclose(c.video) == 0;
    c.video = nullptr;
    if (!framesOk) return false;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -i " + shellQuote(c.videoTemp) + " -i " +
                                shellQuote(wavPath) + " -map 0:v -map 1:a -c:v copy -c:a flac " +
                                shellQuote(c.settings.videoFile);
    const bool ok = system(command.c_str()) == 0;
    std::error_code ignored;
    std::filesystem::remove(c.videoTemp, ignored);
    return ok;
}

// `tick` and `startTick` of the last frame composed (the start tick before the first).
void printProgress(const Capture& c, int32_t tick, int32_t startTick, bool last) {
    const CaptureSettings& s = c.settings;
    if (!s.progress) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.startTime).count();
    const double fps = seconds > 0 ? double(c.frameIndex + 1) / seconds : 0.0;
    const double done = double(int64_t(tick) - startTick) / PLAY_LENGTH_TICKS;
    const double percent = done < 0 ? 0 : done > 1 ? 100 : done * 100;
    const int64_t framesLeft = int64_t(double(PLAY_LENGTH_TICKS) * MS_PER_TICK / 1000.0 * double(s.fpsNumerator) /
                                       double(s.fpsDenominator) * (1.0 - percent / 100.0));
    const double secondsLeft = fps > 0 ? double(framesLeft) / fps : 0.0;
    fprintf(stderr, "\rframe %lld  tick %d  %5.1f%%  %6.1f fps  %4.0f s left ", static_cast<long long>(c.frameIndex),
            tick, percent, fps, secondsLeft);
    if (last) fputc('\n', stderr);
}

}  // namespace

void captureClockLoad(CaptureClock& clock, const char* path) {
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFile(nullptr, path, &reason);
    if (!file) {
        // A soundtrack that is missing or not a regular file (a directory, a FIFO, a device) gets
        // the music's own report; one that cannot be read whole, the reader's "press a key" one.
        if (strcmp(reason, "not found") == 0 || strcmp(reason, "not a regular file") == 0) {
            printf("Error!\n");
            printf("File Not Found\n");
        } else {
            printf("Error while opening file\n");
            sys_wait_key();
        }
        return;
    }
    clock.file.assign(file->data, file->data + file->size);
    clock.loaded = true;
    closeMemoryFile(file);
}

void captureClockStart(CaptureClock& clock) {
    if (!clock.loaded) return;
    std::string error;
    clock.decoded = decodeMp3(clock.file.data(), clock.file.size(), &clock.soundtrack, &error);
    if (!clock.decoded) {
        printf("Error!\n");
        printf("%s\n", error.c_str());
    }
}

int32_t captureClockTime(CaptureClock& clock, int32_t ms) {
    if (!clock.decoded) return 0;
    const int32_t length = captureClockLengthMs(clock);
    if (ms >= length) {
        if (!clock.endReported) music_stream_callback(nullptr, nullptr, 0, 0);
        clock.endReported = true;
        return length;
    }
    return ms;
}

int32_t captureClockLengthMs(const CaptureClock& clock) {
    if (!clock.decoded || clock.soundtrack.rate <= 0) return 0;
    const int64_t ms = decodedFrameCount(clock.soundtrack) * 1000 / clock.soundtrack.rate;
    return ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

bool captureBegin(Capture& c) {
    const CaptureSettings& s = c.settings;
    c.startTime = std::chrono::steady_clock::now();
    c.rgbScratch.resize(size_t(imageWidth(s)) * size_t(imageHeight(s)) * 3);
    if (!s.outDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(s.outDir, error);
        if (error) {
            fprintf(stderr, "player_capture: cannot create %s: %s\n", s.outDir.c_str(), error.message().c_str());
            return false;
        }
        startPngWriters(s.outDir, imageWidth(s), imageHeight(s));
    }
    if (!s.videoFile.empty() && !openVideo(c)) {
        fprintf(stderr, "player_capture: cannot start ffmpeg\n");
        return false;
    }
    c.begun = true;
    return true;
}

bool captureFrame(Capture& c, const Engine* engine, const uint16_t* frame) {
    const CaptureSettings& s = c.settings;
    const uint32_t* screen = engine_screen(engine);
    const int64_t index = c.frameIndex;
    const int64_t tick = engine_tick(engine);
    if (tick >= s.fromTick && tick <= s.toTick && (s.maxFrames < 0 || c.written < s.maxFrames)) {
        if (c.firstWritten < 0) c.firstWritten = index;
        c.lastWritten = index;
        ++c.written;
        if (s.hashes)
            printf("frame %lld tick %lld %016llx\n", static_cast<long long>(index), static_cast<long long>(tick),
                   static_cast<unsigned long long>(frameHash(s.native, frame, screen)));
        if (!s.outDir.empty() || c.video) {
            frameToRgb(s.native, frame, screen, c.rgbScratch.data());
            if (!s.outDir.empty()) queuePngFrame(c.rgbScratch.data(), index);
            if (c.video && fwrite(c.rgbScratch.data(), 1, c.rgbScratch.size(), c.video) != c.rgbScratch.size())
                c.failed = true;
        }
    }
    if (index % 30 == 0) printProgress(c, engine_tick(engine), engine_start_tick(engine), false);
    ++c.frameIndex;

    const bool allWritten = s.maxFrames >= 0 && c.written >= s.maxFrames;
    const bool pastRange = tick > s.toTick;
    // The clock stands still once the soundtrack has ended: every later frame would be the same.
    const bool clockStopped = captureTimeMs(s, c.frameIndex) > captureClockLengthMs(c.clock);
    if (clockStopped && !allWritten && !pastRange)
        fprintf(stderr, "\nplayer_capture: the soundtrack ends before the piece; capture stops at frame %lld\n",
                static_cast<long long>(index));
    return !(allWritten || pastRange || clockStopped || c.failed);
}

bool captureFinish(Capture& c, const Engine* engine) {
    const CaptureSettings& s = c.settings;
    if (!c.begun || c.finished) return !c.failed;
    c.finished = true;
    printProgress(c, engine_tick(engine), engine_start_tick(engine), true);
    if (!s.outDir.empty() && !finishPngWriters()) {
        fprintf(stderr, "player_capture: writing PNG frames to %s failed\n", s.outDir.c_str());
        c.failed = true;
    }
    std::string wavPath;
    if (!s.outDir.empty()) {
        wavPath = s.outDir + "/soundtrack.wav";
    } else if (c.video) {
        wavPath = s.videoFile + ".soundtrack.wav";
    }
    if (!wavPath.empty() && !writeWav(c, wavPath)) {
        fprintf(stderr, "player_capture: writing %s failed\n", wavPath.c_str());
        c.failed = true;
    }
    if (c.video) {
        if (!finishVideo(c, wavPath)) {
            fprintf(stderr, "player_capture: ffmpeg could not write %s\n", s.videoFile.c_str());
            c.failed = true;
        }
        if (s.outDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove(wavPath, ignored);
        }
    }
    fprintf(stderr, "player_capture: %lld frames written\n", static_cast<long long>(c.written));
    return !c.failed;
}
