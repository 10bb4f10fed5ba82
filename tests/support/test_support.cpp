/*
 * Test helpers built on POSIX calls and std::filesystem: a self-removing temporary directory,
 * whole-file reads and writes, running shell commands, waiting for child processes with a timeout,
 * and redirecting file descriptor 1 into a temporary file. Errors in setup throw
 * std::runtime_error; destructors swallow errors instead.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/demotest.XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, nul-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& relative) const { return path + "/" + relative; }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::path p(path);
    // A bare file name has no parent directory to create.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also shows here, since the stream is then in a failed state.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readAsString(const std::string& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int runCommand(const std::string& command) {
    // Flushing first keeps this process's buffered output ahead of the command's.
    fflush(stdout);
    int status = system(command.c_str());
    // -1 when system itself fails or the command was ended by a signal.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void blockQuitSignals() {
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &quitSignals, nullptr);
}

int exitStatusWithin(int pid, int timeoutMs) {
    // Polls every 20 ms: a timeout of 1000 gives up to 50 checks.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        // A child ended by SIGKILL gives 128 + 9 = 137.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    // Reaping the killed child keeps it from lingering as a zombie.
    waitpid(pid, nullptr, 0);
    return -1;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& dir) {
    saved = fs::current_path().string();
    // If `dir` cannot be entered this throws, the destructor never runs and the working directory
    // stays as it was.
    fs::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    fs::current_path(saved, ignored);
}

StdoutCapture::StdoutCapture() {
    char name[] = "/tmp/democapture.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    tempPath = name;
    // Flushing before the swap sends output buffered so far to the real stdout; dup keeps it for
    // finish to restore.
    fflush(stdout);
    savedFd = dup(1);
    dup2(fd, 1);
    // fd 1 now refers to the file, so the original descriptor is no longer needed.
    close(fd);
}

std::string StdoutCapture::text() {
    fflush(stdout);
    std::ifstream in(tempPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StdoutCapture::finish() {
    std::string result = text();
    // `stopped` lets the destructor call finish again after an explicit call; the file is gone by
    // then, so that text() yields an empty string.
    if (!stopped) {
        fflush(stdout);
        dup2(savedFd, 1);
        close(savedFd);
        unlink(tempPath.c_str());
        stopped = true;
    }
    return result;
}

StdoutCapture::~StdoutCapture() { finish(); }

namespace {
// A test that reaches a "press a key" wait must never block on a developer's terminal: the
// tests run with standard input detached.
const bool stdinDetached = freopen("/dev/null", "r", stdin) != nullptr;
}  // namespace

bool readTerminalUntil(int terminal, const std::string& text, std::string& seen, int timeoutMs) {
    // Time is counted in 50 ms steps of poll, not measured, hence "about"; the loop ends at once
    // when `seen` already holds `text`.
    for (int waited = 0; waited < timeoutMs && seen.find(text) == std::string::npos; waited += 50) {
        pollfd ready{terminal, POLLIN, 0};
        // A timeout or poll error just uses up the step.
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, size_t(n));
    }
    return seen.find(text) != std::string::npos;
}
