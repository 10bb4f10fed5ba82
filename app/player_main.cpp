// player_fs and player_win: one front end, two display back ends chosen at link time. It opens
// the display, starts the sound and the engine, loads the demo and shows one frame per pass, on
// the soundtrack's clock, until the piece is over or the viewer ends it. The viewer can pause,
// seek, loop, switch to fullscreen, zoom and take screenshots (see playerHelp).
#include <libgen.h>
#include <time.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo_title.h"
#include "app/file_watch.h"
#include "app/player_options.h"
#include "app/player_overlay.h"
#include "app/png_file.h"
#include "app/sys.h"
#include "assets/path.h"
#include "display/display.h"
#include "engine/engine.h"
#include "music/music.h"
#include "music/music_clock.h"
#include "render/kernels.h"
#include "scene/scene.h"
#include "build_info.h"

namespace {

constexpr int32_t SEEK_SHORT_MS = 5000;
constexpr int32_t SEEK_LONG_MS = 30000;
constexpr int32_t AV_OFFSET_STEP_MS = 5;
// A pass slower than this (a stall, a window being dragged) says nothing about the next one.
constexpr int64_t LONGEST_PASS_NS = 100000000;

// The player's name in its messages: the name it was started by, without the directory.
std::string programName(const char* argv0) {
    std::string name = argv0 ? argv0 : "player";
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Ends the run: the desktop restored, the process ended with `code`.
[[noreturn]] void endRun(int code) {
    display_shutdown();
    sys_exit(code);
}

// The demo's name for screenshot files: the last component of its directory's real path.
std::string demoName(const std::string& demoDir) {
    char resolved[PATH_MAX];
    if (!realpath(demoDir.empty() ? "." : demoDir.c_str(), resolved)) return "demo";
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "demo" : name;
}

// Said after the reports of a working directory without a demo.
std::string noDemoHint(const std::string& program) {
    return program + ": no demo in the current directory; name one: " + program + " DEMO_DIR (the sample demo: " +
           program + " " + DEMO_SAMPLE_INSTALL_DIR + ")\n";
}

// What is missing for `dir` to hold a demo, or "" when the script is there.
std::string missingFromDemo(const std::string& dir) {
    if (resolveCasePath(dir.c_str(), SCRIPT_PATH).empty()) return SCRIPT_PATH;
    return std::string();
}

struct Player {
    PlayerOptions options;
    std::string name;
    Engine* engine = nullptr;
    bool paused = false;
    bool looping = false;
    int32_t loopFromMs = 0, loopToMs = 0;
    bool overlay = false;
    FrameRateMeter frameRate;
    std::vector<uint32_t> shown = std::vector<uint32_t>(SCREEN_PIXELS);
    FileWatch watch;
    std::string reloadMessage;  // shown in the overlay: what the last reload said
    // A frame is composed for the moment it will be seen: the music time now plus how long a
    // pass from composing to the end of presenting takes (averaged), less the A/V offset.
    int64_t passNs = 0;
    int32_t composedMs = 0;      // the music time of the last composed frame
    bool clearStart = true;      // after a seek the composed time may go back
};

// A reload's report: printed as at start-up, the last line kept for the overlay; no key waits
// and no box, which would stop the run an author is working on.
Reporter reloadReporter(std::string* lastLine) {
    return Reporter{lastLine,
                    [](void* context, const char* text) {
                        fputs(text, stdout);
                        std::string& line = *static_cast<std::string*>(context);
                        std::string piece = text;
                        while (!piece.empty() && piece.back() == '\n') piece.pop_back();
                        if (!piece.empty()) line = piece.substr(piece.rfind('\n') + 1);
                    },
                    nullptr, nullptr};
}

// Watches the files the scene was read from and the soundtrack; `readFromNs` is when reading
// the scene began (fileClockNowNs), so that a file changed while it was read is read again.
void watchTheDemo(Player& p, int64_t readFromNs) {
    std::vector<WatchName> files;
    for (int32_t i = 0; i < engine_file_count(p.engine); ++i)
        files.push_back(WatchName{engine_file_name(p.engine, i), WATCH_SCENE_CHANGED});
    files.push_back(WatchName{MUSIC_PATH, WATCH_SOUNDTRACK_CHANGED});
    p.watch.demoDir = p.options.demoDir;
    watchFiles(&p.watch, files, readFromNs);
}

// The soundtrack read and decoded again, at the same time, pause and mute as before.
void reloadSoundtrack(Player& p) {
    const int32_t now = music_time_ms();
    music_close();
    music_init();
    if (!music_load(p.options.demoDir.c_str(), MUSIC_PATH)) return;
    music_set_muted(p.options.mute);
    music_start();
    music_seek_ms(now);
    if (p.paused) music_pause(true);
}

// Reloads what changed on disk; a scene that cannot be loaded leaves the last good one playing.
void reloadChangedFiles(Player& p) {
    const uint32_t changes = lookForChanges(&p.watch, watchClockMs());
    if (changes & WATCH_SCENE_CHANGED) {
        const int64_t readFromNs = fileClockNowNs();
        std::string lastLine;
        if (engine_reload(p.engine, p.options.demoDir.c_str(), reloadReporter(&lastLine))) {
            p.reloadMessage = lastLine.empty() ? "RELOADED" : lastLine;
            if (p.paused) {
                engine_clear_frames(p.engine);
                engine_frame(p.engine, music_time_ms());
            }
        } else {
            p.reloadMessage = "KEPT THE LAST GOOD SCENE: " + lastLine;
            fprintf(stderr, "%s: the changed script could not be loaded; the last good scene plays on\n", p.name.c_str());
        }
        watchTheDemo(p, readFromNs);
    }
    if (changes & WATCH_SOUNDTRACK_CHANGED) reloadSoundtrack(p);
}

// The last music time that still shows the piece: the soundtrack's end, or the last
// millisecond before the piece's end tick, whichever comes first.
int64_t lastPlayableMs(const Player& p) {
    const int32_t startTick = engine_start_tick(p.engine);
    const int64_t endTick = int64_t(startTick) + PLAY_LENGTH_TICKS;
    const int64_t pieceEnd = endTick > INT32_MAX ? INT32_MAX : int64_t(musicTimeOfTick(int32_t(endTick), startTick)) - 1;
    return std::max<int64_t>(0, std::min<int64_t>(music_length_ms(), pieceEnd));
}

// A new position: the sound and the clock move there and the next frame is composed from a
// clear start at that time; while paused it is composed at once. A seek never goes past the
// piece, so it never ends the run.
void seekTo(Player& p, int64_t ms) {
    const int64_t last = lastPlayableMs(p);
    if (ms < 0) ms = 0;
    if (ms > last) ms = last;
    music_seek_ms(int32_t(ms));
    engine_clear_frames(p.engine);
    p.clearStart = true;
    if (p.paused) engine_frame(p.engine, music_time_ms());
}

// One tick forward or back from the tick on the screen.
void stepTick(Player& p, int32_t direction) {
    const int64_t tick = std::clamp<int64_t>(int64_t(engine_tick(p.engine)) + direction, INT32_MIN, INT32_MAX);
    seekTo(p, musicTimeOfTick(int32_t(tick), engine_start_tick(p.engine)));
}

// Looping needs its in point before its out point; the out point stays within the piece.
void keepLoopSound(Player& p) {
    p.loopToMs = int32_t(std::min<int64_t>(p.loopToMs, lastPlayableMs(p)));
    if (p.loopFromMs >= p.loopToMs) p.looping = false;
}

void takeScreenshot(const Player& p) {
    const uint32_t* screen = engine_screen(p.engine);
    std::vector<uint8_t> rgb(size_t(SCREEN_PIXELS) * 3);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
        rgb[3 * size_t(i)] = uint8_t(screen[i] >> 16);
        rgb[3 * size_t(i) + 1] = uint8_t(screen[i] >> 8);
        rgb[3 * size_t(i) + 2] = uint8_t(screen[i]);
    }
    const int32_t ms = music_time_ms();
    char time[32];
    snprintf(time, sizeof time, "%02dm%02d.%03ds", ms / 60000, ms / 1000 % 60, ms % 1000);
    // A second screenshot of the same moment gets a number instead of replacing the first.
    const std::string stem = demoName(p.options.demoDir) + "-" + time;
    std::string path = stem + ".png";
    for (int n = 2; access(path.c_str(), F_OK) == 0 && n < 1000; ++n) path = stem + "-" + std::to_string(n) + ".png";
    if (writePngFile(path, rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT))
        fprintf(stderr, "%s: screenshot written to %s\n", p.name.c_str(), path.c_str());
    else
        fprintf(stderr, "%s: cannot write the screenshot %s\n", p.name.c_str(), path.c_str());
}

// Acts on one key; returns false when it ends the run.
bool handleKey(Player& p, const DisplayEvent& event) {
    const int32_t now = music_time_ms();
    switch (event.key) {
        case DisplayKey::ESCAPE:
            return false;
        case DisplayKey::SPACE:
            p.paused = !p.paused;
            music_pause(p.paused);
            break;
        case DisplayKey::LEFT:
        case DisplayKey::RIGHT: {
            const int32_t direction = event.key == DisplayKey::LEFT ? -1 : 1;
            if (event.shift) stepTick(p, direction);
            else seekTo(p, int64_t(now) + direction * SEEK_SHORT_MS);
            break;
        }
        case DisplayKey::PAGE_UP:
            seekTo(p, int64_t(now) - SEEK_LONG_MS);
            break;
        case DisplayKey::PAGE_DOWN:
            seekTo(p, int64_t(now) + SEEK_LONG_MS);
            break;
        case DisplayKey::HOME:
            seekTo(p, 0);
            break;
        case DisplayKey::ENTER:
            if (event.alt) display_set_fullscreen(!display_is_fullscreen());
            break;
        case DisplayKey::F11:
            display_set_fullscreen(!display_is_fullscreen());
            break;
        case DisplayKey::ZOOM_1:
            display_zoom(1);
            break;
        case DisplayKey::ZOOM_2:
            display_zoom(2);
            break;
        case DisplayKey::ZOOM_4:
            display_zoom(4);
            break;
        case DisplayKey::F12:
            takeScreenshot(p);
            break;
        case DisplayKey::TAB:
            p.overlay = !p.overlay;
            break;
        case DisplayKey::LEFT_BRACKET:
            p.loopFromMs = now;
            keepLoopSound(p);
            break;
        case DisplayKey::RIGHT_BRACKET:
            p.loopToMs = now;
            keepLoopSound(p);
            break;
        case DisplayKey::BACKSLASH:
            p.looping = !p.looping && p.loopFromMs < p.loopToMs;
            break;
        case DisplayKey::MINUS:
        case DisplayKey::EQUALS: {
            const int32_t step = event.key == DisplayKey::MINUS ? -AV_OFFSET_STEP_MS : AV_OFFSET_STEP_MS;
            // A later picture waits for the time to catch up rather than stepping back.
            p.options.avOffsetMs = std::clamp(p.options.avOffsetMs + step, -AV_OFFSET_LIMIT_MS, AV_OFFSET_LIMIT_MS);
            break;
        }
    }
    return true;
}

// Asked by the engine between two objects of a frame: whether the viewer is ending the run. The
// window's events are looked at every 50 ms at most, so that a scene of many objects is not
// slowed by the question.
bool endingDuringFrame(void* context) {
    int64_t& lastLookMs = *static_cast<int64_t*>(context);
    if (sys_quit_requested()) return true;
    const int64_t now = monotonicNs() / 1000000;
    if (now - lastLookMs < 50) return false;
    lastLookMs = now;
    return display_quit_pending();
}

// Handles every pending event; returns false when one of them ends the run.
bool handleEvents(Player& p) {
    DisplayEvent event;
    while (display_poll(&event)) {
        if (event.type == DisplayEvent::Type::QUIT) return false;
        if (!handleKey(p, event)) return false;
    }
    return true;
}

void show(Player& p) {
    const uint32_t* screen = engine_screen(p.engine);
    if (!p.overlay) {
        display_present(screen);
        return;
    }
    // The overlay goes onto a copy: the composed frame and the screen image stay as they are.
    std::copy(screen, screen + SCREEN_PIXELS, p.shown.begin());
    OverlayState state;
    state.musicMs = music_time_ms();
    state.tick = engine_tick(p.engine);
    state.framesPerSecond = p.frameRate.perSecond;
    state.paused = p.paused;
    state.looping = p.looping;
    state.loopFromMs = p.loopFromMs;
    state.loopToMs = p.loopToMs;
    state.avOffsetMs = p.options.avOffsetMs;
    state.message = p.reloadMessage;
    drawOverlay(p.shown.data(), state);
    display_present(p.shown.data());
}

// The music time of the frame to compose now: the time it will be on the screen, held within the
// soundtrack (and the loop), never before the last frame's unless the viewer moved the position.
// Not held before the piece's last tick: that tick ends the run.
int32_t composeMs(Player& p) {
    int64_t ms = int64_t(music_time_ms()) + p.passNs / 1000000 - p.options.avOffsetMs;
    int64_t last = music_length_ms();
    if (p.looping && p.loopFromMs < p.loopToMs) last = std::min<int64_t>(last, p.loopToMs - 1);
    ms = std::clamp<int64_t>(ms, 0, last);
    if (!p.clearStart && ms < p.composedMs) ms = p.composedMs;
    p.clearStart = false;
    p.composedMs = int32_t(ms);
    return p.composedMs;
}

// Averages the time from composing a frame to its present returning (which waits for the
// display's refresh with vsync) over about eight passes.
void notePass(Player& p, int64_t passNs) {
    if (passNs > LONGEST_PASS_NS) return;
    p.passNs += (passNs - p.passNs) / 8;
}

}  // namespace

