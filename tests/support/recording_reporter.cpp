/*
 * Plain callbacks that turn the Reporter's context pointer back into the RecordingReporter and
 * append to its concatenated text and ordered event list; the box event joins text and caption
 * with "|".
 */
#include "tests/support/recording_reporter.h"

namespace {

RecordingReporter& recorder(void* context) { return *static_cast<RecordingReporter*>(context); }

void recordPrint(void* context, const char* text) {
    recorder(context).printed += text;
    recorder(context).events.push_back(std::string("print:") + text);
}

void recordWait(void* context) { recorder(context).events.push_back("wait"); }

void recordBox(void* context, const char* text, const char* caption) {
    recorder(context).events.push_back(std::string("box:") + text + "|" + caption);
}

}  // namespace

Reporter RecordingReporter::reporter() { return Reporter{this, recordPrint, recordWait, recordBox}; }
