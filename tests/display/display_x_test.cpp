// The display back ends in a real X server, through the display probe: the picture on the screen
// pixel for pixel, the zoom keys, Escape and closing the window. CTest runs this program inside
// with_xvfb.sh at several screen depths, with and without a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/probe_pattern.h"
#include "tests/display/x_test_support.h"

namespace {

const char* const PROBE_TITLE = "Display probe";
constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 480;

struct Backend {
    const char* name;
    const char* path;
};
const Backend backends[] = {{"fullscreen", DISPLAY_PROBE_FULLSCREEN}, {"windowed", DISPLAY_PROBE_WINDOWED}};

// Starts a probe, waits until it has shown a few frames and finds its window. When the session
// names the texture format it expects (EXPECT_TEXTURE_FORMAT), the probe must report that one.
void startProbe(ChildProcess& probe, const char* path, std::string& window, bool animate = false) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "no X server: run this program through tests/display/with_xvfb.sh";
    std::vector<std::string> argv = {path, "--seconds", "30"};
    if (animate) argv.push_back("--animate");
    ASSERT_TRUE(startChild(probe, argv));
    ASSERT_TRUE(waitForOutput(probe, "ready\n", 30000)) << "probe output: " << probe.output;
    window = findWindow(PROBE_TITLE, 5000);
    ASSERT_FALSE(window.empty()) << "no window titled \"" << PROBE_TITLE << "\"";
    if (const char* expected = getenv("EXPECT_TEXTURE_FORMAT")) {
        EXPECT_NE(probe.output.find(std::string("format ") + expected + "\n"), std::string::npos) << probe.output;
    }
}

// Where the probe picture lies on the screen: its top-left corner and a whole-number scale.
struct Placement {
    int x, y, scale;
};

// Counts the screen pixels that differ from the probe picture at `placement` (the parts of the
// picture off the screen are not seen). With `restBlack` every other pixel must be black.
long countWrongPixels(const Screenshot& shot, const Placement& at, bool restBlack, std::string& firstWrong) {
    const int depth = screenDepth();
    long wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int pictureX = x - at.x, pictureY = y - at.y;
            const bool inside = pictureX >= 0 && pictureY >= 0 && pictureX < PICTURE_WIDTH * at.scale &&
                                pictureY < PICTURE_HEIGHT * at.scale;
            if (!inside && !restBlack) continue;
            const uint32_t expected = inside ? probePixel(pictureX / at.scale, pictureY / at.scale) : 0;
            const uint32_t seen = shot.pixel(x, y);
            if (colourAtDepth(seen, depth) == colourAtDepth(expected, depth)) continue;
            if (wrong++ == 0) {
                char text[96];
                snprintf(text, sizeof text, "first at (%d, %d): 0x%06X instead of 0x%06X", x, y, seen, expected);
                firstWrong = text;
            }
        }
    }
    return wrong;
}

// The picture can take a few frames to appear after a change: look again for up to 5 seconds.
void expectPictureOnScreen(const Placement& at, bool restBlack) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    long wrong = -1;
    std::string firstWrong;
    do {
        Screenshot shot;
        ASSERT_TRUE(captureScreen(shot)) << "ImageMagick's import could not read the screen";
        wrong = countWrongPixels(shot, at, restBlack, firstWrong);
        if (wrong == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << wrong << " wrong pixels for the picture at (" << at.x << ", " << at.y << ") scaled " << at.scale
                  << "; " << firstWrong;
}

// Waits until the window has the wanted client geometry (window managers apply changes later).
WindowGeometry waitForGeometry(const std::string& window, const WindowGeometry& wanted) {
    WindowGeometry seen;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (windowGeometry(window, seen) && seen.x == wanted.x && seen.y == wanted.y && seen.width == wanted.width &&
            seen.height == wanted.height)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}

TEST(XDisplay, WindowedShowsThePictureExactlyInItsCentredClientArea) {
    ChildProcess probe;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, DISPLAY_PROBE_WINDOWED, window));
    WindowGeometry client;
    ASSERT_TRUE(windowGeometry(window, client));
    EXPECT_EQ(client.width, PICTURE_WIDTH);
    EXPECT_EQ(client.height, PICTURE_HEIGHT);
    Screenshot shot;
    ASSERT_TRUE(captureScreen(shot));
    const FrameExtents frame = frameExtents(window);
    EXPECT_NEAR(client.x + PICTURE_WIDTH / 2, shot.width / 2, frame.left + frame.right + 1);
    EXPECT_NEAR(client.y + PICTURE_HEIGHT / 2, shot.height / 2, frame.top + frame.bottom + 1);
    expectPictureOnScreen({client.x, client.y, 1}, false);
}

