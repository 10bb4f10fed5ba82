// The players' controls in a real X server: pause, seek and frame steps show the frame of their
// tick composed from a clear start, the screenshot key writes the screen image, the overlay is
// drawn over the picture only, and SIGINT / SIGTERM end the run in every state.
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_title.h"
#include "tests/display/x_test_support.h"
#include "tests/support/demo_fixture.h"

namespace {

const char* const STARTUP_END = "DoneOK\n";

// The moving fixture's frame pixel (fx, fy) at `tick`: the red square at x = tick - 1000 and y
// `squareY`, the small square green before tick 1050 and yellow from then on.
uint32_t fixturePixel(int tick, int fx, int fy, int squareY = 100) {
    const int squareX = tick - 1000;
    if (fx >= squareX && fx < squareX + 8 && fy >= squareY && fy < squareY + 8) return FIXTURE_RED;
    if (fx >= 300 && fx < 304 && fy >= 10 && fy < 14) return tick < 1050 ? FIXTURE_GREEN : FIXTURE_YELLOW;
    return FIXTURE_BLUE;
}

// Counts the pixels of the 640x480 client area at (left, top) that differ from the fixture's
// screen image at `tick`.
long wrongPixels(const Screenshot& shot, int left, int top, int tick, int squareY = 100) {
    const int depth = screenDepth();
    long wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t expected = fixturePixel(tick, x / 2, y / 2, squareY);
            if (colourAtDepth(shot.pixel(left + x, top + y), depth) != colourAtDepth(expected, depth)) ++wrong;
        }
    return wrong;
}

// Waits until the client area shows the fixture's frame at `tick` exactly.
void expectTickOnScreen(const WindowGeometry& client, int tick, int squareY = 100) {
    long wrong = -1;
    for (int attempt = 0; attempt < 25 && wrong != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Screenshot shot;
        ASSERT_TRUE(captureScreen(shot));
        wrong = wrongPixels(shot, client.x, client.y, tick, squareY);
    }
    EXPECT_EQ(wrong, 0) << "the screen does not show tick " << tick;
}

bool sameClientArea(const WindowGeometry& client, int waitMs) {
    Screenshot before, after;
    if (!captureScreen(before)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return captureScreen(after) && sameRegion(before, after, client.x, client.y, client.width, client.height);
}

// Decodes an 8-bit RGB PNG; empty on failure.
std::vector<uint8_t> readPngRgb(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = int(image.width);
    *height = int(image.height);
    return rgb;
}

std::vector<std::string> pngFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// Starts player_win with `arguments` in `dir` and waits for its start-up lines and window.
void startPlayerIn(ChildProcess& child, const std::string& dir, const std::string& arguments, std::string& window,
                   WindowGeometry& client) {
    ASSERT_TRUE(startChild(child, {"/bin/sh", "-c", "cd '" + dir + "' && exec " + PLAYER_WIN + arguments}));
    ASSERT_TRUE(waitForOutput(child, STARTUP_END, 30000)) << child.output;
    window = findWindow(DEMO_TITLE, 5000);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(windowGeometry(window, client));
}

TEST(PlayerXControls, PauseSeekStepScreenshotAndOverlayOnTheMovingFixture) {
    DemoFixture demo(LAME_PROGRAM, 30, true);
    ASSERT_TRUE(demo.ready);
    ChildProcess child;
    std::string window;
    WindowGeometry client;
    ASSERT_NO_FATAL_FAILURE(startPlayerIn(child, demo.dir.path, "", window, client));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Playing, the square moves; paused, the picture stands still.
    EXPECT_FALSE(sameClientArea(client, 300)) << "the picture does not move while playing";
    pressKey("space");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sameClientArea(client, 1000)) << "the picture moved while paused";

    // A seek while paused shows the frame of the new time, composed from a clear start.
    pressKey("Home");
    expectTickOnScreen(client, 1000);
    for (int step = 1; step <= 3; ++step) pressKey("shift+Right");
    expectTickOnScreen(client, 1003);
    pressKey("shift+Left");
    expectTickOnScreen(client, 1002);

    // The screenshot is the screen image: every fixture pixel doubled, in the working directory.
    ASSERT_TRUE(pngFilesIn(demo.dir.path).empty());
    pressKey("F12");
    std::vector<std::string> shots;
    for (int attempt = 0; attempt < 50 && shots.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shots = pngFilesIn(demo.dir.path);
    }
    ASSERT_EQ(shots.size(), 1u);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = readPngRgb(demo.dir.file(shots[0]), &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    long wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * 640 + size_t(x)) * 3];
            const uint32_t seen = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (seen != fixturePixel(1002, x / 2, y / 2)) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << shots[0];

    // The overlay darkens and writes over the top-left corner of what is shown only.
    pressKey("Tab");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot withOverlay;
    ASSERT_TRUE(captureScreen(withOverlay));
    EXPECT_GT(wrongPixels(withOverlay, client.x, client.y, 1002), 1000) << "no overlay";
    pressKey("Tab");
    expectTickOnScreen(client, 1002);

    // Alt+Enter and F11 switch to fullscreen and back to the window at its size.
    Screenshot screen;
    ASSERT_TRUE(captureScreen(screen));
    const struct {
        const char* key;
        int width, height;
    } switches[] = {{"alt+Return", screen.width, screen.height}, {"alt+Return", 640, 480},
                    {"F11", screen.width, screen.height}, {"F11", 640, 480}};
    for (const auto& press : switches) {
        SCOPED_TRACE(press.key);
        pressKey(press.key);
        WindowGeometry seen;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (windowGeometry(window, seen) && seen.width == press.width && seen.height == press.height) break;
        }
        EXPECT_EQ(seen.width, press.width);
        EXPECT_EQ(seen.height, press.height);
    }
    ASSERT_TRUE(windowGeometry(window, client));
    expectTickOnScreen(client, 1002);

    // Resumed, the picture moves again.
    pressKey("space");
    EXPECT_FALSE(sameClientArea(client, 300)) << "the picture does not move after resuming";
    pressKey("Escape");
    EXPECT_EQ(waitForExit(child, 5000), 0);
}

