/*
 * Routes SIGINT and SIGTERM to one handler, installed with an empty mask and no flags, then
 * unblocks both in the calling thread's mask.
 */
#include "app/quit_signals.h"

#include <signal.h>

void catchQuitSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
}
