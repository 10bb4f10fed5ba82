/*
 * Parses player_capture's command line into a CaptureSettings with getopt_long, which takes long
 * options and -h. Each option's value goes through a small checker: a base-10 integer, a rate N or
 * N/D, a size WxH, or a time of digits and colons. The settings are then checked against each
 * other: the ranges must not be empty, and the encoder options need --video. The same file
 * converts a frame number to music milliseconds and to audio samples, multiplying before dividing
 * so the rational rate stays exact.
 */
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/capture.h"
#include "app/option_errors.h"
#include "build_info.h"

namespace {

// Printed whole on standard output by --help or -h, after which parsing ends with exit code 0 and
// the rest of the line is not looked at.
const char* const HELP =
    "Usage: player_capture [options]\n"
    "Renders the demo in the current directory (DATA/ and data/ as for the players) frame by\n"
    "frame, exactly on the music's clock, and faster than real time.\n"
    "\n"
    "What to render:\n"
    "  --fps N | --fps N/D   frame rate, a whole number or a fraction such as 60000/1001 (default 60)\n"
    "  --from TIME           write only frames whose music time is at least TIME\n"
    "  --to TIME             write only frames whose music time is before TIME\n"
    "                        (TIME in seconds, 75.5, or minutes and seconds, 1:15.500)\n"
    "  --from-tick T         write only frames whose tick is at least T\n"
    "  --to-tick T           write only frames whose tick is at most T\n"
    "  --frames N            stop after writing N frames\n"
    "  --native              the 320x240 composed frames instead of the 640x480 screen\n"
    "  --size WxH            frames of exactly W x H: the picture enlarged by the largest whole\n"
    "                        factor that fits, every pixel a sharp block, black bars around it\n"
    "  --scale N             the picture enlarged N times (within --size when both are given)\n"
    "\n"
    "Where to write it:\n"
    "  --out DIR             DIR/frame_000000.png, frame_000001.png, ... (numbered from 0 at the\n"
    "                        first written frame) and DIR/soundtrack.wav of exactly those frames;\n"
    "                        a DIR holding frames already is refused\n"
    "  --overwrite           remove the frames DIR holds already instead of refusing it\n"
    "  --video FILE          encode FILE with ffmpeg, the soundtrack included; the extension\n"
    "                        chooses the defaults: .mkv lossless FFV1 + FLAC, .mp4 H.264 High\n"
    "                        yuv420p + AAC 320 kb/s for the web, .webm VP9 + Opus\n"
    "  --codec NAME          ffmpeg video encoder instead of the container's (libx264, ffv1,\n"
    "                        libx264rgb with --crf 0 for fast lossless video, ...)\n"
    "  --pix-fmt NAME        pixel format for the encoder (yuv420p, yuv444p, ...)\n"
    "  --audio-codec NAME    ffmpeg audio encoder instead of the container's (flac, aac, libopus, ...)\n"
    "  --crf N               quality of a lossy encoder (lower is better; libx264 default 18)\n"
    "  --preset NAME         libx264/libx265 preset (default: ultrafast with CABAC and 8x8 transforms)\n"
    "\n"
    "Reporting:\n"
    "  --hashes              print \"frame N tick T HASH\" for every written frame, N numbered as the\n"
    "                        files (64-bit FNV-1a of the frame's pixels: 16-bit little-endian with\n"
    "                        --native, else 0x00RRGGBB)\n"
    "  --quiet               no progress\n"
    "  --help                this text\n"
    "  --version             print the program's version and exit\n"
    "\n"
    "Without --out or --video the frames are composed and nothing is written (a speed test).\n"
    "Ctrl-C or SIGTERM stops at a frame boundary: the frames written and a soundtrack.wav for\n"
    "them stay, an unfinished video is removed, and the exit status is 1.\n";

// Accepts only a whole base-10 number with nothing after it, so "12x" and "" fail. strtoll still
// takes a sign and leading spaces, so the callers check the ranges themselves.
bool parseInteger(const char* text, int64_t* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll sets errno only on overflow, so a value left over from an earlier call would
    // otherwise reject a good number.
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

// "60000/1001" gives 60000 and 1001. A plain "60" keeps the denominator 1. Both parts must be
// within 1..1000000, so "0" and "60/0" are refused.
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

// Splits at the first 'x' or 'X': "1440x1080" gives 1440 and 1080, while "x1080" fails on its
// empty width. Each side must be within 1..16384.
bool parseSize(const char* text, int32_t* width, int32_t* height) {
    if (!text) return false;
    const std::string s = text;
    const size_t x = s.find_first_of("xX");
    int64_t w = 0, h = 0;
    if (x == std::string::npos || !parseInteger(s.substr(0, x).c_str(), &w) || !parseInteger(s.substr(x + 1).c_str(), &h))
        return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// A whole number of digits from `text`, stopping at the first other character.
const char* digits(const char* text, int64_t* value, int* count) {
    *value = 0;
    *count = 0;
    // Stops after 12 digits, so the value stays below 10^12 and cannot overflow. A 13th digit is
    // left in the text, and parseCaptureTime then refuses it as a stray character.
    while (*text >= '0' && *text <= '9' && *count < 12) {
        *value = *value * 10 + (*text - '0');
        ++*count;
        ++text;
    }
    return text;
}

// Returns 2, the exit code that parseCaptureArguments passes on for every usage error.
int usageError(const char* flag, const char* why) {
    fprintf(stderr, "player_capture: %s: %s (see --help)\n", flag, why);
    return 2;
}


// Starts at 256 so that no option id equals a character getopt_long returns, such as 'h', ':' or
// '?'.
enum CaptureOption {
    OPTION_VERSION = 256,
    OPTION_NATIVE,
    OPTION_HASHES,
    OPTION_QUIET,
    OPTION_FPS,
    OPTION_OUT,
    OPTION_VIDEO,
    OPTION_CODEC,
    OPTION_FRAMES,
    OPTION_OVERWRITE,
    OPTION_PIX_FMT,
    OPTION_AUDIO_CODEC,
    OPTION_PRESET,
    OPTION_CRF,
    OPTION_SIZE,
    OPTION_SCALE,
    OPTION_FROM,
    OPTION_TO,
    OPTION_FROM_TICK,
    OPTION_TO_TICK,
};

// Every flag pointer is null, so getopt_long returns the entry's val as the id. The list ends with
// an all-zero entry.
const option CAPTURE_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"native", no_argument, nullptr, OPTION_NATIVE},
    {"hashes", no_argument, nullptr, OPTION_HASHES},
    {"quiet", no_argument, nullptr, OPTION_QUIET},
    {"fps", required_argument, nullptr, OPTION_FPS},
    {"out", required_argument, nullptr, OPTION_OUT},
    {"video", required_argument, nullptr, OPTION_VIDEO},
    {"codec", required_argument, nullptr, OPTION_CODEC},
    {"frames", required_argument, nullptr, OPTION_FRAMES},
    {"overwrite", no_argument, nullptr, OPTION_OVERWRITE},
    {"pix-fmt", required_argument, nullptr, OPTION_PIX_FMT},
    {"audio-codec", required_argument, nullptr, OPTION_AUDIO_CODEC},
    {"preset", required_argument, nullptr, OPTION_PRESET},
    {"crf", required_argument, nullptr, OPTION_CRF},
    {"size", required_argument, nullptr, OPTION_SIZE},
    {"scale", required_argument, nullptr, OPTION_SCALE},
    {"from", required_argument, nullptr, OPTION_FROM},
    {"to", required_argument, nullptr, OPTION_TO},
    {"from-tick", required_argument, nullptr, OPTION_FROM_TICK},
    {"to-tick", required_argument, nullptr, OPTION_TO_TICK},
    {nullptr, 0, nullptr, 0},
};

// ":": report a missing value as ':' rather than '?'.
constexpr const char* CAPTURE_SHORT_OPTIONS = ":h";

// "--name" of an option, for messages.
std::string flagOf(int id) {
    if (id == 'h') return "--help";
    // A linear scan of the table. The closing entry has no name and is skipped, so an id that is
    // not in the table gives "?".
    for (const option& o : CAPTURE_OPTIONS) {
        if (o.name && o.val == id) return std::string("--") + o.name;
    }
    return "?";
}

}  // namespace

