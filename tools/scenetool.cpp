// scenetool: compiles a JSON scene into the binary script the players read, decompiles a script
// back into JSON, and checks either form for mistakes the player would silently show.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/file_watch.h"
#include "app/quit_signals.h"
#include "build_info.h"
#include "tools/scene_check.h"
#include "tools/scene_json.h"

namespace {

// Exit statuses shared by every command. 1 covers both problems found in a scene and files that
// cannot be read or written, and 2 covers only a wrong command line, as the help texts describe.
constexpr int EXIT_OK = 0;
constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_USAGE = 2;

// The help texts go to stdout when asked for and exit 0. After a wrong command line, usage() sends
// them to stderr with status 2.
const char* const OVERVIEW_HELP =
    "usage: scenetool COMMAND ARGUMENTS\n"
    "\n"
    "Authoring tool for the demo's scene script (DATA/SCRIPTS/Script.scr).\n"
    "\n"
    "commands:\n"
    "  compile SCENE.json SCRIPT.scr    write the binary script for a JSON scene\n"
    "  compile --watch SCENE.json SCRIPT.scr\n"
    "                                   and again whenever the JSON scene changes\n"
    "  decompile SCRIPT.scr SCENE.json  write the JSON scene of a binary script\n"
    "  check FILE                       report every broken rule of a script or JSON scene\n"
    "\n"
    "'scenetool COMMAND --help' explains one command; 'scenetool --version' prints the\n"
    "version.\n";

const char* const COMPILE_HELP =
    "usage: scenetool compile [--watch] SCENE.json SCRIPT.scr\n"
    "\n"
    "Reads a JSON scene and writes the binary script the players load. Keyframe fields left out\n"
    "take their defaults (opacity 63, cameraScale 262144, layer the object's, everything else 0);\n"
    "`next` and the stored pointers are derived. Mistakes in the JSON are reported with their line\n"
    "and field, and nothing is written. Broken scene rules (see 'check') are reported as warnings\n"
    "and the script is still written, so that unusual scripts can be made on purpose. The script\n"
    "is written to a temporary file beside it and renamed over it only when complete, so a failed\n"
    "write (a full disk) leaves the old script as it was.\n"
    "With --watch it compiles, then compiles again whenever SCENE.json changes (looked at four\n"
    "times a second, once the file has stopped changing), until Ctrl+C or SIGTERM; mistakes are\n"
    "reported and the last good script stays. A player started with --watch follows each script.\n"
    "Exit status: 0 written (with --watch: ended by a signal), 1 the JSON has mistakes or the\n"
    "output cannot be written, 2 usage.\n";

const char* const DECOMPILE_HELP =
    "usage: scenetool decompile SCRIPT.scr SCENE.json\n"
    "\n"
    "Writes the JSON scene of a binary script. Values the player ignores (stored states and\n"
    "pointers, reserved bytes, leftovers in unused slots) appear only where they are not the\n"
    "defaults, so that compiling the result gives the same file byte for byte. The JSON file is\n"
    "replaced whole or not at all, as with 'compile'.\n"
    "Exit status: 0 written, 1 the script cannot be read or written as JSON, 2 usage.\n";

const char* const CHECK_HELP =
    "usage: scenetool check FILE\n"
    "\n"
    "Checks a binary script, or a JSON scene when FILE ends in .json, and reports every broken\n"
    "rule: counts over the 1000 objects or image slots, keyframes not in increasing time or not\n"
    "starting at the start tick, layers that are not a permutation of 0..objects-1, picture names\n"
    "the player refuses (absolute, or climbing out of the demo directory with ..), image indices\n"
    "outside the table, opacities and object 6's blur and light strengths outside 0..63, camera\n"
    "scales of 0 or less, and keyframe steps too large for the player's 32-bit interpolation.\n"
    "Exit status: 0 no problems, 1 problems found or the file cannot be read, 2 usage.\n";

// Scans from argv[2] on, because run handles argv[1] itself. A help flag anywhere after the
// command wins over the argument-count checks: "scenetool check a.scr -h" prints CHECK_HELP and
// exits 0 even though argc is 4.
bool wantsHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// Returns the usage status so a caller can write "return usage(help)" in one step.
int usage(const char* help) {
    fputs(help, stderr);
    return EXIT_USAGE;
}

// Compares the last five characters in lower case. "Scene.JSON" counts and "a.json.bak" does not.
// A path shorter than five characters never matches.
bool endsWithJson(const std::string& path) {
    if (path.size() < 5) return false;
    std::string end = path.substr(path.size() - 5);
    for (char& c : end) c = char(tolower(c));
    return end == ".json";
}

// Reads a JSON scene, printing its mistakes as "FILE:LINE: error: ...".
bool loadJson(const std::string& path, ScriptData& script, JsonLines& lines) {
    // On success, `lines` is filled so that later problems can be mapped back to JSON lines
    // through lineOf. A read failure prints one line, and conversion errors print one line each,
    // all on stderr.
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFileBytes(path, bytes, &why)) {
        fprintf(stderr, "%s: error: cannot read the file: %s\n", path.c_str(), why.c_str());
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<Diagnostic> errors;
    if (sceneFromJson(text, script, errors, lines)) return true;
    for (const Diagnostic& e : errors) fprintf(stderr, "%s:%d: error: %s\n", path.c_str(), e.line, e.text.c_str());
    return false;
}

bool loadBinary(const std::string& path, ScriptData& script, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFileBytes(path, bytes, &why)) {
        error = "cannot read the file: " + why;
        return false;
    }
    return parseScript(bytes, script, error);
}

