/*
 * Builds ffmpeg's options for one video file and runs ffmpeg as a child process that reads raw
 * frames from a pipe. chooseVideoEncoding derives codecs, pixel format and argument lists from the
 * file's extension and the command-line overrides, and videoTemporaryName gives the name to write
 * to. ffmpegStart spawns ffmpeg with its standard error in an unlinked temporary file. ffmpegWrite
 * then feeds the pipe. Afterwards ffmpegFinish or ffmpegKill closes the input, reaps the child and
 * closes the error file, resetting each descriptor and the pid to -1.
 */
#include "app/capture_ffmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Passed to posix_spawnp so ffmpeg inherits the capture's own environment.
extern char** environ;

namespace {

// Encoders that take RGB frames as they are and lose nothing: no pixel format is forced on them.
bool isRgbLossless(const std::string& codec) {
    // A codec in this list keeps an empty pixel format in chooseVideoEncoding, so the frames reach
    // it as they are sent.
    for (const char* name : {"ffv1", "libx264rgb", "utvideo", "ffvhuff", "huffyuv", "png", "qtrle", "rawvideo"})
        if (codec == name) return true;
    return false;
}

bool hasPresets(const std::string& codec) { return codec == "libx264" || codec == "libx265" || codec == "libx264rgb"; }

// Any --crf for a codec outside this list is refused before arguments are built.
bool takesCrf(const std::string& codec) {
    for (const char* name : {"libx264", "libx264rgb", "libx265", "libvpx-vp9", "libvpx", "libaom-av1", "libsvtav1"})
        if (codec == name) return true;
    return false;
}

// Returns "" when there is no dot or the last dot lies in a directory name: "out/Clip.MKV" gives
// "mkv", "a.d/file" gives "".
std::string lowerExtension(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = file.substr(dot + 1);
    for (char& c : ext) c = char(tolower(static_cast<unsigned char>(c)));
    return ext;
}

// FFV1 codes each slice on its own, so slices are what its threads share; the counts are ones
// its slice grid accepts.
int32_t ffv1Slices(int32_t threads) { return threads <= 4 ? 4 : threads <= 12 ? 12 : 24; }

void append(std::vector<std::string>& to, std::initializer_list<std::string> items) {
    to.insert(to.end(), items.begin(), items.end());
}

// Resetting to -1 makes a second call harmless, which ffmpegFinish and ffmpegKill rely on.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string readAll(int fd) {
    std::string text;
    // ffmpeg's standard error shares this descriptor's file offset, which its writes leave at the
    // end, so the file is rewound first; a failed seek yields "".
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
    }
    constexpr size_t KEEP = 4000;  // the end says why it failed
    // A 10000-character log becomes "..." plus its last 4000 characters.
    if (text.size() > KEEP) text = "..." + text.substr(text.size() - KEEP);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "ended abnormally";
}

// Retries after signal interruptions; any other waitpid failure returns -1, which callers report
// as a lost child.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

