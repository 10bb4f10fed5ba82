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
// monotonic time (monotonicNs, the clock of the players' music clock) at which the sink played
// the first of them.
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
// The monitor is read in pieces of MONITOR_PIECE_MS. Its reader sets the sink's latency as a
// player does, and the null sink then renders in blocks of that length: the timing is only as
// exact as a piece is short (with 100 ms pieces it puts what is played some 20 ms early).
constexpr int32_t MONITOR_PIECE_MS = 10;

class MonitorRecorder {
public:
    explicit MonitorRecorder(int32_t rate) : rate_(rate) {}
    ~MonitorRecorder() { stop(); }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Connects (never starting a server), starts recording and waits, up to 5 s, until the
    // monitor's timing has settled: for 20 pieces in a row, each was played where the one
    // before it ended. False with the reason in *error.
    //
    // An idle null sink renders up to two seconds ahead and renders nothing more until that
    // has passed, however low a latency is asked for since: a stream started then would wait
    // for it, and the monitor's timing runs on a held time until it has caught up. Once pieces
    // come as they are played, the sink renders as it plays. What came before is left out of
    // what stop returns.
    bool startSettled(std::string* error);

    // Stops recording and returns what was recorded once the timing had settled, in order.
    std::vector<MonitorPiece> stop();

    // When the sink played the frame after the piece's last.
    int64_t endNs(const MonitorPiece& piece) const {
        return piece.firstPlayedNs + int64_t(piece.samples.size() / 2) * 1000000000 / rate_;
    }

private:
    bool start(std::string* error);
    bool waitUntilSteady(int32_t pieces, int32_t timeoutMs);
    static void onContextState(pa_context*, void* self);
    static void onStreamState(pa_stream*, void* self);
    static void onReadable(pa_stream*, size_t, void* self);
    static void onTimingReport(pa_stream*, int, void* self);
    void wake();
    void readPieces();

    int32_t rate_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timingAsked_ = false;
    int32_t steadyPieces_ = 0;  // pieces in a row that were played where the one before ended
    size_t firstKept_ = 0;      // the first piece stop returns
    std::vector<MonitorPiece> pieces_;
};
