// player_capture: the engine driven frame by frame on an exact clock, frame n at music time
// floor(n x 1000 / fps) ms, every frame written to files or a video encoder. The settings, the
// soundtrack as the clock and the outputs live together in one Capture.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/mp3_decode.h"

struct Engine;

struct CaptureSettings {
    int64_t fpsNumerator = 60;  // frames per second = numerator / denominator
    int64_t fpsDenominator = 1;
    std::string outDir;        // PNG frames and soundtrack.wav; empty: write no files
    std::string videoFile;     // piped to ffmpeg; empty: no video
    std::string videoCodec;    // ffmpeg video codec; empty: lossless FFV1
    bool native = false;       // write the 320x240 composed frame instead of the 640x480 screen
    int64_t maxFrames = -1;    // stop after writing this many frames; -1: no limit
    int64_t fromTick = INT64_MIN;
    int64_t toTick = INT64_MAX;
    bool progress = true;      // progress line on standard error
    bool hashes = false;       // print a hash of every written frame on standard output
};

// Parses the command line into *settings. Returns -1 to go on, or the exit code the program
// should end with (0 after --help or --version, 2 after an error, all already printed).
int parseCaptureArguments(int argc, char** argv, CaptureSettings* settings);

// Music time of frame n in whole milliseconds: floor(n x 1000 / fps), exact for rational rates.
int32_t captureTimeMs(const CaptureSettings& settings, int64_t frame);

// Audio sample frames before frame n at `rate` samples per second: floor(n x rate / fps).
int64_t captureSampleAt(const CaptureSettings& settings, int64_t frame, int64_t rate);

// The soundtrack as the capture's clock: decoded whole, nothing played.
struct CaptureClock {
    std::vector<uint8_t> file;  // the MP3 as read
    bool loaded = false;
    DecodedAudio soundtrack;
    bool decoded = false;
    bool endReported = false;
};

struct Capture {
    CaptureSettings settings;
    CaptureClock clock;
    int64_t frameIndex = 0;  // frames composed so far; frame n is composed while this is n
    // Outputs.
    bool begun = false;
    bool finished = false;
    bool failed = false;
    FILE* video = nullptr;
    std::string videoTemp;
    int64_t firstWritten = -1;
    int64_t lastWritten = -1;
    int64_t written = 0;
    std::vector<uint8_t> rgbScratch;
    std::chrono::steady_clock::time_point startTime;
};

// Reads the soundtrack below the working directory, reporting as the players' music does:
// "Error!" and "File Not Found" when it does not exist, "Error while opening file" and a key
// wait when it exists but cannot be read.
void captureClockLoad(CaptureClock& clock, const char* path);
// Decodes the soundtrack; a failure prints "Error!" and the decoder's reason, and the clock
// then stays at 0.
void captureClockStart(CaptureClock& clock);
// The music time the clock reports at `ms`: held at the end of the decoded soundtrack, where
// "STREAM ENDED!!" is reported once; 0 without a soundtrack.
int32_t captureClockTime(CaptureClock& clock, int32_t ms);
// Length of the decoded soundtrack in whole milliseconds; 0 when there is none.
int32_t captureClockLengthMs(const CaptureClock& clock);

// Opens the outputs. Returns false (with a message) when they cannot be opened.
bool captureBegin(Capture& capture);

// Writes the frame just composed (`frame` the 320x240 picture; the screen image from the
// engine) when it is in the requested range. Returns false once the run should end: the
// requested frames are written, the range is past, an output failed, or the music clock can no
// longer advance.
bool captureFrame(Capture& capture, const Engine* engine, const uint16_t* frame);

// Completes the outputs (frames, soundtrack.wav, video) and prints how many frames were
// written, with the engine's last tick in the progress line. Returns false when any output
// failed. Safe to call twice.
bool captureFinish(Capture& capture, const Engine* engine);
