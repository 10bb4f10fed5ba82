/*
 * Turns the players' argv into a PlayerOptions with getopt_long, checking each value as it arrives
 * and reporting the first bad one on standard error. parsePlayerOptions fills a local copy and
 * hands it back only on PLAY. Times for --start and --loop go through parseMusicTime, which builds
 * on parseDigits, and --help prints playerHelp. After the options, at most one operand names the
 * demo directory.
 */
#include "app/player_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/option_errors.h"

namespace {

// Long options without a short form get values above any character.
enum OptionId {
    // Short options take their letters as values, the same characters getopt_long returns for
    // them, so one case handles both -z and --zoom.
    OPTION_HELP = 'h',
    OPTION_VERSION = 'V',
    OPTION_FULLSCREEN = 'f',
    OPTION_WINDOW = 'w',
    OPTION_ZOOM = 'z',
    OPTION_START = 's',
    OPTION_MUTE = 'm',
    OPTION_NO_VSYNC = 256,
    OPTION_INTEGER_SCALE,
    OPTION_LOOP,
    OPTION_WATCH,
    OPTION_AV_OFFSET,
};

// Each entry has a null flag, so getopt_long returns the entry's last field, its OptionId, when
// the long name matches.
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"fullscreen", no_argument, nullptr, OPTION_FULLSCREEN},
    {"window", no_argument, nullptr, OPTION_WINDOW},
    {"zoom", required_argument, nullptr, OPTION_ZOOM},
    {"start", required_argument, nullptr, OPTION_START},
    {"mute", no_argument, nullptr, OPTION_MUTE},
    {"no-vsync", no_argument, nullptr, OPTION_NO_VSYNC},
    {"integer-scale", no_argument, nullptr, OPTION_INTEGER_SCALE},
    {"loop", required_argument, nullptr, OPTION_LOOP},
    {"watch", no_argument, nullptr, OPTION_WATCH},
    {"av-offset", required_argument, nullptr, OPTION_AV_OFFSET},
    {nullptr, 0, nullptr, 0},
};
// "+": stop at the first operand (DEMO_DIR); ":": report a missing value as ':'.
constexpr const char* SHORT_OPTIONS = "+:hVfwz:s:m";

// Caps a parsed time so that the int32_t result of parseMusicTime is exact. With six digits of
// minutes, the int64_t total could otherwise reach about 6*10^10.
constexpr int64_t MAX_TIME_MS = INT32_MAX;

// A whole number of at most `maxDigits` digits, all of `text` from `begin` to `end`.
bool parseDigits(const char* begin, const char* end, int maxDigits, int64_t* value) {
    // The length bound keeps the result far from overflow (at most 999999 for six digits). An
    // empty span counts as a failure, so "1:" and "1." are refused.
    if (begin == end || end - begin > maxDigits) return false;
    int64_t result = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        result = result * 10 + (*p - '0');
    }
    *value = result;
    return true;
}

// Prints "program: what (see --help)" and returns ERROR, so each check can end the parse with a
// single return.
ParseOutcome usageError(const char* program, const std::string& what) {
    fprintf(stderr, "%s: %s (see --help)\n", program, what.c_str());
    return ParseOutcome::ERROR;
}

}  // namespace

// Splits at the first colon (minutes before it), then at the first dot after it (seconds before,
// fraction after). For "1:15.25": minutes 1, seconds 15, fraction 250, total (60 + 15) * 1000 +
// 250 = 75250. Without a colon, "75" gives 75000. *ms is written only on success.
bool parseMusicTime(const char* text, int32_t* ms) {
    if (!text) return false;
    const char* end = text + strlen(text);
    const char* colon = strchr(text, ':');
    int64_t minutes = 0;
    const char* secondsStart = text;
    if (colon) {
        if (!parseDigits(text, colon, 6, &minutes)) return false;
        secondsStart = colon + 1;
    }
    const char* dot = strchr(secondsStart, '.');
    const char* secondsEnd = dot ? dot : end;
    int64_t seconds = 0;
    // After a colon the seconds are at most two digits and below 60. Without one they may have up
    // to six digits, so "90" is valid but "1:90" is not.
    if (!parseDigits(secondsStart, secondsEnd, colon ? 2 : 6, &seconds)) return false;
    if (colon && seconds >= 60) return false;
    int64_t fraction = 0;
    if (dot) {
        const int64_t digits = end - (dot + 1);
        if (!parseDigits(dot + 1, end, 3, &fraction)) return false;
        // Scales the fraction to milliseconds by its digit count: ".5" gives 500, ".05" gives 50
        // and ".125" stays 125.
        for (int64_t d = digits; d < 3; ++d) fraction *= 10;
    }
    const int64_t total = (minutes * 60 + seconds) * 1000 + fraction;
    if (total > MAX_TIME_MS) return false;
    *ms = int32_t(total);
    return true;
}

