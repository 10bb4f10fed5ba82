// A Reporter that records what the engine hands it, for tests of its printed lines and waits.
#pragma once
#include <string>
#include <vector>

#include "base/report.h"

struct RecordingReporter {
    // Everything printed, concatenated.
    std::string printed;
    // Every call in order: "print:TEXT", "wait", "box:TEXT|CAPTION".
    std::vector<std::string> events;

    // A Reporter whose context is this object; valid while it lives.
    Reporter reporter();
};
