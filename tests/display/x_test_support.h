// Helpers for end-to-end tests that run inside an X server started by with_xvfb.sh (DISPLAY is
// set): child programs with captured standard output, the xdotool / wmctrl / xwininfo tools,
// and screenshots of the whole screen.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A program started by startChild; killed and reaped when the object goes, so a failing test
// leaves nothing running.
struct ChildProcess {
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid = -1;
    int outputFd = -1;
    std::string output;  // standard output read so far
    int exitStatus = -1;  // exit code, 128 + signal number, or -1 while running
};

// Starts `argv` (argv[0] a path, or a program name looked up on the PATH) with its standard output on a pipe and standard error
// inherited. `environment` entries "NAME=value" set a variable, "NAME" alone removes it.
bool startChild(ChildProcess& child, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment = {});

// Reads the child's output until it contains `text`; false when the child ended or the time ran
// out first.
bool waitForOutput(ChildProcess& child, const std::string& text, int timeoutMs);

// Waits for the child to end and returns its exit status (see ChildProcess); -1 when it was
// still running after timeoutMs (it is then killed).
int waitForExit(ChildProcess& child, int timeoutMs);

// True while the child has not ended.
bool isRunning(ChildProcess& child);

// Runs `command` through /bin/sh and returns its standard output; the exit status goes to
// *status when given.
std::string commandOutput(const std::string& command, int* status = nullptr);

// `text` as one word for /bin/sh, whatever characters it holds.
std::string shellQuote(const std::string& text);

// The id of the window whose title is exactly `title`, waiting up to timeoutMs; "" if none.
std::string findWindow(const std::string& title, int timeoutMs);

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;  // client area, position on the screen
};
bool windowGeometry(const std::string& window, WindowGeometry& geometry);

// The frame a window manager put around a window (_NET_FRAME_EXTENTS); all 0 without one.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents frameExtents(const std::string& window);

// Presses and releases a key (an X keysym name such as "Escape", "2", "KP_4") with XTEST.
void pressKey(const std::string& key);

// Bits per pixel of the root window: 24, 16, 15...
int screenDepth();

// The whole screen as 8-bit RGB, taken with ImageMagick's import (xwd reads 16-bit screens
// wrongly).
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t pixel(int x, int y) const;  // 0x00RRGGBB
};
bool captureScreen(Screenshot& shot);

// True when both screenshots hold the same pixels in the rectangle x, y, width x height.
bool sameRegion(const Screenshot& a, const Screenshot& b, int x, int y, int width, int height);

// The same colour as a screen of this depth can show it: channels cut to 5-6-5 bits at depth
// 16, 5-5-5 at depth 15, unchanged at 24 (ImageMagick widens the short channels when it reads
// the screen, so both sides are cut alike before comparing).
uint32_t colourAtDepth(uint32_t rgb, int depth);
