// Process-level services of the native front ends: the console key wait after a file error,
// the modal error box, ending the process, and the reporter that gives the engine's output to
// standard output with these waits.
#pragma once
#include "base/report.h"

// Makes SIGINT and SIGTERM ask the run to end instead of killing the process: the key wait and
// the message box return at once, and sys_quit_requested() says so to the frame loop. Also
// keeps SDL from installing handlers of its own, and unblocks both signals if the process was
// started with them blocked; call before SDL or any thread starts.
void sys_catch_quit_signals();

// True once SIGINT or SIGTERM arrived (after sys_catch_quit_signals).
bool sys_quit_requested();

// A question the key wait and the message box ask every 50 ms while they wait: true ends the
// wait as a quit signal does (and counts as one). The players ask their window, so that Escape
// or closing it ends a wait that the window hides. Null: none.
void sys_set_wait_interrupt(bool (*ending)());

// Waits for one key press on the console, without echo, and restores the terminal afterwards.
// Returns at once when standard input is not a terminal (a pipe, /dev/null, CI), and when a
// quit signal arrives.
void sys_wait_key();

// Shows a modal message box with one OK button and no owner window, in a new run of this
// program (see sys_show_message_box_if_asked), and waits until it is closed or the run is to end
// (which closes it). Fails quietly (returns) where there is no display.
void sys_message_box(const char* text, const char* caption);

// The other half of sys_message_box: when this run was started to show a box, shows it and ends
// the process; otherwise returns. Every program that uses the console reporter calls it first.
void sys_show_message_box_if_asked(int argc, char** argv);

// Ends the process at once with the given exit code, without running static destructors or
// exit handlers, so that threads still running (the audio callback) cannot race with them.
[[noreturn]] void sys_exit(int code);

// The engine's output on standard output, the key wait on the console (sys_wait_key) and the
// box on the desktop (sys_message_box).
Reporter consoleReporter();
