// The capture's video encoder: ffmpeg as a child process. The container (the video file's
// extension) chooses the codecs unless the command line does; a trial run on a tiny synthetic
// input proves that ffmpeg can write the combination before any frame is composed; the frames
// then go to ffmpeg's standard input with the soundtrack as a second input, in one pass.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What the command line asked for; empty strings and -1 leave the choice to the container.
struct VideoOptions {
    std::string codec;       // ffmpeg video encoder
    std::string pixFmt;      // pixel format the encoder receives
    std::string audioCodec;  // ffmpeg audio encoder
    std::string preset;      // encoder preset (libx264, libx265)
    int32_t crf = -1;        // constant rate factor of the lossy encoders
};

// The ffmpeg options of one video file.
struct VideoEncoding {
    std::string container;  // the file's extension in lower case, without the dot
    std::string codec;
    std::string pixFmt;      // empty: the encoder takes the frames as they are sent (bgr0)
    std::string audioCodec;
    std::vector<std::string> videoArgs;      // -c:v and the encoder's options
    std::vector<std::string> audioArgs;      // -c:a and the encoder's options
    std::vector<std::string> containerArgs;  // muxer options
    bool yuv = false;  // converted to YUV: BT.709 limited range, tagged as such
};

// Fills in the container's defaults for `file`:
//   .mkv   FFV1 (lossless RGB, sliced for threads) + FLAC
//   .mp4   H.264 High, yuv420p, CRF 18, + AAC 320 kb/s, moov atom at the front (+faststart)
//   .webm  VP9, yuv420p, CRF 30, row multithreading + Opus 192 kb/s
//   other  ffmpeg's choice for the container, yuv420p for the lossy encoders
// and applies the overrides. `threads` is the number of encoder threads for the encoders that
// do not choose their own. Returns false with a reason for options that cannot apply (a CRF for
// a lossless encoder, a preset for an encoder without presets).
bool chooseVideoEncoding(const std::string& file, const VideoOptions& options, int32_t threads,
                         VideoEncoding* encoding, std::string* reason);

// The video file's temporary name while ffmpeg writes it: "dir/name.partial.ext", in the same
// directory (so the rename is atomic) and with the same extension (so ffmpeg picks the same
// muxer). `tag` distinguishes the trial run's file ("check") from the real one ("partial").
std::string videoTemporaryName(const std::string& file, const char* tag);

// A running ffmpeg.
struct FfmpegProcess {
    pid_t pid = -1;
    int input = -1;   // the write end of its standard input, or -1
    int errors = -1;  // an unlinked temporary file holding its standard error
};

// Starts `ffmpeg` from PATH with `arguments` (after the program name). Its standard input is
// a pipe that ffmpegWrite feeds when `pipeInput`, /dev/null otherwise; its standard output is
// /dev/null and its standard error is kept for ffmpegFinish. It runs in a process group of its
// own, so that a Ctrl-C at the terminal reaches the capture alone, which then ends ffmpeg as it
// decides. Returns false with a reason when ffmpeg cannot be started (not on PATH, ...).
bool ffmpegStart(const std::vector<std::string>& arguments, bool pipeInput, FfmpegProcess* process,
                 std::string* reason);

// Writes all of data[0, size) to ffmpeg's input, going on after interrupted writes. Returns
// false once ffmpeg stops reading (it ended or failed); SIGPIPE must be ignored.
bool ffmpegWrite(FfmpegProcess& process, const void* data, size_t size);

// Closes ffmpeg's input, waits for it to end and gives what it wrote to standard error (the
// last few thousand characters). Returns true when it exited with status 0; otherwise *status
// describes how it ended.
bool ffmpegFinish(FfmpegProcess& process, std::string* errors, std::string* status);

// Ends ffmpeg at once (SIGKILL) and waits for it.
void ffmpegKill(FfmpegProcess& process);
