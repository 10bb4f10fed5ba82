// Where the engine's progress and error output goes. The engine never prints, waits or shows a
// box itself: it hands the text and the two waits a file error asks for to the front end, which
// prints on standard output (the players), the console (a browser) or a test's record.
#pragma once

struct Reporter {
    void* context;
    // Output exactly as it is to appear (lines carry their own "\n"). Null: discarded.
    void (*print)(void* context, const char* text);
    // The console key wait after a file error. Null: no wait.
    void (*waitKey)(void* context);
    // The modal error box of a script that cannot be loaded. Null: no box.
    void (*messageBox)(void* context, const char* text, const char* caption);
};

// A reporter that discards everything: loading without any output.
constexpr Reporter SILENT_REPORTER = {nullptr, nullptr, nullptr, nullptr};

// printf-style output through the reporter (at most 1023 characters a call).
void reportPrint(const Reporter& reporter, const char* format, ...) __attribute__((format(printf, 2, 3)));
void reportWaitKey(const Reporter& reporter);
void reportMessageBox(const Reporter& reporter, const char* text, const char* caption);
