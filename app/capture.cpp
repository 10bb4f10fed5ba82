// Outputs of the capture program: PNG frames (capture_png.cpp), raw frames piped to ffmpeg,
// the soundtrack as a WAV of exactly the captured frames' length, and a progress line.
#include "app/capture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/capture_png.h"
#include "app/demo.h"
#include "app/sys.h"
#include "music/offline.h"
#include "scene/scene.h"

int64_t captureFrameIndex = 0;

namespace {

int32_t imageWidth() { return captureSettings.native ? 320 : SCREEN_WIDTH; }
int32_t imageHeight() { return captureSettings.native ? 240 : SCREEN_HEIGHT; }

bool begun = false;
bool finished = false;
bool failed = false;
FILE* video = nullptr;
std::string videoTemp;
int64_t firstWritten = -1;
int64_t lastWritten = -1;
int64_t written = 0;
std::vector<uint8_t> rgbScratch;
std::chrono::steady_clock::time_point startTime;

// The picture of the frame as 8-bit RGB: the screen image, or the composed frame with the same
// channel expansion as the screen (no bit replication).
void frameToRgb(const uint32_t* screen, uint8_t* rgb) {
    if (captureSettings.native) {
        for (int32_t i = 0; i < 320 * 240; ++i) {
            const uint16_t p = currentFrame[i];
            rgb[3 * i] = uint8_t((p >> 11) << 3);
            rgb[3 * i + 1] = uint8_t(((p >> 5) & 0x3F) << 2);
            rgb[3 * i + 2] = uint8_t((p & 0x1F) << 3);
        }
    } else {
        for (int32_t i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            rgb[3 * i] = uint8_t(screen[i] >> 16);
            rgb[3 * i + 1] = uint8_t(screen[i] >> 8);
            rgb[3 * i + 2] = uint8_t(screen[i]);
        }
    }
}

// 64-bit FNV-1a over the frame as it is written: the composed 16-bit pixels (little-endian)
// with --native, the screen's 32-bit pixels otherwise.
uint64_t frameHash(const uint32_t* screen) {
    uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&hash](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    };
    if (captureSettings.native) {
        for (int32_t i = 0; i < 320 * 240; ++i) add(currentFrame[i], 2);
    } else {
        for (int32_t i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) add(screen[i], 4);
    }
    return hash;
}

void putLE(FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) fputc(int((value >> (8 * i)) & 0xFF), f);
}

// The soundtrack from the first written frame's time to the end of the last one's, padded with
// silence where the decoded sound is shorter: exactly as long as the captured frames.
bool writeWav(const std::string& path) {
    const DecodedAudio* audio = offlineSoundtrack();
    const int32_t rate = audio ? audio->rate : 44100;
    const int32_t channels = audio ? audio->channels : 2;
    const int64_t from = firstWritten < 0 ? 0 : captureSampleAt(firstWritten, rate);
    const int64_t to = firstWritten < 0 ? 0 : captureSampleAt(lastWritten + 1, rate);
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
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t sample = frame < available ? audio->samples[size_t(frame * channels + c)] : 0;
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

bool openVideo() {
    videoTemp = captureSettings.videoFile + ".frames.mkv";
    const std::string codec = captureSettings.videoCodec.empty() ? "ffv1" : captureSettings.videoCodec;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
                                std::to_string(imageWidth()) + "x" + std::to_string(imageHeight()) + " -framerate " +
                                std::to_string(captureSettings.fpsNumerator) + "/" +
                                std::to_string(captureSettings.fpsDenominator) + " -i - -c:v " + shellQuote(codec) +
                                " " + shellQuote(videoTemp);
    video = popen(command.c_str(), "w");
    return video != nullptr;
}

// Muxes the frames and the soundtrack into the requested file.
bool finishVideo(const std::string& wavPath) {
    const bool framesOk = pclose(video) == 0;
    video = nullptr;
    if (!framesOk) return false;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -i " + shellQuote(videoTemp) + " -i " +
                                shellQuote(wavPath) + " -map 0:v -map 1:a -c:v copy -c:a flac " +
                                shellQuote(captureSettings.videoFile);
    const bool ok = system(command.c_str()) == 0;
    std::error_code ignored;
    std::filesystem::remove(videoTemp, ignored);
    return ok;
}

void printProgress(bool last) {
    if (!captureSettings.progress) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    const double fps = seconds > 0 ? double(captureFrameIndex + 1) / seconds : 0.0;
    const double done = double(int64_t(scene.currentTick) - scene.startTick) / PLAY_LENGTH_TICKS;
    const double percent = done < 0 ? 0 : done > 1 ? 100 : done * 100;
    const int64_t framesLeft = int64_t(double(PLAY_LENGTH_TICKS) * MS_PER_TICK / 1000.0 * double(captureSettings.fpsNumerator) /
                                       double(captureSettings.fpsDenominator) * (1.0 - percent / 100.0));
    const double secondsLeft = fps > 0 ? double(framesLeft) / fps : 0.0;
    fprintf(stderr, "\rframe %lld  tick %d  %5.1f%%  %6.1f fps  %4.0f s left ", static_cast<long long>(captureFrameIndex),
            scene.currentTick, percent, fps, secondsLeft);
    if (last) fputc('\n', stderr);
}

}  // namespace