int parseCaptureArguments(int argc, char** argv, CaptureSettings* settings) {
    CaptureSettings& s = *settings;
    opterr = 0;  // the messages are ours
    optind = 0;  // a fresh scan, whatever parsed before
    int id = 0;
    while ((id = getopt_long(argc, argv, CAPTURE_SHORT_OPTIONS, CAPTURE_OPTIONS, nullptr)) != -1) {
        const char* value = optarg;
        // getopt_long returns '?' for an unknown option and for a value given to an option that
        // takes none; refusedOption tells which of the two it was.
        if (id == '?') {
            const RefusedOption refused = refusedOption(argv, CAPTURE_SHORT_OPTIONS, CAPTURE_OPTIONS);
            return usageError(refused.option.c_str(), refused.valueNotTaken ? "takes no value" : "unknown option");
        }
        if (id == ':') {
            id = optopt;  // the option whose value is missing: its own message below
            value = nullptr;
        }
        // Looked up after the ':' case has set id to optopt, so a missing value is reported under
        // the option that needs it.
        const std::string flagText = flagOf(id);
        const char* flag = flagText.c_str();
        const bool given = value != nullptr;
        // An option given twice keeps its last value, since each case simply assigns.
        switch (id) {
            case 'h':
                fputs(HELP, stdout);
                return 0;
            case OPTION_VERSION:
                puts("player_capture " DEMO_VERSION);
                return 0;
            case OPTION_NATIVE: s.native = true; break;
            case OPTION_HASHES: s.hashes = true; break;
            case OPTION_QUIET: s.progress = false; break;
            case OPTION_OVERWRITE: s.overwrite = true; break;
            case OPTION_FPS:
                // A missing value arrives as null and fails here like a malformed one.
                if (!parseRate(value, &s.fpsNumerator, &s.fpsDenominator))
                    return usageError(flag, "needs a rate such as 60 or 60000/1001");
                break;
            case OPTION_OUT:
                if (!given || !*value) return usageError(flag, "needs a directory");
                s.outDir = value;
                break;
            case OPTION_VIDEO:
                if (!given || !*value) return usageError(flag, "needs a file name");
                s.videoFile = value;
                break;
            case OPTION_CODEC:
                if (!given || !*value) return usageError(flag, "needs an ffmpeg codec name");
                s.video.codec = value;
                break;
            case OPTION_FRAMES:
                // "0" or "-5" is refused: only a count of 1 or more limits the run.
                if (!parseInteger(value, &s.maxFrames) || s.maxFrames < 1)
                    return usageError(flag, "needs a frame count of at least 1");
                break;
            case OPTION_PIX_FMT:
                if (!given || !*value) return usageError(flag, "needs an ffmpeg pixel format name");
                s.video.pixFmt = value;
                break;
            case OPTION_AUDIO_CODEC:
                if (!given || !*value) return usageError(flag, "needs an ffmpeg audio codec name");
                s.video.audioCodec = value;
                break;
            case OPTION_PRESET:
                if (!given || !*value) return usageError(flag, "needs a preset name");
                s.video.preset = value;
                break;
            case OPTION_CRF: {
                int64_t crf = 0;
                // Any value of 0 or more later counts as given when the video options are checked
                // below.
                if (!parseInteger(value, &crf) || crf < 0 || crf > 63)
                    return usageError(flag, "needs a number from 0 to 63");
                s.video.crf = int32_t(crf);
                break;
            }
            case OPTION_SIZE:
                if (!parseSize(value, &s.width, &s.height))
                    return usageError(flag, "needs a size such as 1440x1080");
                break;
            case OPTION_SCALE: {
                int64_t factor = 0;
                if (!parseInteger(value, &factor) || factor < 1 || factor > 64)
                    return usageError(flag, "needs a whole factor from 1 to 64");
                s.scale = int32_t(factor);
                break;
            }
            case OPTION_FROM:
                // Stored as whole milliseconds. --from is inclusive and --to exclusive, as checked
                // below.
                if (!parseCaptureTime(value, &s.fromMs))
                    return usageError(flag, "needs a time such as 75.5 or 1:15.500");
                break;
            case OPTION_TO:
                if (!parseCaptureTime(value, &s.toMs))
                    return usageError(flag, "needs a time such as 75.5 or 1:15.500");
                break;
            case OPTION_FROM_TICK:
                // Any 64-bit value is taken, negative ones included; the tick range is inclusive
                // at both ends.
                if (!parseInteger(value, &s.fromTick)) return usageError(flag, "needs a tick");
                break;
            case OPTION_TO_TICK:
                if (!parseInteger(value, &s.toTick)) return usageError(flag, "needs a tick");
                break;
            default:
                return usageError(argv[optind - 1], "unknown option");
        }
    }
    // The demo is the working directory's: nothing else is taken.
    if (optind < argc) return usageError(argv[optind], "unknown option");
    // Equal times are refused because the half-open range [from, to) would hold no frame.
    if (s.fromMs >= s.toMs) return usageError("--to", "must be later than --from");
    // Equal ticks are allowed: the inclusive range then holds that one tick.
    if (s.fromTick > s.toTick) return usageError("--to-tick", "must not be before --from-tick");
    const bool videoOptions = !s.video.codec.empty() || !s.video.pixFmt.empty() || !s.video.audioCodec.empty() ||
                              !s.video.preset.empty() || s.video.crf >= 0;
    // The encoder options are reported together, because any of them without --video would have no
    // effect.
    if (videoOptions && s.videoFile.empty())
        return usageError("--codec, --pix-fmt, --audio-codec, --crf, --preset", "apply to --video only");
    if (s.overwrite && s.outDir.empty()) return usageError("--overwrite", "applies to --out only");
    return -1;
}