TEST(XDisplay, FullscreenShowsThePictureScaledBetweenBlackBars) {
    ChildProcess probe;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, DISPLAY_PROBE_FULLSCREEN, window));
    Screenshot shot;
    ASSERT_TRUE(captureScreen(shot));
    const int scale = std::min(shot.width / PICTURE_WIDTH, shot.height / PICTURE_HEIGHT);
    ASSERT_TRUE(scale * PICTURE_WIDTH == shot.width || scale * PICTURE_HEIGHT == shot.height)
        << "this test needs a screen on which the picture fits at a whole-number scale";
    expectPictureOnScreen({(shot.width - PICTURE_WIDTH * scale) / 2, (shot.height - PICTURE_HEIGHT * scale) / 2, scale},
                          true);
}

// Each key gives the client area exactly the picture times the largest whole factor up to the
// key's that fits the screen with the window's frame; every picture pixel is a square block.
TEST(XDisplay, ZoomKeysGiveExactMultiplesThatFitTheScreen) {
    ChildProcess probe;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, DISPLAY_PROBE_WINDOWED, window));
    Screenshot shot;
    ASSERT_TRUE(captureScreen(shot));
    const FrameExtents frame = frameExtents(window);
    const struct {
        const char* key;
        int factor;
    } presses[] = {{"2", 2}, {"KP_4", 4}, {"1", 1}, {"KP_2", 2}, {"4", 4}, {"KP_1", 1}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.key);
        pressKey(press.key);
        int factor = press.factor;
        while (factor > 1 && (PICTURE_WIDTH * factor + frame.left + frame.right > shot.width ||
                              PICTURE_HEIGHT * factor + frame.top + frame.bottom > shot.height))
            --factor;
        WindowGeometry wanted;
        wanted.width = PICTURE_WIDTH * factor;
        wanted.height = PICTURE_HEIGHT * factor;
        wanted.x = std::max(0, (shot.width - wanted.width - frame.left - frame.right) / 2) + frame.left;
        wanted.y = std::max(0, (shot.height - wanted.height - frame.top - frame.bottom) / 2) + frame.top;
        const WindowGeometry seen = waitForGeometry(window, wanted);
        EXPECT_EQ(seen.width, wanted.width);
        EXPECT_EQ(seen.height, wanted.height);
        EXPECT_EQ(seen.x, wanted.x);
        EXPECT_EQ(seen.y, wanted.y);
        EXPECT_GE(seen.x - frame.left, 0) << "the window's frame is off the screen";
        EXPECT_GE(seen.y - frame.top, 0) << "the window's frame is off the screen";
        expectPictureOnScreen({seen.x, seen.y, factor}, false);
    }
}