int captureBegin() {
    startTime = std::chrono::steady_clock::now();
    rgbScratch.resize(size_t(imageWidth()) * size_t(imageHeight()) * 3);
    if (!captureSettings.outDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(captureSettings.outDir, error);
        if (error) {
            fprintf(stderr, "player_capture: cannot create %s: %s\n", captureSettings.outDir.c_str(), error.message().c_str());
            return 0;
        }
        startPngWriters(captureSettings.outDir, imageWidth(), imageHeight());
    }
    if (!captureSettings.videoFile.empty() && !openVideo()) {
        fprintf(stderr, "player_capture: cannot start ffmpeg\n");
        return 0;
    }
    begun = true;
    return 1;
}

void captureFrame(const uint32_t* screen) {
    const int64_t index = captureFrameIndex;
    const int64_t tick = scene.currentTick;
    if (tick >= captureSettings.fromTick && tick <= captureSettings.toTick &&
        (captureSettings.maxFrames < 0 || written < captureSettings.maxFrames)) {
        if (firstWritten < 0) firstWritten = index;
        lastWritten = index;
        ++written;
        if (captureSettings.hashes)
            printf("frame %lld tick %lld %016llx\n", static_cast<long long>(index), static_cast<long long>(tick),
                   static_cast<unsigned long long>(frameHash(screen)));
        if (!captureSettings.outDir.empty() || video) {
            frameToRgb(screen, rgbScratch.data());
            if (!captureSettings.outDir.empty()) queuePngFrame(rgbScratch.data(), index);
            if (video && fwrite(rgbScratch.data(), 1, rgbScratch.size(), video) != rgbScratch.size()) failed = true;
        }
    }
    if (index % 30 == 0) printProgress(false);
    ++captureFrameIndex;
    offlineSetTimeMs(captureTimeMs(captureFrameIndex));

    const bool allWritten = captureSettings.maxFrames >= 0 && written >= captureSettings.maxFrames;
    const bool pastRange = tick > captureSettings.toTick;
    // The clock stands still once the soundtrack has ended: every later frame would be the same.
    const bool clockStopped = captureTimeMs(captureFrameIndex) > offlineSoundtrackMs();
    if (allWritten || pastRange || clockStopped || failed) {
        if (clockStopped && !allWritten && !pastRange)
            fprintf(stderr, "\nplayer_capture: the soundtrack ends before the piece; capture stops at frame %lld\n",
                    static_cast<long long>(index));
        captureFinish();
        sys_exit(failed ? 1 : 0);
    }
}

void captureFinish() {
    if (!begun || finished) return;
    finished = true;
    printProgress(true);
    if (!captureSettings.outDir.empty() && !finishPngWriters()) {
        fprintf(stderr, "player_capture: writing PNG frames to %s failed\n", captureSettings.outDir.c_str());
        failed = true;
    }
    std::string wavPath;
    if (!captureSettings.outDir.empty()) {
        wavPath = captureSettings.outDir + "/soundtrack.wav";
    } else if (video) {
        wavPath = captureSettings.videoFile + ".soundtrack.wav";
    }
    if (!wavPath.empty() && !writeWav(wavPath)) {
        fprintf(stderr, "player_capture: writing %s failed\n", wavPath.c_str());
        failed = true;
    }
    if (video) {
        if (!finishVideo(wavPath)) {
            fprintf(stderr, "player_capture: ffmpeg could not write %s\n", captureSettings.videoFile.c_str());
            failed = true;
        }
        if (captureSettings.outDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove(wavPath, ignored);
        }
    }
    fprintf(stderr, "player_capture: %lld frames written\n", static_cast<long long>(written));
    if (failed) sys_exit(1);
}
