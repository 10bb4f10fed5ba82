#include "music/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <sys/time.h>

#include <cstring>
#include <string>

struct PulseStream {
    std::string name;  // the connection's and the stream's, as the server lists them
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int32_t rate = 0;
    size_t frameBytes = 0;
    PulseFill fill = nullptr;
    void* fillContext = nullptr;
    bool holdWrites = false;  // between pulseDropQueued and pulseResumeWrites
    int64_t writtenBytes = 0;  // the write index as far as this side knows it
    bool timingAsked = false;  // a timing report is on its way
};

namespace {

void wakeWaiter(PulseStream* p) { pa_threaded_mainloop_signal(p->loop, 0); }

void onContextState(pa_context*, void* userdata) { wakeWaiter(static_cast<PulseStream*>(userdata)); }
void onStreamState(pa_stream*, void* userdata) { wakeWaiter(static_cast<PulseStream*>(userdata)); }
void onOperationDone(pa_stream*, int, void* userdata) { wakeWaiter(static_cast<PulseStream*>(userdata)); }
void onTimingReport(pa_stream*, int, void* userdata) { static_cast<PulseStream*>(userdata)->timingAsked = false; }

// Reports older than this are renewed when the clock is read: the library's own automatic
// updates come as seldom as once a second, and whether the stream plays at all is only known
// from them.
constexpr int64_t TIMING_REPORT_MAX_AGE_US = 20000;

// Writes up to `bytes` through the server's own buffer, whole frames only.
void writeFrames(PulseStream* p, size_t bytes) {
    while (bytes >= p->frameBytes) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(p->stream, &data, &size) < 0 || !data) return;
        size -= size % p->frameBytes;
        if (size == 0) {
            pa_stream_cancel_write(p->stream);
            return;
        }
        p->fill(p->fillContext, static_cast<int16_t*>(data), int64_t(size / p->frameBytes));
        if (pa_stream_write(p->stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        p->writtenBytes += int64_t(size);
        bytes -= size;
    }
}

void onWritable(pa_stream*, size_t bytes, void* userdata) {
    PulseStream* p = static_cast<PulseStream*>(userdata);
    if (!p->holdWrites) writeFrames(p, bytes);
}

// With the lock held: waits until the server has answered `operation` (or the connection is gone).
void waitFor(PulseStream* p, pa_operation* operation) {
    if (!operation) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(p->loop);
    pa_operation_unref(operation);
}

// With the lock held: waits until the context, and the stream once there is one, are ready
// (true) or either has failed (false).
bool waitUntilReady(PulseStream* p) {
    for (;;) {
        const pa_context_state_t context = pa_context_get_state(p->context);
        if (!PA_CONTEXT_IS_GOOD(context)) return false;
        if (context == PA_CONTEXT_READY) {
            if (!p->stream) return true;
            const pa_stream_state_t stream = pa_stream_get_state(p->stream);
            if (stream == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(stream)) return false;
        }
        pa_threaded_mainloop_wait(p->loop);
    }
}

// Starts the connection's thread and connects; false when no server answers.
bool connectContext(PulseStream* p, const char* name) {
    p->loop = pa_threaded_mainloop_new();
    if (!p->loop) return false;
    p->context = pa_context_new(pa_threaded_mainloop_get_api(p->loop), name);
    if (!p->context || pa_threaded_mainloop_start(p->loop) < 0) return false;
    pa_threaded_mainloop_lock(p->loop);
    pa_context_set_state_callback(p->context, onContextState, p);
    // Without a server running there is nothing to wait for: none is started.
    const bool ready = pa_context_connect(p->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && waitUntilReady(p);
    pa_threaded_mainloop_unlock(p->loop);
    return ready;
}

}  // namespace

PulseStream* pulseConnect(const char* name) {
    PulseStream* p = new PulseStream;
    p->name = name;
    if (!connectContext(p, name)) {
        pulseClose(p);
        return nullptr;
    }
    return p;
}

bool pulseOpenStream(PulseStream* p, int32_t rate, int32_t channels, int32_t bufferMs, PulseFill fill,
                     void* context) {
    p->rate = rate;
    p->frameBytes = size_t(channels) * sizeof(int16_t);
    p->fill = fill;
    p->fillContext = context;
    pa_threaded_mainloop_lock(p->loop);
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(rate);
    sampleFormat.channels = uint8_t(channels);
    p->stream = pa_stream_new(p->context, p->name.c_str(), &sampleFormat, nullptr);
    bool ready = false;
    if (p->stream) {
        pa_stream_set_state_callback(p->stream, onStreamState, p);
        pa_stream_set_write_callback(p->stream, onWritable, p);
        // The whole latency (this buffer and the sink's) set to bufferMs: enough to ride out a
        // busy machine; the server's timing accounts for all of it.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &sampleFormat));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        const pa_stream_flags_t flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        ready = pa_stream_connect_playback(p->stream, nullptr, &attributes, flags, nullptr, nullptr) >= 0 &&
                waitUntilReady(p);
    }
    pa_threaded_mainloop_unlock(p->loop);
    return ready;
}

void pulseLock(PulseStream* p) { pa_threaded_mainloop_lock(p->loop); }
void pulseUnlock(PulseStream* p) { pa_threaded_mainloop_unlock(p->loop); }

int64_t pulseDropQueued(PulseStream* p) {
    p->holdWrites = true;
    waitFor(p, pa_stream_flush(p->stream, onOperationDone, p));
    // After a flush the server writes on from where it reads: ask where that is.
    waitFor(p, pa_stream_update_timing_info(p->stream, onOperationDone, p));
    const pa_timing_info* timing = pa_stream_get_timing_info(p->stream);
    if (timing && !timing->write_index_corrupt && timing->write_index >= 0) p->writtenBytes = timing->write_index;
    return p->writtenBytes / int64_t(p->frameBytes);
}

void pulseResumeWrites(PulseStream* p) {
    p->holdWrites = false;
    const size_t writable = pa_stream_writable_size(p->stream);
    if (writable != size_t(-1)) writeFrames(p, writable);
}

void pulseCork(PulseStream* p, bool cork) {
    pa_threaded_mainloop_lock(p->loop);
    waitFor(p, pa_stream_cork(p->stream, cork ? 1 : 0, onOperationDone, p));
    pa_threaded_mainloop_unlock(p->loop);
}

bool pulseHeardFrames(PulseStream* p, int64_t* frames) {
    pa_threaded_mainloop_lock(p->loop);
    if (!p->stream || pa_stream_get_state(p->stream) != PA_STREAM_READY) {
        pa_threaded_mainloop_unlock(p->loop);
        return false;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(p->stream);
    int64_t heardUs = 0;
    if (timing && timing->read_index > 0) {
        // What the sink plays now is the read index less the sink's latency, from the last
        // report on. Moved on by the time since the report only while the stream is really
        // playing: before a sink's first buffer, while corked and in an underrun, nothing of it
        // is heard.
        heardUs = int64_t(pa_bytes_to_usec(uint64_t(timing->read_index), pa_stream_get_sample_spec(p->stream))) -
                  int64_t(timing->sink_usec);
        if (timing->playing && !pa_stream_is_corked(p->stream)) {
            timeval now{};
            gettimeofday(&now, nullptr);
            heardUs += int64_t(timing->transport_usec) + int64_t(pa_timeval_diff(&now, &timing->timestamp));
        }
    }
    if (!p->timingAsked && !pa_stream_is_corked(p->stream)) {
        timeval now{};
        gettimeofday(&now, nullptr);
        if (!timing || int64_t(pa_timeval_diff(&now, &timing->timestamp)) > TIMING_REPORT_MAX_AGE_US) {
            pa_operation* asked = pa_stream_update_timing_info(p->stream, onTimingReport, p);
            if (asked) {
                p->timingAsked = true;
                pa_operation_unref(asked);
            }
        }
    }
    pa_threaded_mainloop_unlock(p->loop);
    *frames = heardUs <= 0 ? 0 : heardUs / 1000000 * p->rate + heardUs % 1000000 * p->rate / 1000000;
    return true;
}

void pulseClose(PulseStream* p) {
    if (!p) return;
    if (p->loop) pa_threaded_mainloop_lock(p->loop);
    if (p->stream) {
        pa_stream_set_write_callback(p->stream, nullptr, nullptr);
        pa_stream_set_state_callback(p->stream, nullptr, nullptr);
        pa_stream_disconnect(p->stream);
        pa_stream_unref(p->stream);
    }
    if (p->context) {
        pa_context_set_state_callback(p->context, nullptr, nullptr);
        pa_context_disconnect(p->context);
        pa_context_unref(p->context);
    }
    if (p->loop) {
        pa_threaded_mainloop_unlock(p->loop);
        pa_threaded_mainloop_stop(p->loop);
        pa_threaded_mainloop_free(p->loop);
    }
    delete p;
}