// The tick the moving fixture shows: where its red square starts on the screen's row 201
// (frame row 100), or -1 when no red is there.
int shownTick(const Screenshot& shot, const WindowGeometry& client) {
    const int depth = screenDepth();
    for (int x = 0; x < 640; ++x)
        if (colourAtDepth(shot.pixel(client.x + x, client.y + 201), depth) == colourAtDepth(FIXTURE_RED, depth))
            return 1000 + x / 2;
    return -1;
}

// --loop A:B keeps playing the section (0.5 s to 1.0 s: ticks 1035 to 1070): every tick shown
// lies inside it.
TEST(PlayerXControls, LoopKeepsThePictureInsideItsSection) {
    DemoFixture demo(LAME_PROGRAM, 30, true);
    ASSERT_TRUE(demo.ready);
    ChildProcess child;
    std::string window;
    WindowGeometry client;
    ASSERT_NO_FATAL_FAILURE(startPlayerIn(child, demo.dir.path, " --loop 0.5:1.0", window, client));
    // Readings before the first frame is shown (no red yet) do not count.
    std::vector<int> ticks;
    for (int shot = 0; shot < 40 && ticks.size() < 12; ++shot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Screenshot screen;
        ASSERT_TRUE(captureScreen(screen));
        const int tick = shownTick(screen, client);
        if (tick >= 0 || !ticks.empty()) ticks.push_back(tick);
    }
    ASSERT_EQ(ticks.size(), 12u);
    for (int tick : ticks) {
        EXPECT_GE(tick, 1035);
        EXPECT_LE(tick, 1071);
    }
    EXPECT_NE(*std::min_element(ticks.begin(), ticks.end()), *std::max_element(ticks.begin(), ticks.end()))
        << "the picture does not move inside the loop";
    pressKey("Escape");
    EXPECT_EQ(waitForExit(child, 5000), 0);
}

// Replaces the demo's script atomically with `bytes`, as the scene tool writes it.
void replaceScript(const std::string& dir, const std::vector<uint8_t>& bytes) {
    writeBytes(dir + "/DATA/SCRIPTS/Script.tmp", bytes);
    ASSERT_EQ(rename((dir + "/DATA/SCRIPTS/Script.tmp").c_str(), (dir + "/DATA/SCRIPTS/Script.scr").c_str()), 0);
}

// With --watch a changed script is picked up within a second at the same time; a broken one
// keeps the last good scene playing.
TEST(PlayerXControls, WatchReloadsAChangedScriptAndSurvivesABrokenOne) {
    DemoFixture demo(LAME_PROGRAM, 30, true);
    ASSERT_TRUE(demo.ready);
    ChildProcess child;
    std::string window;
    WindowGeometry client;
    ASSERT_NO_FATAL_FAILURE(startPlayerIn(child, demo.dir.path, " --watch .", window, client));
    pressKey("space");
    pressKey("Home");
    for (int step = 0; step < 5; ++step) pressKey("shift+Right");
    expectTickOnScreen(client, 1005);

    // The moving square's two keyframes (object 1, after object 0's one record) at y 150.
    std::vector<uint8_t> script = readBytes(demo.dir.file("DATA/SCRIPTS/Script.scr"));
    const std::vector<uint8_t> original = script;
    for (int keyframe = 1; keyframe <= 2; ++keyframe) {
        const size_t y = size_t(185432 + keyframe * 69 + 4);
        script[y] = 150;
        script[y + 1] = script[y + 2] = script[y + 3] = 0;
    }
    const auto changed = std::chrono::steady_clock::now();
    replaceScript(demo.dir.path, script);
    expectTickOnScreen(client, 1005, 150);
    EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::milliseconds(2500));

    // A script cut short is refused; the last good scene stays and the run goes on.
    replaceScript(demo.dir.path, std::vector<uint8_t>(original.begin(), original.begin() + 1000));
    EXPECT_TRUE(waitForOutput(child, "refused: file shorter than the fixed block", 3000)) << child.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(isRunning(child));
    expectTickOnScreen(client, 1005, 150);

    // And the original, once fixed, comes back.
    replaceScript(demo.dir.path, original);
    expectTickOnScreen(client, 1005, 100);
    pressKey("Escape");
    EXPECT_EQ(waitForExit(child, 5000), 0);
}

