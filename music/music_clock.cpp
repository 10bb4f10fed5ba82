/*
 * Turns the device's published buffer counts and the monotonic clock into the number of frames
 * heard. framesInNs converts elapsed time into frames, and estimateHeardFrames adds that to the
 * last DeviceClockSample, held back by the device's two queued buffers and capped at the end of
 * the one before the last.
 */
#include "music/music_clock.h"

#include <time.h>

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t framesInNs(int64_t elapsedNs, int32_t rate) {
    if (elapsedNs <= 0 || rate <= 0) return 0;
    // Whole seconds and the rest apart, so that elapsedNs x rate cannot overflow.
    int64_t seconds = elapsedNs / 1000000000;
    int64_t rest = elapsedNs % 1000000000;
    // For 1.5 s at 44100: 1 x 44100 + 500000000 x 44100 / 1e9 = 44100 + 22050 = 66150 frames.
    return seconds * rate + rest * rate / 1000000000;
}

int64_t estimateHeardFrames(const DeviceClockSample& sample, int64_t nowNs, int32_t rate) {
    // No buffer has been published yet, or the sample was reset to zeros.
    if (sample.deviceFrames <= 0) return 0;
    // With 8192 frames handed over in buffers of 4096, the estimate is 0 at the moment of handing
    // over and 2205 after 50 ms, capped at 4096.
    int64_t heard = sample.deviceFrames - 2 * sample.bufferFrames +
                    framesInNs(nowNs - sample.stampNs, rate);
    int64_t latest = sample.deviceFrames - sample.bufferFrames;
    if (heard > latest) heard = latest;
    return heard > 0 ? heard : 0;
}
