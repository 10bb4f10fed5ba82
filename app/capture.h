// Frame-exact capture of the piece: the same start-up and frame loop as the players, with a
// display back end that writes every frame to files or a video encoder, and an offline music
// clock that puts frame n at music time floor(n x 1000 / fps) ms.
#pragma once
#include <cstdint>
#include <string>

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

extern CaptureSettings captureSettings;

// Frames the loop has presented so far; frame n is composed while this is n.
extern int64_t captureFrameIndex;

// Music time of frame n in whole milliseconds: floor(n x 1000 / fps), exact for rational rates.
int32_t captureTimeMs(int64_t frame);

// Audio sample frames before frame n at `rate` samples per second: floor(n x rate / fps).
int64_t captureSampleAt(int64_t frame, int64_t rate);

// Parses the command line into captureSettings. Returns -1 to go on, or the exit code the
// program should end with (0 after --help, 2 after an error, both already printed).
int parseCaptureArguments(int argc, char** argv);

// The back end's steps, called by the capture display. captureBegin returns 0 (with a message)
// when the outputs cannot be opened. captureFrame writes the frame when it is in the requested
// range and ends the run once the requested frames are written or the music clock can no longer
// advance. captureFinish completes the outputs (frames, soundtrack.wav, video) and ends the
// process with exit code 1 if any of them failed; safe to call twice.
int captureBegin();
void captureFrame(const uint32_t* screen);
void captureFinish();
