#include "app/sys.h"

#include <SDL.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

void sys_wait_key() {
    if (!isatty(STDIN_FILENO)) return;  // nobody to press a key: a pipe, /dev/null, CI
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        unsigned char key = 0;
        ssize_t got = read(STDIN_FILENO, &key, 1);
        (void)got;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void sys_message_box(const char* text, const char* caption) {
    // Needs no window and no video initialisation; returns an error where there is no display.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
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