bool chooseVideoEncoding(const std::string& file, const VideoOptions& options, int32_t threads,
                         VideoEncoding* encoding, std::string* reason) {
    // Built in a local and copied to *encoding only on success, so a refusal leaves *encoding as
    // it was and sets *reason.
    VideoEncoding e;
    e.container = lowerExtension(file);
    const bool mkv = e.container == "mkv";
    const bool mp4 = e.container == "mp4" || e.container == "m4v" || e.container == "mov";
    const bool webm = e.container == "webm";
    e.codec = options.codec;
    // An unknown extension with no override leaves the codec empty: no -c:v is passed and ffmpeg
    // uses the container's default.
    if (e.codec.empty()) e.codec = mkv ? "ffv1" : mp4 ? "libx264" : webm ? "libvpx-vp9" : "";
    e.audioCodec = options.audioCodec;
    if (e.audioCodec.empty()) e.audioCodec = mkv ? "flac" : mp4 ? "aac" : webm ? "libopus" : "";
    e.pixFmt = options.pixFmt;
    // The pixel format stays empty only for a lossless RGB codec; the default .mkv with ffv1 sends
    // frames unconverted, with yuv false.
    if (e.pixFmt.empty() && !isRgbLossless(e.codec) && !e.codec.empty()) e.pixFmt = "yuv420p";
    if (e.pixFmt.empty() && e.codec.empty()) e.pixFmt = "yuv420p";  // whatever the container picks
    // Formats starting with "yuv" or "nv" count as YUV, e.g. yuv420p and nv12, and get the BT.709
    // tags below; rgb24 does not.
    e.yuv = e.pixFmt.rfind("yuv", 0) == 0 || e.pixFmt.rfind("nv", 0) == 0;

    if (options.crf >= 0 && !takesCrf(e.codec)) {
        *reason = "--crf applies to the lossy encoders (libx264, libx265, libvpx-vp9, ...), not to " +
                  (e.codec.empty() ? std::string("the container's default encoder") : e.codec);
        return false;
    }
    if (!options.preset.empty() && !hasPresets(e.codec)) {
        *reason = "--preset applies to libx264 and libx265, not to " +
                  (e.codec.empty() ? std::string("the container's default encoder") : e.codec);
        return false;
    }

    if (!e.codec.empty()) append(e.videoArgs, {"-c:v", e.codec});
    if (e.codec == "ffv1") {
        // Slices follow the thread count in steps: 3 threads give 4 slices, 8 give 12, 16 give 24.
        append(e.videoArgs, {"-level", "3", "-slices", std::to_string(ffv1Slices(threads)), "-threads",
                             std::to_string(threads)});
    } else if (e.codec == "libx264" || e.codec == "libx264rgb" || e.codec == "libx265") {
        if (!options.preset.empty()) {
            append(e.videoArgs, {"-preset", options.preset});
        } else if (e.codec == "libx265") {
            append(e.videoArgs, {"-preset", "fast"});
        } else if (e.codec == "libx264rgb") {
            // The fast lossless choice: CABAC would make the files a third smaller and the
            // encoder two and a half times slower.
            append(e.videoArgs, {"-preset", "ultrafast"});
        } else {
            // The fastest preset with CABAC and 8x8 transforms back on: High profile, and smaller
            // files than the next presets for these flat, sharp-edged pictures, at about twice
            // their speed. No deblocking: it would soften the pixels' edges.
            append(e.videoArgs, {"-preset", "ultrafast", "-x264-params", "cabac=1:8x8dct=1"});
        }
        // Without --crf the x264 and x265 encoders use CRF 18.
        append(e.videoArgs, {"-crf", std::to_string(options.crf >= 0 ? options.crf : 18)});
        // High profile is set only for these 8-bit 4:2:0 formats; for others libx264 picks its own
        // profile.
        if (e.codec == "libx264" && (e.pixFmt == "yuv420p" || e.pixFmt == "nv12"))
            append(e.videoArgs, {"-profile:v", "high"});
    } else if (e.codec == "libvpx-vp9") {
        // libvpx's quality modes run below real time here; its real-time mode at its fastest
        // setting keeps the pictures clean at this CRF and runs several times faster.
        append(e.videoArgs, {"-crf", std::to_string(options.crf >= 0 ? options.crf : 30), "-b:v", "0",
                             "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-threads",
                             std::to_string(threads)});
    } else if (options.crf >= 0) {
        // Reached only by codecs that pass takesCrf yet have no branch above (libvpx, libaom-av1,
        // libsvtav1), since any other codec with a CRF was refused earlier.
        append(e.videoArgs, {"-crf", std::to_string(options.crf)});
    }
    if (!e.pixFmt.empty()) append(e.videoArgs, {"-pix_fmt", e.pixFmt});
    if (e.yuv)
        append(e.videoArgs, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                             "-color_range", "tv"});

    if (!e.audioCodec.empty()) append(e.audioArgs, {"-c:a", e.audioCodec});
    if (e.audioCodec == "aac") append(e.audioArgs, {"-b:a", "320k"});
    if (e.audioCodec == "libopus") append(e.audioArgs, {"-b:a", "192k"});
    if (mp4) append(e.containerArgs, {"-movflags", "+faststart"});
    *encoding = e;
    return true;
}

