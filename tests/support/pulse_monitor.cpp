/*
 * Connects to a PulseAudio server on a threaded main loop and records the default source, timing
 * each arriving piece as the monotonic time it was read minus the stream's signed latency. start
 * connects and waits on the loop's condition, which the state callbacks signal; readPieces runs on
 * the loop's thread, appends pieces and counts how many in a row continued where the previous one
 * ended. waitUntilSteady polls that count under the loop's lock and fixes where the kept pieces
 * begin; stop tears the connection down and hands back the pieces from that point. The test thread
 * reads pieces_ and steadyPieces_ only under the lock or after the loop has been stopped.
 */
#include "tests/support/pulse_monitor.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "music/music_clock.h"

// A failed start leaves whatever it created in loop_, context_ and stream_ for stop, which the
// destructor calls, to free.
bool MonitorRecorder::start(std::string* error) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "monitor recorder");
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_threaded_mainloop_start(loop_) < 0) {
        if (error) *error = "no main loop";
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    // PA_CONTEXT_NOAUTOSPAWN: fails rather than starting a server when none is running.
    bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    // pa_threaded_mainloop_wait releases the lock until onContextState signals; a failed or
    // terminated state ends the loop with ready false.
    while (ready && pa_context_get_state(context_) != PA_CONTEXT_READY) {
        ready = PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        if (ready) pa_threaded_mainloop_wait(loop_);
    }
    if (ready) {
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, uint32_t(rate_), 2};
        stream_ = pa_stream_new(context_, "monitor", &sampleFormat, nullptr);
        pa_stream_set_state_callback(stream_, onStreamState, this);
        pa_stream_set_read_callback(stream_, onReadable, this);
        // Only fragsize is set, to one piece in bytes (2 channels of 2 bytes): at 44100 Hz and 10
        // ms, 44100 / 1000 = 44, and 44 * 10 * 4 = 1760 bytes.
        const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                        uint32_t(rate_ / 1000 * MONITOR_PIECE_MS * 4)};
        // ADJUST_LATENCY lets the server size its latency from fragsize; the timing flags keep
        // latency reports available to pa_stream_get_latency.
        const pa_stream_flags_t flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        ready = pa_stream_connect_record(stream_, nullptr, &attributes, flags) >= 0;
        while (ready && pa_stream_get_state(stream_) != PA_STREAM_READY) {
            ready = PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
            if (ready) pa_threaded_mainloop_wait(loop_);
        }
    }
    if (!ready && error) *error = pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    return ready;
}

// On failure *error is written unconditionally, so `error` must not be null here.
bool MonitorRecorder::startSettled(std::string* error) {
    std::string reason;
    if (!start(&reason)) {
        *error = "no sound server: " + reason;
        return false;
    }
    // 20 steady pieces of 10 ms is about 200 ms of settled timing, to be reached within 5 s.
    if (!waitUntilSteady(20, 5000)) {
        *error = "the sink's monitor does not settle";
        return false;
    }
    return true;
}

bool MonitorRecorder::waitUntilSteady(int32_t pieces, int32_t timeoutMs) {
    const int64_t end = monotonicNs() + int64_t(timeoutMs) * 1000000;
    while (monotonicNs() < end) {
        pa_threaded_mainloop_lock(loop_);
        const bool steady = steadyPieces_ >= pieces;
        // The kept pieces start with the current steady run: with 30 pieces held and steadyPieces_
        // at 20, firstKept_ is 10.
        if (steady) firstKept_ = pieces_.size() - size_t(steadyPieces_);
        pa_threaded_mainloop_unlock(loop_);
        if (steady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A second call finds loop_ null and firstKept_ 0 with pieces_ empty, so it returns an empty
// vector.
std::vector<MonitorPiece> MonitorRecorder::stop() {
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            // Callbacks are cleared first so none reaches this object while the stream and context
            // are torn down.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
        // The loop is stopped only after the lock is released, as pa_threaded_mainloop_stop must
        // not be called while holding it.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    loop_ = nullptr;
    stream_ = nullptr;
    context_ = nullptr;
    std::vector<MonitorPiece> kept(std::make_move_iterator(pieces_.begin() + ptrdiff_t(firstKept_)),
                                   std::make_move_iterator(pieces_.end()));
    pieces_.clear();
    firstKept_ = 0;
    return kept;
}

// The state callbacks only signal; start's wait loops re-read the state themselves.
void MonitorRecorder::onContextState(pa_context*, void* self) { static_cast<MonitorRecorder*>(self)->wake(); }
void MonitorRecorder::onStreamState(pa_stream*, void* self) { static_cast<MonitorRecorder*>(self)->wake(); }
void MonitorRecorder::onReadable(pa_stream*, size_t, void* self) { static_cast<MonitorRecorder*>(self)->readPieces(); }
void MonitorRecorder::onTimingReport(pa_stream*, int, void* self) {
    // Clears the flag so the next readPieces asks for another report.
    static_cast<MonitorRecorder*>(self)->timingAsked_ = false;
}
void MonitorRecorder::wake() { pa_threaded_mainloop_signal(loop_, 0); }

// On the main loop's thread: takes every piece that has arrived.
void MonitorRecorder::readPieces() {
    const void* data = nullptr;
    size_t bytes = 0;
    // pa_stream_peek gives the next fragment; a null data pointer with bytes > 0 is a hole, which
    // is dropped without being recorded.
    while (pa_stream_readable_size(stream_) > 0 && pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
        // The latency is that of the piece's first frame: it is at the read index until dropped.
        pa_usec_t latencyUs = 0;
        int negative = 0;
        // Without timing information yet, the piece is dropped unrecorded.
        const bool timed = pa_stream_get_latency(stream_, &latencyUs, &negative) == 0;
        const int64_t now = monotonicNs();
        if (data && timed) {
            const int16_t* samples = static_cast<const int16_t*>(data);
            const int64_t latencyNs = int64_t(latencyUs) * 1000 * (negative ? -1 : 1);
            // A negative latency (the monitor's lead) puts the played time after now.
            const int64_t playedNs = now - latencyNs;
            if (!pieces_.empty()) {
                const MonitorPiece& last = pieces_.back();
                // A piece continues the run when it starts within 2 ms of the last one's end: a
                // 441-frame piece at 44100 Hz played at T ends at T + 10 ms, so a next piece at T
                // + 11 ms adds one and one at T + 13 ms resets the count to 0.
                steadyPieces_ = std::abs(playedNs - endNs(last)) <= 2000000 ? steadyPieces_ + 1 : 0;
            }
            pieces_.push_back(MonitorPiece{std::vector<int16_t>(samples, samples + bytes / 2), playedNs});
        }
        // Dropping advances the read index, so the next peek gives the next fragment.
        pa_stream_drop(stream_);
    }
    // A fresh report for the next piece.
    if (!timingAsked_) {
        // At most one timing request is outstanding; if the call returns null the flag stays false
        // and the next batch asks again.
        pa_operation* asked = pa_stream_update_timing_info(stream_, onTimingReport, this);
        if (asked) {
            timingAsked_ = true;
            pa_operation_unref(asked);
        }
    }
}
