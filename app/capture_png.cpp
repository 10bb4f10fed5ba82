#include "app/capture_png.h"

#include <png.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

bool writePng(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    bool ok = writer && info;
    if (ok && setjmp(png_jmpbuf(writer)) == 0) {
        png_init_io(writer, file);
        // Fast deflate, and the Up filter: every other row of a doubled frame repeats the one
        // above and filters to zeros. Lossless either way; the writers must keep up with a loop
        // that composes many times faster than real time.
        png_set_compression_level(writer, 1);
        png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, info);
        for (int32_t y = 0; y < height; ++y) png_write_row(writer, rgb + size_t(y) * size_t(width) * 3);
        png_write_end(writer, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(writer ? &writer : nullptr, info ? &info : nullptr);
    return fclose(file) == 0 && ok;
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
        const bool ok = writePng(framePath(slot->index), slot->rgb.data(), png.width, png.height);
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
