// The players' command line: player_fs and player_win [OPTIONS] [DEMO_DIR], parsed by one
// parser in the GNU style (--opt=value and --opt value, short options, -- ends the options).
#pragma once
#include <cstdint>
#include <string>

// Where the player's window starts.
enum class StartMode { DEFAULT, FULLSCREEN, WINDOW };

struct PlayerOptions {
    std::string demoDir;           // empty: the working directory
    bool demoDirGiven = false;     // DEMO_DIR was named on the command line
    StartMode startMode = StartMode::DEFAULT;
    int32_t zoom = 1;              // 1, 2 or 4
    int32_t startMs = 0;           // --start: music time to begin at
    bool mute = false;
    bool vsync = true;
    bool integerScale = false;     // whole-number scales only, with black bars
    bool loop = false;             // --loop A:B
    int32_t loopFromMs = 0, loopToMs = 0;
    bool watch = false;            // reload the demo's files when they change
    int32_t avOffsetMs = 0;        // the picture this much later than the sound (negative: earlier)
};

// --av-offset's limits, also those of the key that nudges it.
constexpr int32_t AV_OFFSET_LIMIT_MS = 1000;

// What the caller does after parsing.
enum class ParseOutcome {
    PLAY,   // options are valid: play
    EXIT,   // --help or --version was answered on standard output: exit code 0
    ERROR,  // a usage error was reported on standard error: exit code 2
};

// Parses argv into *options; `program` names the player in messages ("player_win"), `version`
// is what --version prints after it.
ParseOutcome parsePlayerOptions(int argc, char** argv, const char* program, const char* version,
                                PlayerOptions* options);

// The --help text of `program`.
std::string playerHelp(const char* program);

// A music time from "SECONDS", "SECONDS.FRACTION", "MM:SS" or "MM:SS.mmm" (at most three
// decimals, minutes and seconds below 10^6): true and *ms in whole milliseconds, or false.
bool parseMusicTime(const char* text, int32_t* ms);
