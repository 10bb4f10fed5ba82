// Process-level services the portable engine needs from the host: the console key wait after a
// file error, the modal error box, and ending the process from anywhere (the run ends from inside
// the display's event handling as well as from the frame loop).
#pragma once

// Waits for one key press on the console, without echo, and restores the terminal afterwards.
// Returns at once when standard input is not a terminal (a pipe, /dev/null, CI).
void sys_wait_key();

// Shows a modal message box with one OK button and no owner window. Fails quietly (returns)
// where there is no display.
void sys_message_box(const char* text, const char* caption);

// Ends the process at once with the given exit code, without running static destructors or
// exit handlers, so that threads still running (the audio callback) cannot race with them.
[[noreturn]] void sys_exit(int code);
