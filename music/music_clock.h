// The arithmetic of the soundtrack clock, kept apart from the audio device so that it can be
// checked without one.
#pragma once
#include <cstdint>

// What the audio callback publishes after each buffer it fills.
struct DeviceClockSample {
    int64_t deviceFrames;  // frames handed to the device since it started, trailing silence included
    int64_t bufferFrames;  // frames in the buffer handed over last
    int64_t stampNs;       // monotonic time at which that buffer was handed over
};

// Monotonic time in nanoseconds (CLOCK_MONOTONIC): never set back, unaffected by clock changes.
int64_t monotonicNs();

// Whole frames of a stream at `rate` frames per second that elapse in elapsedNs (truncated);
// 0 for a negative time. Exact for any 64-bit time.
int64_t framesInNs(int64_t elapsedNs, int32_t rate);

// Frames of the stream heard at nowNs. When a buffer is handed over, the device still holds it
// and the one playing before it, so what is heard is two buffers behind what was handed; from
// there the estimate runs on with the monotonic clock, but never past the end of the buffer
// before the last one, which is still queued however late the next callback comes.
// 0 before the first buffer.
int64_t estimateHeardFrames(const DeviceClockSample& sample, int64_t nowNs, int32_t rate);

// True while the soundtrack plays on a real-time audio device whose position is the clock;
// false when it follows the monotonic clock (no device, a dummy or file-writing driver).
bool music_device_clock_active();
