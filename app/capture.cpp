// Outputs of the capture program: PNG frames (capture_png.cpp), frames piped to ffmpeg
// (capture_ffmpeg.cpp) with the soundtrack of the range as its second input, the soundtrack as
// a WAV of exactly the written frames' length, and the progress.
#include "app/capture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/capture_png.h"
#include "app/png_file.h"
#include "app/sys.h"
#include "assets/memfile.h"
#include "engine/engine.h"
#include "engine/frame_hash.h"
#include "music/music.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the screen's 0x00RRGGBB pixels are sent to ffmpeg as bgr0 bytes");

namespace fs = std::filesystem;

namespace {

constexpr int32_t SILENCE_RATE = 44100;  // the WAV's format when there is no soundtrack
constexpr int32_t SILENCE_CHANNELS = 2;

// The composed frame in the screen's colours (no bit replication), 0x00RRGGBB.
void frameToSource(const uint16_t* frame, uint32_t* source) {
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        const uint32_t p = frame[i];
        source[i] = (p >> 11) << 19 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 3;
    }
}

// The characters of `text` as bytes.
void putText(std::vector<uint8_t>& bytes, const char* text) {
    for (; *text; ++text) bytes.push_back(uint8_t(*text));
}

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The soundtrack from the start of loop frame `first` to the start of frame `end`, padded with
// silence where the decoded sound is shorter: exactly as long as those frames. Written to a
// temporary name and renamed into place.
bool writeWav(const Capture& c, const std::string& path, int64_t first, int64_t end) {
    const DecodedAudio* audio = c.clock.decoded ? &c.clock.soundtrack : nullptr;
    const int32_t rate = audio ? audio->rate : SILENCE_RATE;
    const int32_t channels = audio ? audio->channels : SILENCE_CHANNELS;
    const int64_t from = captureSampleAt(c.settings, first, rate);
    const int64_t to = captureSampleAt(c.settings, end, rate);
    const int64_t available = audio ? decodedFrameCount(*audio) : 0;
    const uint64_t dataBytes = uint64_t(to - from) * uint64_t(channels) * 2;
    if (dataBytes > 0xFFFFFFFFull - 36) return false;
    std::vector<uint8_t> wav;
    wav.reserve(44 + size_t(dataBytes));
    putText(wav, "RIFF");
    putLE(wav, uint32_t(36 + dataBytes), 4);
    putText(wav, "WAVEfmt ");
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);  // PCM
    putLE(wav, uint32_t(channels), 2);
    putLE(wav, uint32_t(rate), 4);
    putLE(wav, uint32_t(rate * channels * 2), 4);
    putLE(wav, uint32_t(channels * 2), 2);
    putLE(wav, 16, 2);
    putText(wav, "data");
    putLE(wav, uint32_t(dataBytes), 4);
    for (int64_t frame = from; frame < to; ++frame) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            const int16_t sample = frame < available ? audio->samples[size_t(frame * channels + channel)] : 0;
            putLE(wav, uint16_t(sample), 2);
        }
    }
    return writeFileAtomically(path, wav.data(), wav.size());
}

