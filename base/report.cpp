/*
 * Hands formatted text, the key wait and the message box to the reporter's callbacks; each call
 * does nothing when its callback is null.
 */
#include "base/report.h"

#include <cstdarg>
#include <cstdio>

void reportPrint(const Reporter& reporter, const char* format, ...) {
    if (!reporter.print) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer output is cut to 1023 characters, still terminated.
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    reporter.print(reporter.context, text);
}

void reportWaitKey(const Reporter& reporter) {
    if (reporter.waitKey) reporter.waitKey(reporter.context);
}

void reportMessageBox(const Reporter& reporter, const char* text, const char* caption) {
    if (reporter.messageBox) reporter.messageBox(reporter.context, text, caption);
}
