// The soundtrack on libmpg123, played on a PulseAudio server's stream of its own where one runs,
// else on SDL2 audio. music_start decodes the whole track to PCM before playback, so the audio
// callback only copies samples and never allocates, decodes or locks. On the server the
// position is the stream's own timing (what the server says is heard, its latency included); on
// SDL it is taken from what the callback has handed to the device, less the device's two
// buffers; with no real-time audio device, or once the server has gone away while playing, it
// follows the monotonic clock, so the demo still runs in time.
#include "music/music.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "assets/memfile.h"
#include "music/music_clock.h"
#include "music/mp3_decode.h"
#include "music/pulse_stream.h"

namespace {

constexpr int BYTES_PER_FRAME = MP3_DECODE_CHANNELS * int(sizeof(int16_t));
// About 93 ms at 44.1 kHz, two of them queued: long enough to ride out a late audio thread on a
// busy machine, which would be a gap in the sound, while the clock makes up for the latency.
constexpr Uint16 DEVICE_BUFFER_FRAMES = 4096;
// The server stream's whole latency: its buffer and the sink's, for the same reason.
constexpr int32_t SERVER_BUFFER_MS = 150;

// The soundtrack file as read by music_load.
uint8_t* musicData = nullptr;
int32_t musicSize = 0;
bool musicLoaded = false;

bool audioReady = false;  // the SDL audio subsystem is initialised
SDL_AudioDeviceID musicDevice = 0;
// The connection to the sound server that music_init found, and from music_start the stream the
// track plays on there; null when the track plays through SDL.
PulseStream* serverStream = nullptr;
bool deviceClock = false;  // the position comes from the device rather than the wall clock

// The decoded track; written before the device starts, then only read.
DecodedAudio* musicPcm = nullptr;
int64_t totalFrames = 0;
int32_t musicRate = MP3_DECODE_RATE;

// Main thread only. The clock runs in segments: a segment starts at track frame segmentFrame,
// which the device is handed as its frame segmentDeviceFrame (or, on the monotonic clock, at
// segmentStartNs). music_start begins the first at 0; every seek and every resume a new one.
bool started = false;
bool paused = false;
int64_t segmentFrame = 0;
int64_t segmentDeviceFrame = 0;
int64_t segmentStartNs = 0;
int64_t heardFrames = 0;  // the last position reported, so that it never goes back in a segment
std::atomic<bool> endReported{false};

// Silence instead of the track, the position going on as before.
std::atomic<bool> muted{false};

// Audio thread only, except while the main thread holds the device's lock (a seek).
int64_t playFrame = 0;
int64_t handedFrames = 0;

// The latest DeviceClockSample, published by the audio thread and read by the main thread
// without a lock: the sequence number is odd while a sample is being written, and a reader
// retries until it saw the same even number before and after reading.
std::atomic<uint32_t> clockSequence{0};
std::atomic<int64_t> publishedDeviceFrames{0};
std::atomic<int64_t> publishedBufferFrames{0};
std::atomic<int64_t> publishedStampNs{0};

void publishClockSample(int64_t deviceFrames, int64_t bufferFrames, int64_t stampNs) {
    uint32_t sequence = clockSequence.load(std::memory_order_relaxed);
    clockSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    publishedDeviceFrames.store(deviceFrames, std::memory_order_relaxed);
    publishedBufferFrames.store(bufferFrames, std::memory_order_relaxed);
    publishedStampNs.store(stampNs, std::memory_order_relaxed);
    clockSequence.store(sequence + 2, std::memory_order_release);
}

DeviceClockSample readClockSample() {
    DeviceClockSample sample{};
    for (;;) {
        uint32_t before = clockSequence.load(std::memory_order_acquire);
        sample.deviceFrames = publishedDeviceFrames.load(std::memory_order_relaxed);
        sample.bufferFrames = publishedBufferFrames.load(std::memory_order_relaxed);
        sample.stampNs = publishedStampNs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        uint32_t after = clockSequence.load(std::memory_order_relaxed);
        if (before == after && (before & 1) == 0) return sample;
        std::this_thread::yield();  // the audio thread is between its stores: let it finish
    }
}

// Runs on the audio thread: the next `frames` frames of the track, silence after its end.
void fillFrames(void*, int16_t* out, int64_t frames) {
    int64_t left = totalFrames - playFrame;
    int64_t copied = frames < left ? frames : left;
    if (copied < 0) copied = 0;
    const int16_t* source = musicPcm->samples.data() + playFrame * MP3_DECODE_CHANNELS;
    const int64_t audible = muted.load(std::memory_order_relaxed) ? 0 : copied;
    memcpy(out, source, size_t(audible * BYTES_PER_FRAME));
    memset(out + audible * MP3_DECODE_CHANNELS, 0, size_t((frames - audible) * BYTES_PER_FRAME));
    playFrame += copied;
    handedFrames += frames;
}

void fillDeviceBuffer(void*, Uint8* stream, int length) {
    const int64_t frames = length / BYTES_PER_FRAME;
    fillFrames(nullptr, reinterpret_cast<int16_t*>(stream), frames);
    publishClockSample(handedFrames, frames, monotonicNs());
}

// The sound server is tried first unless SDL is told to use a driver that bypasses it. SDL's
// ALSA driver counts as the server's: on a desktop with a server ALSA's default device is routed
// to it, through a plug-in whose buffer SDL cannot see.
bool serverAllowed() {
    const char* driver = getenv("SDL_AUDIODRIVER");
    if (!driver || !*driver) return true;
    for (const char* name : {"pulseaudio", "pulse", "pipewire", "alsa"}) {
        if (strcmp(driver, name) == 0) return true;
    }
    return false;
}

// The dummy and file-writing drivers consume samples at their own pace, not the listener's.
bool driverIsRealTime() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "disk") != 0;
}