bool isFrameFile(const std::string& name) {
    const auto endsWith = [&name](const char* tail) {
        const size_t n = strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return name.rfind("frame_", 0) == 0 && (endsWith(".png") || endsWith(".png.partial"));
}

// Refuses an output directory that holds frames of an earlier run (their mix with this run's
// would go unnoticed), or with --overwrite removes them and the earlier soundtrack.
bool clearOutputDirectory(const CaptureSettings& s) {
    std::error_code error;
    if (!fs::exists(s.outDir, error)) return true;
    if (!fs::is_directory(s.outDir, error)) {
        fprintf(stderr, "player_capture: --out %s: not a directory\n", s.outDir.c_str());
        return false;
    }
    std::vector<fs::path> frames;
    for (fs::directory_iterator it(s.outDir, error), end; !error && it != end; it.increment(error))
        if (isFrameFile(it->path().filename().string())) frames.push_back(it->path());
    if (error) {
        fprintf(stderr, "player_capture: cannot read %s: %s\n", s.outDir.c_str(), error.message().c_str());
        return false;
    }
    if (frames.empty()) return true;
    if (!s.overwrite) {
        fprintf(stderr,
                "player_capture: %s holds %zu frames of an earlier capture; choose another directory, or add "
                "--overwrite to remove them first\n",
                s.outDir.c_str(), frames.size());
        return false;
    }
    for (const fs::path& frame : frames) {
        if (!fs::remove(frame, error) && error) {
            fprintf(stderr, "player_capture: cannot remove %s: %s\n", frame.c_str(), error.message().c_str());
            return false;
        }
    }
    fs::remove(s.outDir + "/soundtrack.wav", error);
    return true;
}

// ffmpeg's arguments for the trial run (`trial`: synthetic inputs of a tenth of a second,
// warnings kept) or for the real one (the frames on standard input, the WAV as the sound).
std::vector<std::string> ffmpegArguments(const Capture& c, bool trial, const std::string& output) {
    const CaptureSettings& s = c.settings;
    const CaptureLayout& l = c.layout;
    const std::string size = std::to_string(l.sourceWidth) + "x" + std::to_string(l.sourceHeight);
    const std::string rate = std::to_string(s.fpsNumerator) + "/" + std::to_string(s.fpsDenominator);
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", trial ? "warning" : "error",
                                  "-y"};
    if (trial) {
        a.insert(a.end(), {"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=" + rate + ":d=0.1,format=bgr0"});
        a.insert(a.end(), {"-f", "lavfi", "-i",
                           "anullsrc=r=" + std::to_string(SILENCE_RATE) + ":cl=stereo:d=0.1,aformat=sample_fmts=s16"});
    } else {
        a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-framerate", rate, "-i", "pipe:0"});
        a.insert(a.end(), {"-i", "file:" + c.wavPath});
    }
    a.insert(a.end(), {"-map", "0:v", "-map", "1:a"});
    // Enlarged by pixel repetition and, for YUV, converted with the BT.709 matrix the file is
    // tagged with, in the same scaler, before the black bars.
    std::string filter;
    if (!l.identity() || c.encoding.yuv) {
        filter = "scale=w=" + std::to_string(l.sourceWidth * l.factor) + ":h=" + std::to_string(l.sourceHeight * l.factor);
        if (!l.identity()) filter += ":flags=neighbor";
        if (c.encoding.yuv) filter += ":out_color_matrix=bt709:out_range=tv,format=" + c.encoding.pixFmt;
        if (l.width != l.sourceWidth * l.factor || l.height != l.sourceHeight * l.factor)
            filter += ",pad=w=" + std::to_string(l.width) + ":h=" + std::to_string(l.height) + ":x=" +
                      std::to_string(l.x) + ":y=" + std::to_string(l.y) + ":color=black";
        a.insert(a.end(), {"-vf", filter});
    }
    a.insert(a.end(), c.encoding.videoArgs.begin(), c.encoding.videoArgs.end());
    a.insert(a.end(), c.encoding.audioArgs.begin(), c.encoding.audioArgs.end());
    a.insert(a.end(), c.encoding.containerArgs.begin(), c.encoding.containerArgs.end());
    a.push_back("file:" + output);
    return a;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

void printIndented(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        fprintf(stderr, "  ffmpeg: %s\n", text.substr(start, end - start).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// Proves that ffmpeg can write the chosen combination: a tenth of a second of black and
// silence through the same filters, encoders and muxer into a file beside the video.
bool checkVideoEncoding(const Capture& c) {
    const std::string trialFile = videoTemporaryName(c.settings.videoFile, "check");
    FfmpegProcess trial;
    std::string errors, status;
    if (!ffmpegStart(ffmpegArguments(c, true, trialFile), false, &trial, &status)) {
        fprintf(stderr, "player_capture: %s\n", status.c_str());
        return false;
    }
    const bool ran = ffmpegFinish(trial, &errors, &status);
    std::error_code ignored;
    fs::remove(trialFile, ignored);
    // ffmpeg replaces a pixel format the encoder cannot take with another, saying so only as a
    // warning: the file would not be what was asked for.
    const size_t substituted = errors.find("Incompatible pixel format");
    if (ran && substituted == std::string::npos) return true;
    fprintf(stderr, "player_capture: ffmpeg cannot write %s with %s (%s):\n", c.settings.videoFile.c_str(),
            joined(c.encoding.videoArgs).c_str(), joined(c.encoding.audioArgs).c_str());
    printIndented(substituted != std::string::npos ? errors.substr(substituted, errors.find('\n', substituted) - substituted)
                                                   : errors.empty() ? status : errors);
    return false;
}

std::string formatSeconds(double seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t whole = int64_t(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                 static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    else
        snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    return text;
}

// The progress of the loop: on a terminal a bar with the frames written, the share of the run
// done, the speed in multiples of real time and the time left, redrawn a few times a second;
// elsewhere a plain line every 30 frames.
void printProgress(Capture& c, int32_t tick, bool last) {
    const CaptureSettings& s = c.settings;
    if (!s.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last) {
        if (c.progressBar ? now - c.lastProgress < std::chrono::milliseconds(200) : c.frameIndex % 30 != 0) return;
    } else if (!c.progressBar && c.progressFrame == c.frameIndex) {
        fputc('\n', stderr);  // this frame's line is up already
        return;
    }
    c.progressFrame = c.frameIndex;
    c.lastProgress = now;
    const double seconds = std::chrono::duration<double>(now - c.startTime).count();
    const int64_t composed = c.frameIndex;
    const int64_t total = c.plan.lastComposed + 1;
    const double done = total > 0 ? double(composed) / double(total) : 1.0;
    const double musicSeconds = double(composed) * double(s.fpsDenominator) / double(s.fpsNumerator);
    const double speed = seconds > 0 ? musicSeconds / seconds : 0.0;
    const double left = composed > 0 ? seconds * double(total - composed) / double(composed) : 0.0;
    if (c.progressBar) {
        constexpr int BAR = 30;
        char bar[BAR + 1];
        const int filled = int(done * BAR);
        for (int i = 0; i < BAR; ++i) bar[i] = i < filled ? '#' : '-';
        bar[BAR] = '\0';
        fprintf(stderr, "\r[%s] %lld/%lld frames %5.1f%%  %5.1fx real time  %s left \x1b[K", bar,
                static_cast<long long>(c.written), static_cast<long long>(c.plan.count()), done * 100, speed,
                formatSeconds(left).c_str());
    } else {
        const double fps = seconds > 0 ? double(composed) / seconds : 0.0;
        fprintf(stderr, "\rframe %lld  tick %d  %5.1f%%  %6.1f fps  %4.0f s left ", static_cast<long long>(composed),
                tick, done * 100, fps, left);
    }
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
    if (!decodeMp3(clock.file.data(), clock.file.size(), &clock.soundtrack, &error)) {
        printf("Error!\n");
        printf("%s\n", error.c_str());
    }
    // What decoded before a failure is heard in the players, so it is the capture's clock too:
    // a track over the decoder's limit gives its first 20 minutes, which outlast the piece.
    clock.decoded = decodedFrameCount(clock.soundtrack) > 0;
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

int capturePrepare(Capture& c) {
    const CaptureSettings& s = c.settings;
    std::string reason;
    if (!captureLayoutFor(s, &c.layout, &reason)) {
        fprintf(stderr, "player_capture: --size/--scale: %s\n", reason.c_str());
        return 2;
    }
    if (!s.outDir.empty() && !clearOutputDirectory(s)) return 1;
    if (!s.videoFile.empty()) {
        const int32_t threads = int32_t(std::max(1u, std::thread::hardware_concurrency()));
        if (!chooseVideoEncoding(s.videoFile, s.video, threads, &c.encoding, &reason)) {
            fprintf(stderr, "player_capture: %s\n", reason.c_str());
            return 2;
        }
        if (!checkVideoEncoding(c)) return 1;
    }
    return -1;
}

bool captureBegin(Capture& c) {
    const CaptureSettings& s = c.settings;
    c.startTime = c.lastProgress = std::chrono::steady_clock::now();
    c.progressBar = isatty(STDERR_FILENO) != 0;
    if (s.native) c.sourceScratch.resize(FRAME_PIXELS);
    if (!s.outDir.empty()) {
        std::error_code error;
        fs::create_directories(s.outDir, error);
        if (error) {
            fprintf(stderr, "player_capture: cannot create %s: %s\n", s.outDir.c_str(), error.message().c_str());
            return false;
        }
        c.wavPath = s.outDir + "/soundtrack.wav";
    } else if (!s.videoFile.empty()) {
        c.wavPath = s.videoFile + ".soundtrack.wav";
        c.wavIsTemporary = true;
    }
    c.begun = true;
    // The sound of the whole range is known before the first frame: ffmpeg reads it as its
    // second input while the frames arrive, so the video is muxed in the same pass.
    if (!c.wavPath.empty() && !writeWav(c, c.wavPath, c.plan.firstWritten, c.plan.lastWritten + 1)) {
        fprintf(stderr, "player_capture: writing %s failed\n", c.wavPath.c_str());
        c.failed = true;
        return false;
    }
    if (!s.outDir.empty()) startPngWriters(s.outDir, c.layout);
    if (!s.videoFile.empty()) {
        c.videoTemp = videoTemporaryName(s.videoFile, "partial");
        std::string reason;
        if (!ffmpegStart(ffmpegArguments(c, false, c.videoTemp), true, &c.ffmpeg, &reason)) {
            fprintf(stderr, "player_capture: %s\n", reason.c_str());
            c.failed = true;
            return false;
        }
    }
    return true;
}

bool captureFrame(Capture& c, const Engine* engine, const uint16_t* frame) {
    const CaptureSettings& s = c.settings;
    const int64_t index = c.frameIndex;
    if (index >= c.plan.firstWritten && index <= c.plan.lastWritten && c.plan.firstWritten >= 0) {
        const uint32_t* screen = engine_screen(engine);
        const int64_t number = index - c.plan.firstWritten;
        if (s.hashes)
            printf("frame %lld tick %d %016llx\n", static_cast<long long>(number), engine_tick(engine),
                   static_cast<unsigned long long>(s.native ? frameHash(frame) : screenHash(screen)));
        const uint32_t* source = screen;
        if (s.native && (!s.outDir.empty() || c.ffmpeg.input >= 0)) {
            frameToSource(frame, c.sourceScratch.data());
            source = c.sourceScratch.data();
        }
        if (!s.outDir.empty() && !queuePngFrame(source, number)) {
            c.failed = true;  // reported when the writers finish
            return false;
        }
        if (c.ffmpeg.input >= 0 &&
            !ffmpegWrite(c.ffmpeg, source, size_t(c.layout.sourceWidth) * size_t(c.layout.sourceHeight) * 4))
            c.failed = true;  // ffmpeg has ended: its reason is reported at the finish
        ++c.written;
    }
    ++c.frameIndex;
    c.lastTick = engine_tick(engine);
    printProgress(c, c.lastTick, false);
    return !c.failed;
}

int captureFinish(Capture& c, bool interrupted) {
    const CaptureSettings& s = c.settings;
    if (!c.begun || c.finished) return c.failed || interrupted ? 1 : 0;
    c.finished = true;
    if (c.frameIndex > 0) printProgress(c, c.lastTick, true);
    std::error_code ignored;
    bool pngOk = true;
    if (!s.outDir.empty() && !finishPngWriters()) {
        fprintf(stderr, "player_capture: writing PNG frames to %s failed\n", s.outDir.c_str());
        pngOk = false;
        c.failed = true;
    }

    bool videoKept = false;
    if (c.ffmpeg.pid > 0) {
        if (interrupted) {
            ffmpegKill(c.ffmpeg);
        } else {
            std::string errors, status;
            const bool ok = ffmpegFinish(c.ffmpeg, &errors, &status);
            if (!ok) {
                fprintf(stderr, "player_capture: ffmpeg failed (%s) writing %s%s\n", status.c_str(),
                        s.videoFile.c_str(), errors.empty() ? "" : ":");
                if (!errors.empty()) printIndented(errors);
                c.failed = true;
            } else if (!c.failed) {
                fs::rename(c.videoTemp, s.videoFile, ignored);
                if (ignored) {
                    fprintf(stderr, "player_capture: cannot rename %s to %s: %s\n", c.videoTemp.c_str(),
                            s.videoFile.c_str(), ignored.message().c_str());
                    c.failed = true;
                } else {
                    videoKept = true;
                }
            }
        }
    }
    if (!c.videoTemp.empty() && !videoKept) fs::remove(c.videoTemp, ignored);

    const bool complete = !interrupted && !c.failed;
    if (c.wavIsTemporary) {
        fs::remove(c.wavPath, ignored);
    } else if (!c.wavPath.empty() && !complete) {
        // The soundtrack of the frames that were written, and of nothing else.
        if (c.written == 0) {
            fs::remove(c.wavPath, ignored);
        } else if (!writeWav(c, c.wavPath, c.plan.firstWritten, c.plan.firstWritten + c.written)) {
            fprintf(stderr, "player_capture: writing %s failed\n", c.wavPath.c_str());
            fs::remove(c.wavPath, ignored);
        }
    }

    // What the run leaves behind.
    const double seconds = double(c.written) * double(s.fpsDenominator) / double(s.fpsNumerator);
    if (interrupted)
        fprintf(stderr, "player_capture: interrupted after %lld of %lld frames\n", static_cast<long long>(c.written),
                static_cast<long long>(c.plan.count()));
    fprintf(stderr, "player_capture: %lld frames written", static_cast<long long>(c.written));
    if (c.written > 0)
        fprintf(stderr, " (frames %lld to %lld of the piece, %.3f s)", static_cast<long long>(c.plan.firstWritten),
                static_cast<long long>(c.plan.firstWritten + c.written - 1), seconds);
    fprintf(stderr, "\n");
    if (!s.outDir.empty() && c.written > 0 && pngOk)
        fprintf(stderr, "player_capture: kept %s/frame_000000.png to frame_%06lld.png and soundtrack.wav\n",
                s.outDir.c_str(), static_cast<long long>(c.written - 1));
    if (videoKept) fprintf(stderr, "player_capture: wrote %s\n", s.videoFile.c_str());
    else if (!s.videoFile.empty()) fprintf(stderr, "player_capture: %s not written\n", s.videoFile.c_str());
    return complete ? 0 : 1;
}
