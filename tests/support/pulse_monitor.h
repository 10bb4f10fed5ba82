// Records what a PulseAudio server's default sink plays, through its monitor, each piece timed
// by the monotonic clock at which the sink played its first frame. The sound tests hear the
// player through it on a null sink (with_pulse.sh), so no sound card is needed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// A piece of the sink's monitor as it arrived: interleaved 16-bit stereo frames, and the
// monotonic time (monotonicNs, the clock of the players' music clock) at which the sink played the first of them.
struct MonitorPiece {
    std::vector<int16_t> samples;
    int64_t firstPlayedNs;
};

// Records the default source (the null sink's monitor) at `rate` Hz, 2 channels, on a
// connection of its own.
//
// A monitor hands over what the sink renders before the sink has played it: the server reports
// that lead as a negative latency, which the simple API clamps to 0, and its library's
// interpolation holds a stale report for seconds after a sink's latency changes. Here each
// piece is timed the moment it is read, by the stream's signed latency from a report asked for
// after every piece: neither a late reading thread nor the sink's lead moves the times.
//
// The monitor is read in pieces of `pieceMs`. Its reader sets the sink's latency as a player
// does, and the null sink then renders in blocks of that length: the timing is only as exact as
// a piece is short (with 100 ms pieces it puts what is played some 20 ms early).
class MonitorRecorder {
public:
    MonitorRecorder(int32_t rate, int32_t pieceMs) : rate_(rate), pieceMs_(pieceMs) {}
    ~MonitorRecorder() { stop(); }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Connects (never starting a server) and starts recording; false with the reason in *error.
    bool start(std::string* error);

    // Waits up to timeoutMs until the monitor's timing has settled: for `pieces` pieces in a
    // row, each was played where the one before it ended. False when it does not settle.
    //
    // An idle null sink renders up to two seconds ahead and renders nothing more until that
    // has passed, however low a latency is asked for since: a stream started then would wait
    // for it, and the monitor's timing runs on a held time until it has caught up. Once pieces
    // come as they are played, the sink renders as it plays. What came before is left out of
    // what stop returns.
    bool waitUntilSteady(int32_t pieces, int32_t timeoutMs);

    // Stops recording and returns what was recorded, in order, from the moment waitUntilSteady
    // found the timing settled (everything when it was not called).
    std::vector<MonitorPiece> stop();

private:
    static void onContextState(pa_context*, void* self);
    static void onStreamState(pa_stream*, void* self);
    static void onReadable(pa_stream*, size_t, void* self);
    static void onTimingReport(pa_stream*, int, void* self);
    void wake();
    void readPieces();

    int32_t rate_;
    int32_t pieceMs_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timingAsked_ = false;
    int32_t steadyPieces_ = 0;  // pieces in a row that were played where the one before ended
    size_t firstKept_ = 0;      // the first piece stop returns
    std::vector<MonitorPiece> pieces_;
};