// The window's Escape or close ends a key wait or a box that the window may hide.
bool windowEndsTheWait() { return display_quit_pending(); }

int main(int argc, char** argv) {
    sys_show_message_box_if_asked(argc, argv);
    sys_catch_quit_signals();
    Player p;
    p.name = programName(argv[0]);
    switch (parsePlayerOptions(argc, argv, p.name.c_str(), DEMO_VERSION, &p.options)) {
        case ParseOutcome::PLAY: break;
        case ParseOutcome::EXIT: return 0;
        case ParseOutcome::ERROR: return 2;
    }
    // A directory named on the command line must hold a demo: say what is missing at once,
    // without the file reports, key waits and box of a demo that breaks while it loads.
    if (p.options.demoDirGiven) {
        const std::string missing = missingFromDemo(p.options.demoDir);
        if (!missing.empty()) {
            fprintf(stderr, "%s: %s holds no demo: %s is missing\n", p.name.c_str(), p.options.demoDir.c_str(),
                    missing.c_str());
            return 1;
        }
    }
    const char* demoDir = p.options.demoDir.c_str();

    DisplaySettings settings;
    settings.startMode = p.options.startMode == StartMode::FULLSCREEN ? DISPLAY_START_FULLSCREEN
                         : p.options.startMode == StartMode::WINDOW   ? DISPLAY_START_WINDOW
                                                                      : 0;
    settings.zoom = p.options.zoom;
    settings.vsync = p.options.vsync;
    settings.integerScale = p.options.integerScale;
    if (!display_create(DEMO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT, settings)) return 1;
    sys_set_wait_interrupt(windowEndsTheWait);
    setbuf(stdout, nullptr);
    music_init();
    p.engine = engine_start(consoleReporter(), renderCpuFlags());
    if (!p.engine) endRun(1);
    const int64_t readFromNs = fileClockNowNs();
    music_load(demoDir, MUSIC_PATH);
    // Without a script there is nothing to show: the report has been given, the run ends.
    if (!engine_load(p.engine, demoDir)) {
        if (!p.options.demoDirGiven) fprintf(stderr, "%s", noDemoHint(p.name).c_str());
        endRun(1);
    }
    if (sys_quit_requested()) endRun(0);
    int64_t lastEventLookMs = monotonicNs() / 1000000;
    engine_set_interrupt(p.engine, endingDuringFrame, &lastEventLookMs);
    music_set_muted(p.options.mute);  // before the device starts: not one buffer is heard
    music_start();
    if (p.options.loop) {
        p.looping = true;
        p.loopFromMs = p.options.loopFromMs;
        p.loopToMs = p.options.loopToMs;
        keepLoopSound(p);
        if (!p.looping) fprintf(stderr, "%s: --loop: the section is not inside the piece; playing without it\n", p.name.c_str());
    }
    if (p.options.startMs > 0 || p.looping) seekTo(p, p.looping && p.options.startMs == 0 ? p.loopFromMs : p.options.startMs);
    if (p.options.watch) watchTheDemo(p, readFromNs);

    while (!engine_has_ended(p.engine)) {
        if (sys_quit_requested() || !handleEvents(p)) break;
        if (p.options.watch) reloadChangedFiles(p);
        const int64_t passStartNs = monotonicNs();
        if (!p.paused) {
            if (p.looping && p.loopFromMs < p.loopToMs && music_time_ms() >= p.loopToMs) seekTo(p, p.loopFromMs);
            engine_frame(p.engine, composeMs(p));
        }
        p.frameRate.count(monotonicNs() / 1000000);
        show(p);
        if (!p.paused) notePass(p, monotonicNs() - passStartNs);
        // Paused, nothing changes but what the viewer does: no need to go round at full speed.
        if (p.paused) {
            const timespec tenMs = {0, 10000000};
            nanosleep(&tenMs, nullptr);
        }
    }
    endRun(0);
}
