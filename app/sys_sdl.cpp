#include "app/sys.h"

#include <SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t quitRequested = 0;

void requestQuit(int) { quitRequested = 1; }

}  // namespace

void sys_catch_quit_signals() {
    // SDL would turn these signals into a quit event that only its event loop sees; the player
    // also has to notice them while it waits for a key or shows a box.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns with EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool sys_quit_requested() { return quitRequested != 0; }

void sys_wait_key() {
    if (!isatty(STDIN_FILENO)) return;  // nobody to press a key: a pipe, /dev/null, CI
    if (sys_quit_requested()) return;   // the run is ending: nothing to wait for
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        unsigned char key = 0;
        // A quit signal interrupts the read; any other interruption waits on.
        while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR && !sys_quit_requested()) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void sys_message_box(const char* text, const char* caption) {
    // The box runs in a child process of its own process group, so that a quit signal can end
    // it (with whatever SDL starts for it) and the player does not wait for a button.
    if (sys_quit_requested()) return;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // and with the player, however it ends
        // Needs no window and no video initialisation; fails where there is no display.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
        _exit(0);
    }
    setpgid(child, child);  // also here, so that the group exists whichever process runs first
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return;
        if (sys_quit_requested()) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
    }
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