std::string playerHelp(const char* program) {
    std::string text = std::string("Usage: ") + program + " [OPTIONS] [DEMO_DIR]\n";
    text +=
        "Plays the demo in DEMO_DIR (default: the current directory): DATA/SCRIPTS/Script.scr,\n"
        "DATA/PCX/NOOBJ.PCX, the pictures the script names and data/music/quimbole.mp3, in any\n"
        "letter case.\n"
        "\n"
        "Options:\n"
        "  -f, --fullscreen      start fullscreen\n"
        "  -w, --window          start in a window\n"
        "  -z, --zoom=N          window zoom 1, 2 or 4 (shrunk to the largest that fits the screen)\n"
        "  -s, --start=TIME      begin at music time TIME (seconds, or mm:ss.mmm)\n"
        "  -m, --mute            play without sound (the music's clock still runs)\n"
        "      --no-vsync        do not wait for the display's refresh\n"
        "      --integer-scale   scale the picture by whole numbers only\n"
        "      --loop=A:B        play from A to B over and over (times as for --start; A before B)\n"
        "      --watch           reload the script, pictures and soundtrack when they change on disk\n"
        "      --av-offset=MS    show the picture MS milliseconds later than the sound (negative:\n"
        "                        earlier), -1000 to 1000, for a display or sound path whose delay\n"
        "                        the player cannot know\n"
        "  -h, --help            this text\n"
        "  -V, --version         the program's version\n"
        "\n"
        "Keys:\n"
        "  Escape                end the run\n"
        "  Space                 pause / resume\n"
        "  Left / Right          seek 5 s back / forward\n"
        "  Shift+Left / Right    one tick back / forward (frame by frame while paused)\n"
        "  Page Up / Page Down   seek 30 s back / forward\n"
        "  Home                  back to the start\n"
        "  Alt+Enter, F11        fullscreen / window\n"
        "  1, 2, 4               window zoom\n"
        "  F12                   screenshot (PNG in the current directory)\n"
        "  Tab                   overlay with time, tick, frames per second and state\n"
        "  [ / ]                 loop in / out point at the current time\n"
        "  \\                     looping on / off\n"
        "  - / =                 picture 5 ms earlier / later against the sound (--av-offset)\n"
        "\n"
        "Exit status: 0 when the piece ends or the viewer ends it (Escape, closing the window,\n"
        "Ctrl+C, SIGTERM); 1 when the display cannot be opened or there is no demo to play;\n"
        "2 for a usage error.\n";
    return text;
}