// Alt+Enter and F11 switch both back ends between fullscreen and a window, both ways, without
// restarting; the window comes back at its size.
TEST(XDisplay, AltEnterAndF11SwitchBetweenFullscreenAndWindow) {
    for (const Backend& backend : backends) {
        SCOPED_TRACE(backend.name);
        ChildProcess probe;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(startProbe(probe, backend.path, window));
        Screenshot shot;
        ASSERT_TRUE(captureScreen(shot));
        const bool startsFullscreen = std::string(backend.name) == "fullscreen";
        bool fullscreen = startsFullscreen;
        for (const char* key : {"alt+Return", "F11", "alt+KP_Enter", "F11"}) {
            SCOPED_TRACE(key);
            pressKey(key);
            fullscreen = !fullscreen;
            ASSERT_TRUE(waitForOutput(probe, fullscreen ? "fullscreen on\n" : "fullscreen off\n", 5000)) << probe.output;
            probe.output.clear();
            WindowGeometry wanted;
            if (fullscreen) {
                wanted = {0, 0, shot.width, shot.height};
            } else {
                wanted.width = PICTURE_WIDTH;
                wanted.height = PICTURE_HEIGHT;
                const FrameExtents frame = frameExtents(window);
                wanted.x = (shot.width - PICTURE_WIDTH - frame.left - frame.right) / 2 + frame.left;
                wanted.y = (shot.height - PICTURE_HEIGHT - frame.top - frame.bottom) / 2 + frame.top;
            }
            const WindowGeometry seen = waitForGeometry(window, wanted);
            EXPECT_EQ(seen.width, wanted.width);
            EXPECT_EQ(seen.height, wanted.height);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (fullscreen) {
                const int scale = std::min(shot.width / PICTURE_WIDTH, shot.height / PICTURE_HEIGHT);
                expectPictureOnScreen({(shot.width - PICTURE_WIDTH * scale) / 2, (shot.height - PICTURE_HEIGHT * scale) / 2,
                                       scale},
                                      true);
            } else {
                expectPictureOnScreen({seen.x, seen.y, 1}, false);
            }
        }
        pressKey("Escape");
        EXPECT_EQ(waitForExit(probe, 5000), 0);
    }
}

TEST(XDisplay, EscapeEndsTheRunWithExitCodeZeroAndOtherKeysDoNot) {
    for (const Backend& backend : backends) {
        SCOPED_TRACE(backend.name);
        ChildProcess probe;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(startProbe(probe, backend.path, window));
        pressKey("a");
        pressKey("3");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(isRunning(probe)) << "a key other than Escape ended the run";
        pressKey("Escape");
        EXPECT_EQ(waitForExit(probe, 5000), 0);
    }
}

TEST(XDisplayWithWindowManager, ClosingTheWindowEndsTheRunWithExitCodeZero) {
    int status = 0;
    commandOutput("wmctrl -m >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << "needs a window manager: run through with_xvfb.sh --wm";
    for (const Backend& backend : backends) {
        SCOPED_TRACE(backend.name);
        ChildProcess probe;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(startProbe(probe, backend.path, window));
        // The window manager sends WM_DELETE_WINDOW, as its close button does.
        commandOutput(std::string("wmctrl -c '") + PROBE_TITLE + "'", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(waitForExit(probe, 5000), 0);
    }
}

// Whether the animated probe is drawing: two screenshots a few frames apart differ in the
// top-left corner of the picture.
bool pictureChanges() {
    Screenshot before, after;
    if (!captureScreen(before)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return captureScreen(after) && !sameRegion(before, after, 0, 0, 200, 200);
}

// While another window has the focus the fullscreen display draws nothing (the run goes on);
// it draws again once it gets the focus back.
TEST(XDisplayWithWindowManager, FullscreenStopsDrawingWhileAnotherWindowHasTheFocus) {
    ChildProcess probe;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, DISPLAY_PROBE_FULLSCREEN, window, true));
    EXPECT_TRUE(pictureChanges()) << "the animated picture does not move";

    ChildProcess other;
    ASSERT_TRUE(startChild(other, {"xmessage", "-center", "another window"}));
    ASSERT_FALSE(findWindow("xmessage", 5000).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pictureChanges()) << "drawn while another window had the focus";
    EXPECT_TRUE(isRunning(probe));

    int status = 0;
    commandOutput(std::string("wmctrl -a '") + PROBE_TITLE + "'", &status);
    EXPECT_EQ(status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(pictureChanges()) << "not drawn again after getting the focus back";
    pressKey("Escape");
    EXPECT_EQ(waitForExit(probe, 5000), 0);
}

}  // namespace
