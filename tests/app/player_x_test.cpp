// The two players end to end in a real X server (CTest runs this program inside with_xvfb.sh at
// several depths): the start-up lines, the picture of a known scene on the screen, Escape,
// closing the window, and a missing script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_title.h"
#include "tests/display/x_test_support.h"
#include "tests/support/demo_fixture.h"

namespace {

struct Player {
    const char* name;
    const char* path;
    bool fullscreen;
};
const Player players[] = {{"player_win", PLAYER_WIN, false}, {"player_fs", PLAYER_FS, true}};

const char* const STARTUP_LINES = "Initializing Demo - Engine\nFound\nNow I'm busy ... \nDoneOK\n";

// Starts a player in `dir` and waits for its start-up lines and its window.
void startPlayer(ChildProcess& child, const Player& player, const std::string& dir, std::string& window) {
    ASSERT_TRUE(getenv("DISPLAY")) << "no X server: run this program through tests/display/with_xvfb.sh";
    ASSERT_TRUE(startChild(child, {"/bin/sh", "-c", std::string("cd '") + dir + "' && exec " + player.path}));
    ASSERT_TRUE(waitForOutput(child, "DoneOK\n", 30000)) << child.output;
    EXPECT_EQ(child.output.rfind(STARTUP_LINES, 0), 0u) << child.output;
    window = findWindow(DEMO_TITLE, 5000);
    ASSERT_FALSE(window.empty());
}

// The fixture's frame with the red square resting at x 0 and the yellow square shown: where the
// 640x480 picture is at (x, y) with a whole-number scale, every pixel must be the expected one.
long wrongPixels(const Screenshot& shot, int left, int top, int scale, std::string& first) {
    const int depth = screenDepth();
    long wrong = 0;
    for (int y = 0; y < 480 * scale; ++y) {
        for (int x = 0; x < 640 * scale; ++x) {
            const int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
            const int fx = x / scale / 2, fy = y / scale / 2;  // frame pixel
            uint32_t expected = FIXTURE_BLUE;
            if (fx < 8 && fy >= 100 && fy < 108) expected = FIXTURE_RED;
            if (fx >= 300 && fx < 304 && fy >= 10 && fy < 14) expected = FIXTURE_YELLOW;
            const uint32_t seen = shot.pixel(sx, sy);
            if (colourAtDepth(seen, depth) == colourAtDepth(expected, depth)) continue;
            if (wrong++ == 0) first = "at (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
        }
    }
    return wrong;
}

void expectFixtureFrame(int left, int top, int scale) {
    long wrong = -1;
    std::string first;
    for (int attempt = 0; attempt < 25 && wrong != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Screenshot shot;
        ASSERT_TRUE(captureScreen(shot));
        wrong = wrongPixels(shot, left, top, scale, first);
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

// Runs `check` on each player, started in a demo directory whose frame does not change.
template <typename Check>
void forEachRunningPlayer(Check check) {
    DemoFixture demo(LAME_PROGRAM, 30, false);
    ASSERT_TRUE(demo.ready);
    for (const Player& player : players) {
        SCOPED_TRACE(player.name);
        ChildProcess child;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(startPlayer(child, player, demo.dir.path, window));
        check(player, child, window);
    }
}

TEST(PlayerX, StartsUpAndShowsTheScenePixelForPixelThenEscapeEndsIt) {
    forEachRunningPlayer([](const Player& player, ChildProcess& child, const std::string& window) {
        if (player.fullscreen) {
            Screenshot shot;
            ASSERT_TRUE(captureScreen(shot));
            const int scale = std::min(shot.width / 640, shot.height / 480);
            expectFixtureFrame((shot.width - 640 * scale) / 2, (shot.height - 480 * scale) / 2, scale);
        } else {
            WindowGeometry client;
            ASSERT_TRUE(windowGeometry(window, client));
            expectFixtureFrame(client.x, client.y, 1);
        }
        EXPECT_TRUE(isRunning(child));
        pressKey("Escape");
        EXPECT_EQ(waitForExit(child, 5000), 0);
    });
}

TEST(PlayerXWithWindowManager, ClosingTheWindowEndsTheRunWithExitCodeZero) {
    forEachRunningPlayer([](const Player&, ChildProcess& child, const std::string&) {
        int status = 0;
        commandOutput("wmctrl -c " + shellQuote(DEMO_TITLE), &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(waitForExit(child, 5000), 0);
    });
}

TEST(PlayerX, MissingScriptIsReportedInABoxAndEndsTheRun) {
    TempDir empty;
    ChildProcess child;
    ASSERT_TRUE(startChild(child, {"/bin/sh", "-c", "cd '" + empty.path + "' && exec " + PLAYER_WIN}));
    // The box is a bare X window (no WM_CLASS, which xdotool's search needs): find it by title
    // in the window tree, give it the focus and press Return on its OK button.
    std::string box;
    for (int attempt = 0; attempt < 100 && box.empty(); ++attempt) {
        box = commandOutput("xwininfo -root -tree | awk '/\"Kestrovan Interrupted\"/ {print $1; exit}'");
        while (!box.empty() && (box.back() == '\n' || box.back() == ' ')) box.pop_back();
        if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(box.empty()) << child.output;
    EXPECT_TRUE(isRunning(child)) << "the run must wait for the box to be dismissed";
    commandOutput("xdotool windowfocus --sync " + box);
    pressKey("Return");
    EXPECT_EQ(waitForExit(child, 5000), 1);
    EXPECT_EQ(child.output, std::string(STARTUP_LINES) +
                                "Error!\nFile Not Found\nError while opening file\nError while opening file\n"
                                "Error while opening file\n");
}

}  // namespace
