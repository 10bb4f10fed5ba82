// music.h for the capture program: no device, no thread. The clock is the time the capture sets for each frame,
// held at the end of the decoded soundtrack as the real player's clock is.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/memfile.h"
#include "assets/path.h"
#include "music/music.h"
#include "music/offline.h"

namespace {

MemoryFile* musicFile = nullptr;
DecodedAudio soundtrack;
bool decoded = false;
bool endReported = false;
int32_t nowMs = 0;

}  // namespace

int32_t music_init() { return 1; }

int32_t music_load(const char* path) {
    // A missing soundtrack gets the music's own report, not the reader's "press a key" one.
    if (resolveCasePath(path).empty()) {
        printf("Error!\n");
        printf("File Not Found\n");
        return 1;
    }
    musicFile = openMemoryFile(path);
    return musicFile ? 0 : 1;
}

void music_start() {
    if (!musicFile) return;
    std::string error;
    decoded = decodeMp3(musicFile->data, size_t(musicFile->size), &soundtrack, &error) != 0;
    if (!decoded) {
        printf("Error!\n");
        printf("%s\n", error.c_str());
    }
}

int32_t music_time_ms() {
    if (!decoded) return 0;
    const int32_t length = offlineSoundtrackMs();
    if (nowMs >= length) {
        if (!endReported) music_stream_callback(nullptr, nullptr, 0, 0);
        endReported = true;
        return length;
    }
    return nowMs;
}

void offlineSetTimeMs(int32_t ms) { nowMs = ms; }

void music_close() {}

const DecodedAudio* offlineSoundtrack() { return decoded ? &soundtrack : nullptr; }

int32_t offlineSoundtrackMs() {
    if (!decoded || soundtrack.rate <= 0) return 0;
    const int64_t ms = decodedFrameCount(soundtrack) * 1000 / soundtrack.rate;
    return ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}