void closeAudio() {
    if (musicDevice != 0) SDL_CloseAudioDevice(musicDevice);
    musicDevice = 0;
    pulseClose(serverStream);  // waits for the server thread to leave the fill
    serverStream = nullptr;
    deviceClock = false;
    if (audioReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioReady = false;
}

void reportFileNotFound() {
    printf("Error!\n");
    printf("File Not Found\n");
    closeAudio();
}

// Opens the device, paused, for the decoded format: a stream on the sound server where one is
// reachable, else SDL's device. Prints the reason and closes the audio subsystem when no device
// can be opened.
void openDevice() {
    if (serverStream) {
        if (pulseOpenStream(serverStream, musicRate, MP3_DECODE_CHANNELS, SERVER_BUFFER_MS, fillFrames, nullptr)) {
            deviceClock = true;
            return;
        }
        // The server went away since music_init: SDL's own choice of device.
        pulseClose(serverStream);
        serverStream = nullptr;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            printf("Error!\n");
            printf("%s\n", SDL_GetError());
            return;
        }
        audioReady = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = MP3_DECODE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = MP3_DECODE_CHANNELS;
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = fillDeviceBuffer;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts if the hardware differs, the callback sees this format.
    musicDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (musicDevice == 0) {
        printf("Error!\n");
        printf("%s\n", SDL_GetError());
        closeAudio();
        return;
    }
    deviceClock = driverIsRealTime();
}

}  // namespace

bool music_init() {
    // A server that answers now is kept for music_start; SDL's audio is then never started.
    if (!started && !serverStream && serverAllowed()) serverStream = pulseConnect("soundtrack");
    if (serverStream) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        printf("Error!\n");
        printf("%s\n", SDL_GetError());
        return false;
    }
    audioReady = true;
    return true;
}

bool music_load(const char* demoDir, const char* path) {
    free(musicData);
    musicData = nullptr;
    musicSize = 0;
    musicLoaded = false;

    // A file that cannot be read whole (missing, a directory, a read error) is as unusable as a
    // missing one.
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFile(demoDir, path, &reason);
    if (!file) {
        reportFileNotFound();
        return false;
    }
    musicData = file->data;
    musicSize = file->size;
    file->data = nullptr;
    closeMemoryFile(file);
    musicLoaded = true;
    return true;
}

void music_start() {
    if (!musicLoaded || started) return;  // a missing soundtrack was reported by music_load
    DecodedAudio* pcm = new DecodedAudio;
    std::string errorText;
    if (!decodeMp3(musicData, size_t(musicSize), pcm, &errorText)) {
        printf("Error!\n");
        printf("%s\n", errorText.c_str());
    }
    if (decodedFrameCount(*pcm) == 0) {
        delete pcm;
        closeAudio();
        return;  // nothing to play: the position stays at 0
    }
    // What decoded before a failure still plays.
    musicPcm = pcm;
    totalFrames = decodedFrameCount(*pcm);
    musicRate = pcm->rate;
    if (audioReady || serverStream) openDevice();
    started = true;
    segmentStartNs = monotonicNs();
    if (musicDevice != 0) SDL_PauseAudioDevice(musicDevice, 0);
    if (serverStream) pulseCork(serverStream, false);
}

