#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/capture.h"
#include "build_info.h"

namespace {

const char* const HELP =
    "Usage: player_capture [options]\n"
    "Renders the demo in the current directory (DATA/ and data/ as for the players) frame by\n"
    "frame, exactly on the music's clock, and faster than real time.\n"
    "\n"
    "  --fps N | --fps N/D   frame rate, a whole number or a fraction such as 60000/1001 (default 60)\n"
    "  --out DIR             write DIR/frame_NNNNNN.png (N = frame index from 0) and DIR/soundtrack.wav\n"
    "  --native              write the 320x240 composed frames instead of the 640x480 screen\n"
    "  --frames N            stop after writing N frames\n"
    "  --from-tick T         write only frames whose tick is at least T\n"
    "  --to-tick T           write only frames whose tick is at most T\n"
    "  --video FILE          pipe the frames to ffmpeg and write FILE with the soundtrack muxed in\n"
    "  --codec NAME          ffmpeg video codec for --video (default: ffv1, lossless)\n"
    "  --hashes              print \"frame N tick T HASH\" for every written frame (64-bit FNV-1a of\n"
    "                        the frame's pixels: 16-bit little-endian with --native, else 0x00RRGGBB)\n"
    "  --quiet               no progress line\n"
    "  --help                this text\n"
    "  --version             print the program's version and exit\n"
    "\n"
    "Without --out or --video the frames are composed and nothing is written (a speed test).\n";

bool parseInteger(const char* text, int64_t* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

bool parseRate(const char* text, int64_t* numerator, int64_t* denominator) {
    if (!text) return false;
    const std::string s = text;
    const size_t slash = s.find('/');
    int64_t n = 0, d = 1;
    if (slash == std::string::npos) {
        if (!parseInteger(text, &n)) return false;
    } else if (!parseInteger(s.substr(0, slash).c_str(), &n) || !parseInteger(s.substr(slash + 1).c_str(), &d)) {
        return false;
    }
    // Bounded so that frame x 1000 x denominator stays far inside 64 bits.
    if (n < 1 || d < 1 || n > 1000000 || d > 1000000) return false;
    *numerator = n;
    *denominator = d;
    return true;
}

int usageError(const char* flag, const char* why) {
    fprintf(stderr, "player_capture: %s: %s (see --help)\n", flag, why);
    return 2;
}

}  // namespace

int parseCaptureArguments(int argc, char** argv, CaptureSettings* settings) {
    CaptureSettings& s = *settings;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto takesValue = [&]() {
            ++i;
            return value != nullptr;
        };
        if (!strcmp(flag, "--help") || !strcmp(flag, "-h")) {
            fputs(HELP, stdout);
            return 0;
        } else if (!strcmp(flag, "--version")) {
            puts("player_capture " DEMO_VERSION);
            return 0;
        } else if (!strcmp(flag, "--native")) {
            s.native = true;
        } else if (!strcmp(flag, "--hashes")) {
            s.hashes = true;
        } else if (!strcmp(flag, "--quiet")) {
            s.progress = false;
        } else if (!strcmp(flag, "--fps")) {
            if (!takesValue() || !parseRate(value, &s.fpsNumerator, &s.fpsDenominator))
                return usageError(flag, "needs a rate such as 60 or 60000/1001");
        } else if (!strcmp(flag, "--out")) {
            if (!takesValue() || !*value) return usageError(flag, "needs a directory");
            s.outDir = value;
        } else if (!strcmp(flag, "--video")) {
            if (!takesValue() || !*value) return usageError(flag, "needs a file name");
            s.videoFile = value;
        } else if (!strcmp(flag, "--codec")) {
            if (!takesValue() || !*value) return usageError(flag, "needs an ffmpeg codec name");
            s.videoCodec = value;
        } else if (!strcmp(flag, "--frames")) {
            if (!takesValue() || !parseInteger(value, &s.maxFrames) || s.maxFrames < 1)
                return usageError(flag, "needs a frame count of at least 1");
        } else if (!strcmp(flag, "--from-tick")) {
            if (!takesValue() || !parseInteger(value, &s.fromTick)) return usageError(flag, "needs a tick");
        } else if (!strcmp(flag, "--to-tick")) {
            if (!takesValue() || !parseInteger(value, &s.toTick)) return usageError(flag, "needs a tick");
        } else {
            return usageError(flag, "unknown option");
        }
    }
    return -1;
}

int32_t captureTimeMs(const CaptureSettings& settings, int64_t frame) {
    const int64_t ms = frame * 1000 * settings.fpsDenominator / settings.fpsNumerator;
    return ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

int64_t captureSampleAt(const CaptureSettings& settings, int64_t frame, int64_t rate) {
    return frame * rate * settings.fpsDenominator / settings.fpsNumerator;
}
