// The capture's decisions made before the first frame: the frames' layout and which frames the
// run composes and writes.
#include <algorithm>
#include <string>

#include "app/capture.h"
#include "engine/engine.h"

bool captureLayoutFor(const CaptureSettings& s, CaptureLayout* layout, std::string* reason) {
    CaptureLayout l;
    l.sourceWidth = s.native ? FRAME_WIDTH : SCREEN_WIDTH;
    l.sourceHeight = s.native ? FRAME_HEIGHT : SCREEN_HEIGHT;
    const std::string picture = std::to_string(l.sourceWidth) + "x" + std::to_string(l.sourceHeight);
    if (s.width > 0) {
        const int32_t fits = std::min(s.width / l.sourceWidth, s.height / l.sourceHeight);
        l.factor = s.scale > 0 ? s.scale : fits;
        if (l.factor < 1 || l.factor > fits) {
            *reason = "the " + picture + " picture" +
                      (s.scale > 0 ? " enlarged " + std::to_string(s.scale) + " times" : std::string()) +
                      " does not fit in " + std::to_string(s.width) + "x" + std::to_string(s.height);
            return false;
        }
        l.width = s.width;
        l.height = s.height;
    } else {
        l.factor = s.scale > 0 ? s.scale : 1;
        l.width = l.sourceWidth * l.factor;
        l.height = l.sourceHeight * l.factor;
    }
    l.x = (l.width - l.sourceWidth * l.factor) / 2 & ~1;
    l.y = (l.height - l.sourceHeight * l.factor) / 2 & ~1;
    *layout = l;
    return true;
}

CapturePlan planCapture(const CaptureSettings& s, int32_t startTick, int32_t soundtrackMs) {
    CapturePlan plan;
    int64_t written = 0;
    for (int64_t n = 0;; ++n) {
        const int32_t time = captureTimeMs(s, n);
        // The clock the loop reads: held at the soundtrack's end (at 0 without one).
        const int32_t tick = tickFromMusicTime(time < soundtrackMs ? time : soundtrackMs, startTick);
        plan.lastComposed = n;
        plan.lastTick = tick;
        const bool wanted = tick >= s.fromTick && tick <= s.toTick && time >= s.fromMs && time < s.toMs &&
                            (s.maxFrames < 0 || written < s.maxFrames);
        if (wanted) {
            if (plan.firstWritten < 0) plan.firstWritten = n;
            plan.lastWritten = n;
            ++written;
        }
        // The piece ends after the frame whose tick has run its length; the clock stands still
        // once the soundtrack has ended, and every later frame would be the same.
        if (playHasEnded(tick, startTick)) break;
        // Past the range nothing more is written.
        if (tick > s.toTick || time >= s.toMs || (s.maxFrames >= 0 && written >= s.maxFrames)) break;
        if (captureTimeMs(s, n + 1) > soundtrackMs) {
            plan.soundtrackEndsFirst = true;
            break;
        }
    }
    if (plan.firstWritten >= 0) plan.lastComposed = plan.lastWritten;
    return plan;
}