// Sums the records of every chain: chains of 3 and 2 records give 5. Used only in the summary
// lines.
size_t keyframeCount(const ScriptData& script) {
    size_t count = 0;
    for (const auto& chain : script.objects) count += chain.size();
    return count;
}

// JSON mistakes return 1 before anything is written. Broken scene rules only become warnings, with
// the JSON line of each problem path, and the script is still written. The summary goes to stdout
// only after a successful write.
int compileCommand(const std::string& in, const std::string& out) {
    ScriptData script;
    JsonLines lines;
    if (!loadJson(in, script, lines)) return EXIT_PROBLEMS;
    for (const Problem& p : checkScene(script)) {
        fprintf(stderr, "%s:%d: warning: %s\n", in.c_str(), lineOf(lines, p.path), p.text.c_str());
    }
    std::string why;
    if (!writeFileBytes(out, serializeScript(script), &why)) {
        fprintf(stderr, "%s: error: cannot write the file (left as it was): %s\n", out.c_str(), why.c_str());
        return EXIT_PROBLEMS;
    }
    printf("%s: %d objects, %zu keyframes, %d image slots\n", out.c_str(), script.objectCount, keyframeCount(script),
           script.imageCount);
    return EXIT_OK;
}

// Written only by requestStop. volatile sig_atomic_t is the type a signal handler may set and the
// loop may read. The flag is tested once per pass, so a stop is noticed after at most the running
// compile and one sleep.
volatile sig_atomic_t stopWatching = 0;

void requestStop(int) { stopWatching = 1; }

// Compiles, then again after every settled change of the JSON scene, until a signal. A change
// made while it compiles is seen too: the file is watched from before it is read.
int compileWatching(const std::string& in, const std::string& out) {
    // requestStop is handed to catchQuitSignals before the first compile, so a signal at any point
    // ends the loop through stopWatching.
    catchQuitSignals(requestStop);
    // Line buffering makes each compile's summary appear at once even when stdout is a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    constexpr uint32_t SCENE_CHANGED = 1;
    FileWatch watch;
    watch.exactNames = true;
    for (bool compileNow = true; !stopWatching;) {
        if (compileNow) {
            // compileCommand's status is ignored: after a failed compile the loop keeps watching
            // and the previous output file stays.
            const int64_t readFromNs = fileClockNowNs();
            compileCommand(in, out);
            watchFiles(&watch, {WatchName{in, SCENE_CHANGED}}, readFromNs);
        }
        // 250 ms between looks, which gives the four-times-a-second rate the help text states.
        const timespec quarterSecond = {0, 250000000};
        nanosleep(&quarterSecond, nullptr);  // a signal ends the sleep early
        // A new compile starts only when lookForChanges reports a change and the watched file's
        // signature is not empty; otherwise the loop just sleeps again.
        compileNow = lookForChanges(&watch, watchClockMs()) && !watch.files[0].signature.empty();
    }
    return EXIT_OK;
}

