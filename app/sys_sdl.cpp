#include "app/sys.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/quit_signals.h"

namespace {

volatile sig_atomic_t quitRequested = 0;

void requestQuit(int) { quitRequested = 1; }

}  // namespace

void sys_catch_quit_signals() {
    // SDL would turn these signals into a quit event that only its event loop sees; the player
    // also has to notice them while it waits for a key or shows a box.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catchQuitSignals(requestQuit);
}

bool sys_quit_requested() { return quitRequested != 0; }

namespace {

constexpr const char* MESSAGE_BOX_ARGUMENT = "--internal-message-box";
constexpr int WAIT_STEP_MS = 50;

bool (*waitInterrupt)() = nullptr;

// True when the run is to end: a quit signal, or what the front end's hook reports (which then
// counts as a quit request too).
bool endingWhileWaiting() {
    if (sys_quit_requested()) return true;
    if (waitInterrupt && waitInterrupt()) {
        quitRequested = 1;
        return true;
    }
    return false;
}

}  // namespace

void sys_set_wait_interrupt(bool (*ending)()) { waitInterrupt = ending; }

void sys_wait_key() {
    if (!isatty(STDIN_FILENO)) return;  // nobody to press a key: a pipe, /dev/null, CI
    if (endingWhileWaiting()) return;   // the run is ending: nothing to wait for
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        // In short steps, so that a quit signal or the window (Escape, closing it) ends the wait
        // whenever it comes.
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&input, 1, WAIT_STEP_MS);
            if (ready > 0) {
                unsigned char key = 0;
                const ssize_t got = read(STDIN_FILENO, &key, 1);
                if (got >= 0 || errno != EINTR) break;  // a key, the end of input, or an error
            } else if (ready < 0 && errno != EINTR) {
                break;
            }
            if (endingWhileWaiting()) break;
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void sys_message_box(const char* text, const char* caption) {
    // The box is shown by a new run of this program in a process group of its own: it shares no
    // state with this one (SDL here may hold a window on the same display), and a quit signal or
    // the window ends it with whatever it started. PR_SET_PDEATHSIG ends it with this process.
    if (endingWhileWaiting()) return;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl("/proc/self/exe", "message-box", MESSAGE_BOX_ARGUMENT, text, caption, static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(child, child);  // also here, so that the group exists whichever process runs first
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return;
        if (endingWhileWaiting()) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        const timespec step = {0, WAIT_STEP_MS * 1000000L};
        nanosleep(&step, nullptr);
    }
}

void sys_show_message_box_if_asked(int argc, char** argv) {
    if (argc != 4 || strcmp(argv[1], MESSAGE_BOX_ARGUMENT) != 0) return;
    // Needs no window and no video initialisation; fails quietly where there is no display.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[3], argv[2], nullptr);
    _exit(0);
}

void sys_exit(int code) {
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

namespace {

void printToStdout(void*, const char* text) { fputs(text, stdout); }
void waitForKey(void*) { sys_wait_key(); }
void showMessageBox(void*, const char* text, const char* caption) { sys_message_box(text, caption); }

}  // namespace

Reporter consoleReporter() { return Reporter{nullptr, printToStdout, waitForKey, showMessageBox}; }
