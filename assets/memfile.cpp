#include "assets/memfile.h"

#include <cstdlib>
#include <cstring>

#include "assets/path.h"

int32_t fileSize(FILE* file) {
    const off_t saved = ftello(file);
    if (saved < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    fseeko(file, saved, SEEK_SET);
    if (end < 0 || end > MEMORY_FILE_MAX_SIZE) return -1;
    return static_cast<int32_t>(end);
}

namespace {

MemoryFile* newMemoryFile(int32_t size) {
    MemoryFile* file = static_cast<MemoryFile*>(calloc(1, sizeof(MemoryFile)));
    if (!file) return nullptr;
    file->size = size;
    if (size > 0) {
        file->data = static_cast<uint8_t*>(malloc(size_t(size)));
        if (!file->data) {
            free(file);
            return nullptr;
        }
    }
    return file;
}

MemoryFile* fail(const char* why, const char** reason) {
    *reason = why;
    return nullptr;
}

}  // namespace

MemoryFile* openMemoryFile(const char* dir, const char* path, const char** reason) {
    FILE* os = openInputFile(dir, path, "rb");
    if (!os) return fail("not found", reason);
    const int32_t size = fileSize(os);
    if (size < 0) {
        fclose(os);
        return fail("cannot be read", reason);
    }
    MemoryFile* file = newMemoryFile(size);
    if (!file) {
        fclose(os);
        return fail("out of memory", reason);
    }
    const bool readWhole = size == 0 || fread(file->data, 1, size_t(size), os) == size_t(size);
    fclose(os);
    if (!readWhole) {
        closeMemoryFile(file);
        return fail("cannot be read", reason);
    }
    return file;
}

MemoryFile* openMemoryFileFromBytes(const uint8_t* bytes, int32_t size) {
    if (size < 0) return nullptr;
    MemoryFile* file = newMemoryFile(size);
    if (file && size > 0) memcpy(file->data, bytes, size_t(size));
    return file;
}

int32_t readMemoryFile(MemoryFile* file, void* destination, int32_t n) {
    if (n <= 0) return file->position;
    // Positions stay within 0..size, so size - position cannot overflow.
    const int32_t available = file->size - file->position;
    const int32_t copied = n < available ? n : available;
    if (copied > 0) memcpy(destination, file->data + file->position, size_t(copied));
    if (copied < n) {
        memset(static_cast<uint8_t*>(destination) + copied, 0, size_t(n - copied));
        file->overrun = true;
    }
    file->position += copied;
    return file->position;
}

void closeMemoryFile(MemoryFile* file) {
    if (!file) return;
    free(file->data);
    free(file);
}
