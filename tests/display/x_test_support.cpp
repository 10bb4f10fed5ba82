/*
 * Runs helpers for tests on an X display. startChild forks a program with its standard output on a
 * pipe, and waitForOutput, waitForExit and isRunning poll that pipe and the process against a
 * steady-clock deadline, gathering text and exit status into the ChildProcess. Once the child is
 * reaped its pid becomes -1, so later waits and the destructor leave it alone. The other helpers
 * run shell commands through popen, parse the text printed by xdotool, xwininfo, xprop and
 * xdpyinfo, and read a whole-screen PPM from ImageMagick's import into a Screenshot.
 */
#include "tests/display/x_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0, so callers stop looping and poll never gets a negative timeout,
// which it would treat as waiting forever.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Returns true once the child is collected, including when it was collected earlier (pid -1). With
// WNOHANG, waitpid returns 0 for a running child, so the result is false. A child ended by SIGKILL
// (9) records 137.
bool reap(ChildProcess& child, int options) {
    if (child.pid < 0) return true;
    int status = 0;
    if (waitpid(child.pid, &status, options) != child.pid) return false;
    child.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    child.pid = -1;
    return true;
}

// Reads what is available within timeoutMs; false at end of output.
bool readSome(ChildProcess& child, int timeoutMs) {
    if (child.outputFd < 0) return false;
    pollfd entry = {child.outputFd, POLLIN, 0};
    // A timeout or a poll error counts as "still open, nothing yet", so callers rely on their own
    // deadline.
    if (poll(&entry, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    ssize_t got = read(child.outputFd, buffer, sizeof buffer);
    // Zero bytes means the child closed its output; a read error is treated the same way. The
    // descriptor is closed so later calls return false at once.
    if (got <= 0) {
        close(child.outputFd);
        child.outputFd = -1;
        return false;
    }
    child.output.append(buffer, static_cast<size_t>(got));
    return true;
}

int fieldAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    // Gives 0 when the label is absent. atoi skips the spaces after the label, so "Width: 640"
    // gives 640; only the first occurrence of the label is read.
    return at == std::string::npos ? 0 : atoi(text.c_str() + at + label.size());
}

}  // namespace

ChildProcess::~ChildProcess() {
    // A child not yet reaped is killed and then waited for with blocking, so no zombie or stray
    // process outlives the object.
    if (pid > 0) {
        kill(pid, SIGKILL);
        reap(*this, 0);
    }
    if (outputFd >= 0) close(outputFd);
}

bool startChild(ChildProcess& child, const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    // Flushing first keeps buffered test output from being written a second time by the forked
    // copy.
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The child's standard output becomes the pipe's write end. Both original descriptors are
        // closed so that only standard output holds the pipe.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const std::string& entry : environment) {
            size_t equals = entry.find('=');
            if (equals == std::string::npos) unsetenv(entry.c_str());
            else setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH when argv[0] has no slash. If it returns, _exit(127) ends the copy
        // without running the parent's exit handlers or flushing its stdio.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write end, or reads would never see end of output after the child
    // exits.
    close(pipeFds[1]);
    child.pid = pid;
    child.outputFd = pipeFds[0];
    return true;
}

bool waitForOutput(ChildProcess& child, const std::string& text, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (child.output.find(text) == std::string::npos) {
        // Fails when the deadline passes or the child's output ends before `text` appears.
        if (millisecondsLeft(deadline) == 0 || !readSome(child, millisecondsLeft(deadline))) return false;
    }
    return true;
}

int waitForExit(ChildProcess& child, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Output is drained while waiting, so a child blocked on a full pipe can still finish. Once
    // the pipe is closed, the 10 ms sleep keeps the loop from spinning.
    while (!reap(child, WNOHANG)) {
        if (millisecondsLeft(deadline) == 0) {
            kill(child.pid, SIGKILL);
            reap(child, 0);
            return -1;
        }
        if (!readSome(child, 10)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Collects whatever the child wrote just before exiting.
    while (readSome(child, 0)) {
    }
    return child.exitStatus;
}

bool isRunning(ChildProcess& child) { return !reap(child, WNOHANG); }

std::string commandOutput(const std::string& command, int* status) {
    fflush(stdout);
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    int result = pclose(pipe);
    // Reports -1 when popen failed or the command ended by a signal.
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    // Each quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// `text` matched literally by xdotool's extended regular expressions.
std::string regexEscape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string findWindow(const std::string& title, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // The title is anchored with ^ and $ so only an exact match is returned, and the first id
        // printed is used. The do-while tries at least once, even with a timeout of 0.
        std::string ids = commandOutput("xdotool search --name " + shellQuote("^" + regexEscape(title) + "$") + " 2>/dev/null");
        std::istringstream lines(ids);
        std::string id;
        if (lines >> id) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (millisecondsLeft(deadline) > 0);
    return "";
}

bool windowGeometry(const std::string& window, WindowGeometry& geometry) {
    int status = 0;
    std::string info = commandOutput("xwininfo -id " + window + " 2>/dev/null", &status);
    if (status != 0) return false;
    geometry.x = fieldAfter(info, "Absolute upper-left X:");
    geometry.y = fieldAfter(info, "Absolute upper-left Y:");
    geometry.width = fieldAfter(info, "Width:");
    geometry.height = fieldAfter(info, "Height:");
    return true;
}

FrameExtents frameExtents(const std::string& window) {
    FrameExtents frame;
    std::string text = commandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    size_t equals = text.find('=');
    if (equals != std::string::npos)
        sscanf(text.c_str() + equals + 1, "%d , %d , %d , %d", &frame.left, &frame.right, &frame.top, &frame.bottom);
    return frame;
}

void pressKey(const std::string& key) { commandOutput("xdotool key " + key); }

int screenDepth() { return fieldAfter(commandOutput("xdpyinfo 2>/dev/null"), "depth of root window:"); }

uint32_t Screenshot::pixel(int x, int y) const {
    // Three bytes per pixel, row-major: x 2, y 1, width 4 reads bytes 18 to 20.
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

bool captureScreen(Screenshot& shot) {
    // The ImageMagick binary by its full name: a plain "convert" or "import" found first on the
    // PATH need not be ImageMagick.
    std::string ppm = commandOutput("/usr/bin/import -window root -depth 8 ppm:- 2>/dev/null");
    int width = 0, height = 0, maximum = 0, headerLength = 0;
    // %n stores the header length up to the max value. A max of 255 guarantees one byte per
    // channel.
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &headerLength) != 3 || maximum != 255) return false;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // One whitespace byte follows the header before the pixel data, hence the +1.
    if (ppm.size() < static_cast<size_t>(headerLength) + 1 + size) return false;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(ppm.begin() + headerLength + 1, ppm.begin() + headerLength + 1 + static_cast<std::ptrdiff_t>(size));
    return true;
}

bool sameRegion(const Screenshot& a, const Screenshot& b, int x, int y, int width, int height) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            if (a.pixel(column, row) != b.pixel(column, row)) return false;
        }
    }
    return true;
}

// At depth 16, 0x123456 masks to 0x103450. At depth 15 the green channel also loses 3 bits, giving
// 0x103050.
uint32_t colourAtDepth(uint32_t rgb, int depth) {
    if (depth >= 24) return rgb;
    const uint32_t greenMask = depth == 16 ? 0xFC : 0xF8;
    return rgb & ((0xF8u << 16) | (greenMask << 8) | 0xF8u);
}