namespace {

// The sound server went away while playing: the picture goes on, on the monotonic clock from
// the position last heard, without sound.
void playOnWithoutServer(int64_t now) {
    fprintf(stderr, "The sound server went away: playing on without sound\n");
    pulseClose(serverStream);
    serverStream = nullptr;
    deviceClock = false;
    segmentFrame = heardFrames;
    segmentStartNs = now;
}

// The track frame heard now, before it is held monotonic.
int64_t estimatePosition() {
    const int64_t now = monotonicNs();
    int64_t heardDevice = 0;
    if (serverStream && !pulseHeardFrames(serverStream, &heardDevice)) playOnWithoutServer(now);
    if (!deviceClock) return segmentFrame + framesInNs(now - segmentStartNs, musicRate);
    if (!serverStream) heardDevice = estimateHeardFrames(readClockSample(), now, musicRate);
    // Until the device plays the segment's first frame, what is heard is still the one before.
    return segmentFrame + (heardDevice > segmentDeviceFrame ? heardDevice - segmentDeviceFrame : 0);
}

// Starts a new segment at track frame `frame`: the device plays it next. The server's queue is
// dropped, so that the new position is heard after its latency rather than after the queue; SDL's
// two buffers play out first.
void startSegment(int64_t frame) {
    if (serverStream) {
        pulseLock(serverStream);
        segmentDeviceFrame = pulseDropQueued(serverStream);
        handedFrames = segmentDeviceFrame;
        playFrame = frame;
        pulseResumeWrites(serverStream);
        pulseUnlock(serverStream);
    } else {
        if (musicDevice != 0) SDL_LockAudioDevice(musicDevice);
        playFrame = frame;
        segmentDeviceFrame = handedFrames;
        if (musicDevice != 0) SDL_UnlockAudioDevice(musicDevice);
    }
    segmentFrame = frame;
    segmentStartNs = monotonicNs();
    heardFrames = frame;
    if (frame < totalFrames) endReported = false;
}

}  // namespace

int32_t music_time_ms() {
    if (!started) return 0;
    if (!paused) {
        int64_t estimate = estimatePosition();
        if (estimate > totalFrames) estimate = totalFrames;
        if (estimate > heardFrames) heardFrames = estimate;
    }
    if (heardFrames == totalFrames && !endReported.exchange(true)) {
        music_stream_callback(nullptr, nullptr, 0, 0);
    }
    return int32_t(heardFrames * 1000 / musicRate);
}

void music_seek_ms(int32_t ms) {
    if (!started) return;
    // The first frame at or after `ms`, so that the clock reports `ms` itself from there.
    int64_t frame = ms <= 0 ? 0 : (int64_t(ms) * musicRate + 999) / 1000;
    if (frame > totalFrames) frame = totalFrames;
    startSegment(frame);
}

void music_pause(bool pause) {
    if (!started || pause == paused) return;
    if (pause) {
        music_time_ms();  // the position at the moment of pausing
        paused = true;
        if (musicDevice != 0) SDL_PauseAudioDevice(musicDevice, 1);
        if (serverStream) pulseCork(serverStream, true);
        return;
    }
    paused = false;
    startSegment(heardFrames);
    if (musicDevice != 0) SDL_PauseAudioDevice(musicDevice, 0);
    if (serverStream) pulseCork(serverStream, false);
}

bool music_paused() { return paused; }

void music_set_muted(bool mute) { muted = mute; }

int32_t music_length_ms() {
    if (!started || musicRate <= 0) return 0;
    return int32_t(totalFrames * 1000 / musicRate);
}

bool music_device_clock_active() { return started && deviceClock; }

void music_close() {
    closeAudio();  // waits for the audio thread to leave the callback
    delete musicPcm;
    musicPcm = nullptr;
    free(musicData);
    musicData = nullptr;
    musicSize = 0;
    musicLoaded = false;
    totalFrames = 0;
    musicRate = MP3_DECODE_RATE;
    started = false;
    paused = false;
    segmentFrame = 0;
    segmentDeviceFrame = 0;
    segmentStartNs = 0;
    heardFrames = 0;
    muted = false;
    endReported = false;
    playFrame = 0;
    handedFrames = 0;
    publishClockSample(0, 0, 0);
}