// A read failure and whyNotJson's reason share `error`. The assignment inside the condition runs
// only after loadBinary succeeded, and an empty reason means the script can be written as JSON.
int decompileCommand(const std::string& in, const std::string& out) {
    ScriptData script;
    std::string error;
    if (!loadBinary(in, script, error) || !(error = whyNotJson(script)).empty()) {
        fprintf(stderr, "%s: error: %s\n", in.c_str(), error.c_str());
        return EXIT_PROBLEMS;
    }
    const std::string text = sceneToJson(script);
    std::string why;
    if (!writeFileBytes(out, std::vector<uint8_t>(text.begin(), text.end()), &why)) {
        fprintf(stderr, "%s: error: cannot write the file (left as it was): %s\n", out.c_str(), why.c_str());
        return EXIT_PROBLEMS;
    }
    return EXIT_OK;
}

// The file kind is chosen by suffix alone. JSON read and conversion errors go to stderr through
// loadJson; binary read errors and every problem go to stdout. Only JSON problems carry a line
// number.
int checkCommand(const std::string& path) {
    ScriptData script;
    JsonLines lines;
    const bool json = endsWithJson(path);
    if (json) {
        if (!loadJson(path, script, lines)) return EXIT_PROBLEMS;
    } else {
        std::string error;
        if (!loadBinary(path, script, error)) {
            printf("%s: %s\n", path.c_str(), error.c_str());
            return EXIT_PROBLEMS;
        }
    }
    const std::vector<Problem> problems = checkScene(script);
    for (const Problem& p : problems) {
        if (json) {
            printf("%s:%d: %s\n", path.c_str(), lineOf(lines, p.path), p.text.c_str());
        } else {
            printf("%s: %s\n", path.c_str(), p.text.c_str());
        }
    }
    // Exit 1 whenever at least one problem is found. The count line picks the plural: 1 gives "1
    // problem found", 3 gives "3 problems found".
    if (!problems.empty()) {
        printf("%zu problem%s found\n", problems.size(), problems.size() == 1 ? "" : "s");
        return EXIT_PROBLEMS;
    }
    // Trailing bytes only produce a note, shown when there are no problems, and the status stays
    // 0.
    if (!script.trailing.empty()) {
        printf("%s: note: %zu bytes after the last keyframe record are ignored by the player\n", path.c_str(),
               script.trailing.size());
    }
    printf("%s: no problems: %d objects, %zu keyframes, %d image slots, start tick %d\n", path.c_str(),
           script.objectCount, keyframeCount(script), script.imageCount, script.startTick);
    return EXIT_OK;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage(OVERVIEW_HELP);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        const std::string topic = argc > 2 ? argv[2] : "";
        fputs(topic == "compile" ? COMPILE_HELP : topic == "decompile" ? DECOMPILE_HELP : topic == "check" ? CHECK_HELP : OVERVIEW_HELP, stdout);
        return EXIT_OK;
    }
    if (command == "--version") {
        puts("scenetool " DEMO_VERSION);
        return EXIT_OK;
    }
    const char* help = command == "compile"     ? COMPILE_HELP
                       : command == "decompile" ? DECOMPILE_HELP
                       : command == "check"     ? CHECK_HELP
                                                : nullptr;
    if (help == nullptr) {
        fprintf(stderr, "scenetool: unknown command '%s'\n\n", command.c_str());
        return usage(OVERVIEW_HELP);
    }
    if (wantsHelp(argc, argv)) {
        fputs(help, stdout);
        return EXIT_OK;
    }
    if (command == "check") return argc == 3 ? checkCommand(argv[2]) : usage(help);
    if (command == "compile" && argc == 5 && strcmp(argv[2], "--watch") == 0) return compileWatching(argv[3], argv[4]);
    if (argc != 4) return usage(help);
    return command == "compile" ? compileCommand(argv[2], argv[3]) : decompileCommand(argv[2], argv[3]);
}

}  // namespace

// The last guard: whatever escapes a command (memory running out) is one line and exit 1.
int main(int argc, char** argv) {
    // Anything thrown inside run, standard exception or not, becomes one stderr line and status 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "scenetool: error: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "scenetool: error: unexpected failure\n");
    }
    return EXIT_PROBLEMS;
}
