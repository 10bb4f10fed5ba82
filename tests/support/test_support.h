// Helpers shared by the tests: temporary directories, small files, captured standard output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh directory below $TMPDIR (or /tmp), removed with its content when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    // path + "/" + relative
    std::string file(const std::string& relative) const;
};

// Writes bytes to path, creating the parent directories.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::string& path);
std::string readAsString(const std::string& path);

// Runs `command` through /bin/sh and returns its exit status (-1 if it did not exit normally).
int runCommand(const std::string& command);

// Blocks SIGINT and SIGTERM in the calling thread, as a launcher or service manager may leave
// them for the programs it starts; a child process started after this inherits the mask.
void blockQuitSignals();

// Waits up to timeoutMs for the child process to end and returns its exit status, or 128 +
// the signal that killed it; -1 when it did not end in time (it is then killed and reaped).
int exitStatusWithin(int pid, int timeoutMs);

// While alive, the process's working directory is `dir`; restored afterwards.
struct ScopedWorkingDirectory {
    explicit ScopedWorkingDirectory(const std::string& dir);
    ~ScopedWorkingDirectory();
    std::string saved;
};

// Captures everything written to file descriptor 1 (stdout) while alive; text() flushes and
// returns what was written so far.
struct StdoutCapture {
    StdoutCapture();
    ~StdoutCapture();
    std::string text();
    int savedFd;
    std::string tempPath;
    bool stopped = false;
    std::string finish();
};

// Reads what a pseudo-terminal's controlling side shows into `seen` until it holds `text` or
// about timeoutMs pass; true when `text` appeared.
bool readTerminalUntil(int terminal, const std::string& text, std::string& seen, int timeoutMs);