ParseOutcome parsePlayerOptions(int argc, char** argv, const char* program, const char* version,
                                PlayerOptions* options) {
    // Copied into *options only at the end, so a help, version or error outcome leaves the
    // caller's struct as it was.
    PlayerOptions parsed;
    // getopt_long keeps its position in globals; start afresh for every parse.
    optind = 0;
    // Silences getopt_long's own messages, so each problem is reported once, through usageError.
    opterr = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (id == -1) break;
        switch (id) {
            // Help and version end the parse at once. Options before them have already been
            // checked and later ones have not, so "--zoom=3 --help" is an error but "--help
            // --zoom=3" prints help.
            case OPTION_HELP:
                fputs(playerHelp(program).c_str(), stdout);
                return ParseOutcome::EXIT;
            case OPTION_VERSION:
                printf("%s %s\n", program, version);
                return ParseOutcome::EXIT;
            case OPTION_FULLSCREEN:
                parsed.startMode = StartMode::FULLSCREEN;
                break;
            case OPTION_WINDOW:
                parsed.startMode = StartMode::WINDOW;
                break;
            case OPTION_ZOOM:
                // Exact matches reject "02", "2x" and "3" before atoi runs, since atoi would
                // accept a numeric prefix.
                if (strcmp(optarg, "1") != 0 && strcmp(optarg, "2") != 0 && strcmp(optarg, "4") != 0)
                    return usageError(program, std::string("--zoom: ") + optarg + " is not 1, 2 or 4");
                parsed.zoom = atoi(optarg);
                break;
            case OPTION_START:
                if (!parseMusicTime(optarg, &parsed.startMs))
                    return usageError(program, std::string("--start: ") + optarg + " is not a time such as 75 or 1:15.250");
                break;
            case OPTION_MUTE:
                parsed.mute = true;
                break;
            case OPTION_NO_VSYNC:
                parsed.vsync = false;
                break;
            case OPTION_INTEGER_SCALE:
                parsed.integerScale = true;
                break;
            case OPTION_LOOP: {
                const char* text = optarg;
                const char* separator = strrchr(text, ':');
                // A:B where A and B may themselves hold a colon (mm:ss): split at the colon that
                // leaves two valid times.
                bool ok = false;
                // Tries each colon from the left and stops at the first split where both halves
                // parse. For "1:00:2:00", the first colon leaves "00:2:00", which fails. The
                // second gives 60000 and 120000.
                for (const char* p = strchr(text, ':'); p && !ok; p = strchr(p + 1, ':')) {
                    const std::string from(text, size_t(p - text));
                    ok = parseMusicTime(from.c_str(), &parsed.loopFromMs) && parseMusicTime(p + 1, &parsed.loopToMs);
                }
                // Text with no valid split is refused, and so is a range whose start is not before
                // its end.
                if (!separator || !ok || parsed.loopFromMs >= parsed.loopToMs)
                    return usageError(program, std::string("--loop: ") + text + " is not A:B with A before B");
                parsed.loop = true;
                break;
            }
            case OPTION_WATCH:
                parsed.watch = true;
                break;
            case OPTION_AV_OFFSET: {
                // An optional sign is stripped first. Four digits allow "1000" itself, and the
                // magnitude check bounds the value to the limit, so "-250" gives -250 and "1001"
                // is refused.
                const bool negative = optarg[0] == '-';
                const char* digits = negative || optarg[0] == '+' ? optarg + 1 : optarg;
                int64_t magnitude = 0;
                if (!parseDigits(digits, digits + strlen(digits), 4, &magnitude) || magnitude > AV_OFFSET_LIMIT_MS)
                    return usageError(program, std::string("--av-offset: ") + optarg +
                                                   " is not a whole number of milliseconds from -1000 to 1000");
                parsed.avOffsetMs = int32_t(negative ? -magnitude : magnitude);
                break;
            }
            case ':':
                // With ':' leading the option string, a missing value comes back as ':'. optind
                // has already moved past the option, so argv[optind - 1] is the option as typed,
                // such as "--zoom".
                return usageError(program, std::string(argv[optind - 1]) + " needs a value");
            default: {
                // An unknown option, or a value given to one that takes none (--mute=yes).
                const RefusedOption refused = refusedOption(argv, SHORT_OPTIONS, LONG_OPTIONS);
                return usageError(program, refused.valueNotTaken ? refused.option + " takes no value"
                                                                 : "invalid option " + refused.option);
            }
        }
    }
    // '+' makes getopt_long stop at the first operand, so anything after DEMO_DIR, even an option,
    // counts as a second operand. For example, "player DIR -f" fails with "more than one demo
    // directory: -f".
    if (optind < argc) {
        parsed.demoDir = argv[optind++];
        parsed.demoDirGiven = true;
    }
    if (optind < argc) return usageError(program, std::string("more than one demo directory: ") + argv[optind]);
    *options = parsed;
    return ParseOutcome::PLAY;
}