// Besides seconds and minutes:seconds, also takes hours:minutes:seconds. "1:15.500" gives the
// fields 1 and 15 and the fraction 500, so 75500 ms; "75.5" also gives 75500.
bool parseCaptureTime(const char* text, int64_t* ms) {
    if (!text || !*text) return false;
    // Up to two fields before the seconds: [[hours:]minutes:]seconds[.fraction].
    int64_t fields[3] = {0, 0, 0};
    int fieldCount = 0;
    const char* p = text;
    for (;;) {
        int count = 0;
        int64_t value = 0;
        p = digits(p, &value, &count);
        // Refuses an empty field, as in "1::2" or ":5", and a fourth field.
        if (count == 0 || fieldCount == 3) return false;
        fields[fieldCount++] = value;
        if (*p != ':') break;
        ++p;
    }
    int64_t fraction = 0;
    if (*p == '.') {
        int count = 0;
        p = digits(p + 1, &fraction, &count);
        if (count == 0 || count > 3) return false;  // whole milliseconds at most
        // Pads the fraction to milliseconds: ".5" becomes 500 and ".05" becomes 50.
        for (; count < 3; ++count) fraction *= 10;
    }
    if (*p != '\0') return false;
    int64_t seconds = fields[fieldCount - 1];
    if (fieldCount >= 2) {
        // Seconds must be below 60 once minutes are given, but minutes are only limited when hours
        // are given, so "90:00" is 5400 s.
        if (seconds >= 60) return false;
        const int64_t minutes = fields[fieldCount - 2];
        if (fieldCount == 3 && minutes >= 60) return false;
        seconds += minutes * 60 + (fieldCount == 3 ? fields[0] * 3600 : 0);
    }
    // Times beyond 100 hours (360000 s) are refused.
    if (seconds > 100LL * 3600) return false;
    *ms = seconds * 1000 + fraction;
    return true;
}

// Multiplies before dividing so the floor is exact. At 60000/1001, frame 1 gives 1000 x 1001 /
// 60000 = 16.68, so 16 ms, and frame 60 gives exactly 1001 ms. parseRate's bounds keep the product
// inside 64 bits, and the result is clamped to int32.
int32_t captureTimeMs(const CaptureSettings& settings, int64_t frame) {
    const int64_t ms = frame * 1000 * settings.fpsDenominator / settings.fpsNumerator;
    return ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

// Floors the frame's start in samples. At 44100 Hz and 60000/1001 fps, frame 1 gives 44100 x 1001
// / 60000 = 735.7, so 735. Differences between consecutive frames therefore add up exactly to the
// range's length.
int64_t captureSampleAt(const CaptureSettings& settings, int64_t frame, int64_t rate) {
    return frame * rate * settings.fpsDenominator / settings.fpsNumerator;
}
