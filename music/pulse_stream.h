// The soundtrack's own playback stream on a PulseAudio server (or PipeWire's pulse layer). The
// server knows when each written frame is heard, sink latency included, which no fixed guess
// about the device's buffers can match; the stream's timing is therefore the clock.
#pragma once
#include <cstdint>

struct PulseStream;

// Writes `frames` interleaved 16-bit frames at `out`; called on the server connection's thread
// with the stream's lock held.
using PulseFill = void (*)(void* context, int16_t* out, int64_t frames);

// Connects to a running server (never starts one), as `name`. Null when none answers.
PulseStream* pulseConnect(const char* name);

// Opens the connection's playback stream of `channels` 16-bit channels at `rate`, corked, with
// `bufferMs` between what is written and what is heard; `fill` is called for what to write.
// False when the stream cannot be opened (the connection is still to be closed).
bool pulseOpenStream(PulseStream* stream, int32_t rate, int32_t channels, int32_t bufferMs, PulseFill fill,
                     void* context);

// The stream's lock: while it is held `fill` is not called.
void pulseLock(PulseStream* stream);
void pulseUnlock(PulseStream* stream);

// With the lock held: drops what is written and not yet played and returns the stream frame at
// which the next written frame will be heard. Writing stays stopped until pulseResumeWrites.
int64_t pulseDropQueued(PulseStream* stream);

// With the lock held: writes what the server asks for and lets `fill` be called again.
void pulseResumeWrites(PulseStream* stream);

// Stops (true) or starts (false) the stream's playback and its clock.
void pulseCork(PulseStream* stream, bool cork);

// The stream frame heard now, from the server's latest timing report (its read index less the
// sink's latency) moved on by the time since, while the stream plays: 0 before anything is
// heard. It may step back a little when a report corrects the interpolation: the caller holds
// its clock monotonic. Returns false, leaving *frames alone, once the connection to the server
// is lost (the server stopped or restarted): nothing more will be heard on this stream.
bool pulseHeardFrames(PulseStream* stream, int64_t* frames);

// Closes the stream (if open) and the connection.
void pulseClose(PulseStream* stream);
