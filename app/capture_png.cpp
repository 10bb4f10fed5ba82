#include "app/capture_png.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/capture.h"
#include "app/png_file.h"

namespace {

// Encoding a PNG costs several times what composing a frame does: one writer per core keeps
// the loop busy, and a few spare slots absorb the differences between frames. Output does not
// depend on which writer takes which frame.
int32_t writerCount() { return int32_t(std::max(1u, std::thread::hardware_concurrency())); }

// A frame on its way to a PNG file: filled by the main thread, written by one of the writers.
struct FrameSlot {
    enum State { FREE, FILLED, WRITING } state = FREE;
    std::vector<uint32_t> source;
    int64_t index = 0;
};

// Frame slots shared between the main thread and the writer threads.
struct PngQueue {
    std::vector<FrameSlot> slots;
    std::string dir;
    CaptureLayout layout;
    bool closing = false;
    bool failed = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread> writers;
} png;

FrameSlot* findSlot(FrameSlot::State state) {
    for (FrameSlot& slot : png.slots)
        if (slot.state == state) return &slot;
    return nullptr;
}

// The filled slot with the earliest frame: frames are written in order, so a frame never waits
// behind later ones (which a busy loop would keep refilling into the lower slots) and the
// files on disk at any moment are close to a run of frames from 0.
FrameSlot* earliestFilledSlot() {
    FrameSlot* earliest = nullptr;
    for (FrameSlot& slot : png.slots)
        if (slot.state == FrameSlot::FILLED && (!earliest || slot.index < earliest->index)) earliest = &slot;
    return earliest;
}

void writerThread() {
    PngEncoder encoder;
    std::vector<uint8_t> rgb(size_t(png.layout.width) * size_t(png.layout.height) * 3);
    std::unique_lock<std::mutex> lock(png.mutex);
    for (;;) {
        png.changed.wait(lock, [] { return earliestFilledSlot() || png.closing; });
        FrameSlot* slot = earliestFilledSlot();
        if (!slot) return;
        slot->state = FrameSlot::WRITING;
        lock.unlock();
        layoutToRgb(png.layout, slot->source.data(), rgb.data());
        const bool ok =
            encoder.write(pngFramePath(png.dir, slot->index), rgb.data(), png.layout.width, png.layout.height);
        lock.lock();
        if (!ok) png.failed = true;
        slot->state = FrameSlot::FREE;
        png.changed.notify_all();
    }
}

}  // namespace

std::string pngFramePath(const std::string& dir, int64_t index) {
    char name[40];
    snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
    return dir + "/" + name;
}

void layoutToRgb(const CaptureLayout& l, const uint32_t* source, uint8_t* rgb) {
    const size_t rowBytes = size_t(l.width) * 3;
    const int32_t pictureHeight = l.sourceHeight * l.factor;
    for (int32_t y = 0; y < l.height; ++y) {
        uint8_t* row = rgb + size_t(y) * rowBytes;
        const int32_t inPicture = y - l.y;
        if (inPicture < 0 || inPicture >= pictureHeight) {
            memset(row, 0, rowBytes);
        } else if (inPicture % l.factor != 0 ||
                   (inPicture > 0 && memcmp(source + size_t(inPicture / l.factor) * size_t(l.sourceWidth),
                                            source + size_t(inPicture / l.factor - 1) * size_t(l.sourceWidth),
                                            size_t(l.sourceWidth) * 4) == 0)) {
            // The block's rows repeat its first; a source row equal to the one above (every
            // other row of the doubled screen) repeats the row above too.
            memcpy(row, row - rowBytes, rowBytes);
        } else {
            const uint32_t* from = source + size_t(inPicture / l.factor) * size_t(l.sourceWidth);
            uint8_t* out = row;
            memset(out, 0, size_t(l.x) * 3);
            out += size_t(l.x) * 3;
            for (int32_t x = 0; x < l.sourceWidth; ++x) {
                const uint32_t p = from[x];
                for (int32_t k = 0; k < l.factor; ++k) {
                    out[0] = uint8_t(p >> 16);
                    out[1] = uint8_t(p >> 8);
                    out[2] = uint8_t(p);
                    out += 3;
                }
            }
            memset(out, 0, size_t(row + rowBytes - out));
        }
    }
}

void startPngWriters(const std::string& dir, const CaptureLayout& layout) {
    png.dir = dir;
    png.layout = layout;
    const int32_t writers = writerCount();
    png.slots = std::vector<FrameSlot>(size_t(2 * writers + 2));
    for (FrameSlot& slot : png.slots) slot.source.resize(size_t(layout.sourceWidth) * size_t(layout.sourceHeight));
    for (int32_t i = 0; i < writers; ++i) png.writers.emplace_back(writerThread);
}

bool queuePngFrame(const uint32_t* source, int64_t index) {
    std::unique_lock<std::mutex> lock(png.mutex);
    png.changed.wait(lock, [] { return findSlot(FrameSlot::FREE) != nullptr || png.failed; });
    if (png.failed) return false;
    FrameSlot* slot = findSlot(FrameSlot::FREE);
    memcpy(slot->source.data(), source, slot->source.size() * sizeof(uint32_t));
    slot->index = index;
    slot->state = FrameSlot::FILLED;
    png.changed.notify_all();
    return true;
}

bool finishPngWriters() {
    if (png.writers.empty()) return true;
    {
        std::lock_guard<std::mutex> lock(png.mutex);
        png.closing = true;
    }
    png.changed.notify_all();
    for (std::thread& writer : png.writers) writer.join();
    png.writers.clear();
    return !png.failed;
}