// Starts a player in `dir` on a pseudo-terminal and returns its pid and the terminal; the
// player's output goes to the terminal. With `keyWaits` its input is the terminal too, so that
// a file error waits for a key; otherwise it reads /dev/null and never waits. It starts with
// SIGINT and SIGTERM blocked, as a launcher may leave them.
pid_t startOnTerminal(const std::string& dir, bool keyWaits, int* terminal) {
    const pid_t child = forkpty(terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        blockQuitSignals();  // the player unblocks the signals it answers
        if (chdir(dir.c_str()) != 0) _exit(99);
        if (!keyWaits && !freopen("/dev/null", "r", stdin)) _exit(97);
        execl(PLAYER_WIN, PLAYER_WIN, static_cast<char*>(nullptr));
        _exit(98);
    }
    return child;
}

// Played to the piece's last tick, with a soundtrack that outlasts it, the run ends by itself
// with status 0.
TEST(PlayerXControls, ThePieceEndsTheRun) {
    DemoFixture demo(LAME_PROGRAM, 185, true);
    ASSERT_TRUE(demo.ready);
    ChildProcess child;
    ASSERT_TRUE(startChild(child, {PLAYER_WIN, "--mute", "--start", "3:01", demo.dir.path}, {}));
    EXPECT_EQ(waitForExit(child, 20000), 0) << child.output;
}

// SIGINT (Ctrl+C) and SIGTERM end the run at once in every state: playing, waiting for a key
// after a file error, and with the box of a missing script up (which goes with the player).
TEST(PlayerXControls, InterruptAndTerminateEndTheRunInEveryState) {
    DemoFixture demo(LAME_PROGRAM, 30, false);
    ASSERT_TRUE(demo.ready);
    TempDir brokenPicture;  // the fixture without its fallback picture: loading waits for a key
    ASSERT_EQ(runCommand("cp -r '" + demo.dir.path + "/.' '" + brokenPicture.path + "' && rm '" + brokenPicture.path +
                         "/DATA/PCX/NOOBJ.PCX'"),
              0);
    TempDir empty;  // no script: the box
    const struct {
        const char* state;
        std::string dir;
        bool keyWaits;
        const char* waitFor;
        int signal;
        int exitCode;
    } cases[] = {
        // A terminal ends lines with "\r\n".
        {"playing", demo.dir.path, true, "DoneOK", SIGINT, 0},
        {"playing", demo.dir.path, true, "DoneOK", SIGTERM, 0},
        {"key wait", brokenPicture.path, true, "Error while opening file", SIGINT, 0},
        {"key wait", brokenPicture.path, true, "Error while opening file", SIGTERM, 0},
        {"message box", empty.path, false, "File Not Found", SIGINT, 1},
        {"message box", empty.path, false, "File Not Found", SIGTERM, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + ", signal " + std::to_string(c.signal));
        int terminal = -1;
        const pid_t child = startOnTerminal(c.dir, c.keyWaits, &terminal);
        ASSERT_GT(child, 0);
        std::string seen;
        ASSERT_TRUE(readTerminalUntil(terminal, c.waitFor, seen, 5000)) << seen;
        if (!c.keyWaits) {
            std::string box;
            for (int attempt = 0; attempt < 100 && box.empty(); ++attempt) {
                box = commandOutput("xwininfo -root -tree | grep 'Kestrovan Interrupted' || true");
                if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_FALSE(box.empty()) << "the box did not appear: " << seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the player ended by itself: " << seen;
        kill(child, c.signal);
        EXPECT_EQ(exitStatusWithin(child, 3000), c.exitCode) << seen;
        close(terminal);
        // Nothing of the run stays on the screen: no window, no box.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(commandOutput("xwininfo -root -tree | grep -c 'Kestrovan Interrupted\\|Das Quimbelo' || true"), "0\n");
    }
}

}  // namespace
