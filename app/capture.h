// player_capture: the engine driven frame by frame on an exact clock, frame n at music time
// floor(n x 1000 / fps) ms, every frame of the requested range written to PNG files and/or a
// video encoder. The settings, the soundtrack as the clock, the plan of the run and the outputs
// live together in one Capture.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/capture_ffmpeg.h"
#include "music/mp3_decode.h"

struct Engine;

struct CaptureSettings {
    int64_t fpsNumerator = 60;  // frames per second = numerator / denominator
    int64_t fpsDenominator = 1;
    std::string outDir;        // PNG frames and soundtrack.wav; empty: write no files
    bool overwrite = false;    // remove earlier frames from outDir instead of refusing it
    std::string videoFile;     // encoded by ffmpeg; empty: no video
    VideoOptions video;        // codec choices for videoFile (empty: the container's defaults)
    bool native = false;       // the 320x240 composed frame instead of the 640x480 screen
    int32_t width = 0;         // --size: frames of exactly width x height; 0: the picture's size
    int32_t height = 0;
    int32_t scale = 0;         // --scale: whole enlargement factor; 0: the largest that fits --size
    int64_t maxFrames = -1;    // stop after writing this many frames; -1: no limit
    int64_t fromTick = INT64_MIN;  // write frames whose tick is in [fromTick, toTick]
    int64_t toTick = INT64_MAX;
    int64_t fromMs = 0;            // and whose music time is in [fromMs, toMs)
    int64_t toMs = INT64_MAX;
    bool progress = true;      // progress on standard error
    bool hashes = false;       // print a hash of every written frame on standard output
};

// Parses the command line into *settings. Returns -1 to go on, or the exit code the program
// should end with (0 after --help or --version, 2 after an error, all already printed).
int parseCaptureArguments(int argc, char** argv, CaptureSettings* settings);

// Parses a time as seconds ("75", "75.5") or minutes and seconds ("1:15.500"), with at most
// three decimals, into whole milliseconds. Returns false for anything else.
bool parseCaptureTime(const char* text, int64_t* ms);

// Music time of frame n in whole milliseconds: floor(n x 1000 / fps), exact for rational rates.
int32_t captureTimeMs(const CaptureSettings& settings, int64_t frame);

// Audio sample frames before frame n at `rate` samples per second: floor(n x rate / fps).
int64_t captureSampleAt(const CaptureSettings& settings, int64_t frame, int64_t rate);

// Where the picture goes in each written frame: the source (the 640x480 screen, or the 320x240
// frame with --native) enlarged `factor` times by repeating every pixel into a factor x factor
// block, at (x, y) in a width x height image that is black around it.
struct CaptureLayout {
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t factor = 1;
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    bool identity() const { return factor == 1 && width == sourceWidth && height == sourceHeight; }
};

// The layout of --size and --scale: the given factor, or the largest whole factor whose picture
// fits width x height; the picture centred, its offsets rounded down to even numbers so that
// 2x2 chroma blocks never straddle the picture's edge. Returns false with a reason when the
// picture does not fit.
bool captureLayoutFor(const CaptureSettings& settings, CaptureLayout* layout, std::string* reason);

// Which frames a run composes and which of them it writes, known before the first frame: the
// loop composes frames 0..lastComposed (every frame before the range too, since a frame
// depends on the ones before it) and writes frames firstWritten..lastWritten, numbered from 0
// in the files. The frames' ticks come from the clock held at the soundtrack's end, as the
// loop's do.
struct CapturePlan {
    int64_t lastComposed = 0;
    int64_t firstWritten = -1;  // -1: no frame is in the range
    int64_t lastWritten = -1;
    int32_t lastTick = 0;       // the tick of the last frame the piece composes
    bool soundtrackEndsFirst = false;  // composing stops where the soundtrack ends
    int64_t count() const { return firstWritten < 0 ? 0 : lastWritten - firstWritten + 1; }
};

// The plan for a demo whose script starts at `startTick` and whose soundtrack lasts
// `soundtrackMs` (0: none, the clock stays at 0).
CapturePlan planCapture(const CaptureSettings& settings, int32_t startTick, int32_t soundtrackMs);

// The soundtrack as the capture's clock: decoded whole, nothing played.
struct CaptureClock {
    std::vector<uint8_t> file;  // the MP3 as read
    bool loaded = false;
    DecodedAudio soundtrack;
    bool decoded = false;  // some sound decoded (possibly followed by an error, as the players play it)
    bool endReported = false;
};

struct Capture {
    CaptureSettings settings;
    CaptureLayout layout;
    VideoEncoding encoding;
    CaptureClock clock;
    CapturePlan plan;
    int64_t frameIndex = 0;  // frames composed so far; frame n is composed while this is n
    // Outputs.
    bool begun = false;
    bool finished = false;
    bool failed = false;
    FfmpegProcess ffmpeg;
    std::string videoTemp;   // ffmpeg writes here; renamed to the video file when complete
    std::string wavPath;     // the soundtrack of the range, written before the first frame
    bool wavIsTemporary = false;  // only ffmpeg's input: removed at the end
    int64_t written = 0;     // frames handed to the outputs, numbered from 0
    int32_t lastTick = 0;    // the tick of the last frame composed
    std::vector<uint32_t> sourceScratch;
    std::chrono::steady_clock::time_point startTime;
    std::chrono::steady_clock::time_point lastProgress;
    int64_t progressFrame = -1;  // frameIndex when progress was last shown
    bool progressBar = false;  // standard error is a terminal
};

// Reads the soundtrack below the working directory, reporting as the players' music does:
// "Error!" and "File Not Found" when it does not exist, "Error while opening file" and a key
// wait when it exists but cannot be read.
void captureClockLoad(CaptureClock& clock, const char* path);
// Decodes the soundtrack; a failure prints "Error!" and the decoder's reason. What decoded
// before a failure is the clock, as the players play it (the first 20 minutes of a longer
// track); with nothing decoded the clock stays at 0.
void captureClockStart(CaptureClock& clock);
// The music time the clock reports at `ms`: held at the end of the decoded soundtrack, where
// "STREAM ENDED!!" is reported once; 0 without a soundtrack.
int32_t captureClockTime(CaptureClock& clock, int32_t ms);
// Length of the decoded soundtrack in whole milliseconds; 0 when there is none.
int32_t captureClockLengthMs(const CaptureClock& clock);

// Checks the outputs before anything is composed: the layout, the output directory (refused
// when it holds frames of an earlier run, unless --overwrite, which removes them), the video
// encoder options (a trial run of ffmpeg). Returns the exit code to end with, or -1 to go on;
// the reason has been printed.
int capturePrepare(Capture& capture);

// With the plan made: writes the range's soundtrack.wav, starts the PNG writers and ffmpeg.
// Returns false (with a message) when they cannot be started.
bool captureBegin(Capture& capture);

// Writes the frame just composed (`frame` the 320x240 picture; the screen image from the
// engine) when it is in the planned range. Returns false when an output failed.
bool captureFrame(Capture& capture, const Engine* engine, const uint16_t* frame);

// Completes the outputs: waits for the PNG writers, ends ffmpeg's input and waits for it,
// renames the video into place, and prints what was kept. After `interrupted` (a quit signal)
// or a failure the frames written so far and a soundtrack.wav cut to them stay, and the
// unfinished video is removed. Returns the exit code: 0 when everything was written, 1
// otherwise. Safe to call twice.
int captureFinish(Capture& capture, bool interrupted);