// "out/clip.mp4" with "partial" gives "out/clip.partial.mp4"; "out/clip" and ".hidden" get the tag
// appended, as "out/clip.partial" and ".hidden.partial".
std::string videoTemporaryName(const std::string& file, const char* tag) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return file + "." + tag;
    return file.substr(0, dot) + "." + tag + file.substr(dot);
}

bool ffmpegStart(const std::vector<std::string>& arguments, bool pipeInput, FfmpegProcess* process,
                 std::string* reason) {
    *process = FfmpegProcess{};
    const char* tmp = getenv("TMPDIR");
    std::string errorsName = std::string(tmp && *tmp ? tmp : "/tmp") + "/player_capture_ffmpeg_XXXXXX";
    // mkostemp replaces the XXXXXX in the string's own buffer, hence the writable &errorsName[0].
    process->errors = mkostemp(&errorsName[0], O_CLOEXEC);
    if (process->errors < 0) {
        *reason = std::string("cannot make a temporary file for ffmpeg's messages: ") + strerror(errno);
        return false;
    }
    // Unlinked at once: the file lives only through the descriptors, so nothing is left on disk
    // however the run ends.
    unlink(errorsName.c_str());
    int pipeEnds[2] = {-1, -1};
    // Both ends are close-on-exec so ffmpeg never inherits the write end; if it did, its input
    // would never reach end of file. dup2 onto standard input clears the flag on the copy.
    if (pipeInput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        closeIfOpen(process->errors);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, process->errors, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The capture ignores SIGPIPE and catches SIGINT and SIGTERM; ffmpeg gets the defaults back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // An empty mask so ffmpeg does not start with the capture's blocked signals still blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 puts ffmpeg in a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    // The pointers stay valid because `arguments` outlives the spawn call; the null entry ends
    // argv.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&process->pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child holds its own copy of the read end, so the parent closes its copy whether or not
    // the spawn succeeded.
    if (pipeInput) close(pipeEnds[0]);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) {
        *reason = spawned == ENOENT ? std::string("ffmpeg was not found on PATH (scripts/install-deps --test installs it)")
                                    : std::string("cannot run ffmpeg: ") + strerror(spawned);
        if (pipeInput) close(pipeEnds[1]);
        closeIfOpen(process->errors);
        process->pid = -1;
        return false;
    }
    if (pipeInput) {
        process->input = pipeEnds[1];
        // A frame or so in the pipe lets the loop compose the next frame while ffmpeg encodes.
        fcntl(process->input, F_SETPIPE_SZ, 1 << 20);
    }
    return true;
}

bool ffmpegWrite(FfmpegProcess& process, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A partial write advances the pointer: for 1000 bytes of which 600 are taken, the next
        // write sends the remaining 400.
        const ssize_t done = write(process.input, bytes, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;  // EPIPE: ffmpeg has gone
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool ffmpegFinish(FfmpegProcess& process, std::string* errors, std::string* status) {
    // The input is closed before waiting, since ffmpeg finishes its file only at end of input;
    // waiting first would never return.
    closeIfOpen(process.input);
    const int result = process.pid > 0 ? waitFor(process.pid) : -1;
    process.pid = -1;
    *errors = readAll(process.errors);
    closeIfOpen(process.errors);
    if (result == -1) {
        *status = "lost track of ffmpeg";
        return false;
    }
    *status = describeStatus(result);
    // Success means a normal exit with status 0; death by a signal counts as failure.
    return WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

void ffmpegKill(FfmpegProcess& process) {
    // Closing the input before the kill lets the later wait reap the child, leaving no zombie.
    closeIfOpen(process.input);
    if (process.pid > 0) {
        kill(process.pid, SIGKILL);
        waitFor(process.pid);
    }
    process.pid = -1;
    closeIfOpen(process.errors);
}
