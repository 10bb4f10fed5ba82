#include "app/capture_png.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/png_file.h"

namespace {

constexpr int FRAME_SLOTS = 8;  // frames waiting for or being written by the writers
// PNG encoding costs several times what composing a frame does; two writers keep up with the
// loop on a two-core machine. Output does not depend on which writer takes which frame.
constexpr int PNG_WRITERS = 2;

// A frame on its way to a PNG file: filled by the main thread, written by one of the writers.
struct FrameSlot {
    enum State { FREE, FILLED, WRITING } state = FREE;
    std::vector<uint8_t> rgb;
    int64_t index = 0;
};

// Frame slots shared between the main thread and the writer threads.
struct PngQueue {
    FrameSlot slots[FRAME_SLOTS];
    std::string dir;
    int32_t width = 0, height = 0;
    bool closing = false;
    bool failed = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread writers[PNG_WRITERS];
} png;

std::string framePath(int64_t index) {
    char name[32];
    snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
    return png.dir + "/" + name;
}

FrameSlot* findSlot(FrameSlot::State state) {
    for (FrameSlot& slot : png.slots)
        if (slot.state == state) return &slot;
    return nullptr;
}

void writerThread() {
    std::unique_lock<std::mutex> lock(png.mutex);
    for (;;) {
        png.changed.wait(lock, [] { return findSlot(FrameSlot::FILLED) || png.closing; });
        FrameSlot* slot = findSlot(FrameSlot::FILLED);
        if (!slot) return;
        slot->state = FrameSlot::WRITING;
        lock.unlock();
        const bool ok = writePngFile(framePath(slot->index), slot->rgb.data(), png.width, png.height);
        lock.lock();
        if (!ok) png.failed = true;
        slot->state = FrameSlot::FREE;
        png.changed.notify_all();
    }
}

}  // namespace

void startPngWriters(const std::string& dir, int32_t width, int32_t height) {
    png.dir = dir;
    png.width = width;
    png.height = height;
    for (FrameSlot& slot : png.slots) slot.rgb.resize(size_t(width) * size_t(height) * 3);
    for (std::thread& writer : png.writers) writer = std::thread(writerThread);
}

void queuePngFrame(const uint8_t* rgb, int64_t index) {
    std::unique_lock<std::mutex> lock(png.mutex);
    png.changed.wait(lock, [] { return findSlot(FrameSlot::FREE) != nullptr; });
    FrameSlot* slot = findSlot(FrameSlot::FREE);
    memcpy(slot->rgb.data(), rgb, slot->rgb.size());
    slot->index = index;
    slot->state = FrameSlot::FILLED;
    png.changed.notify_all();
}

bool finishPngWriters() {
    if (!png.writers[0].joinable()) return true;
    {
        std::lock_guard<std::mutex> lock(png.mutex);
        png.closing = true;
    }
    png.changed.notify_all();
    for (std::thread& writer : png.writers) writer.join();
    return !png.failed;
}
