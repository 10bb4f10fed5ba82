/*
 * Loads a whole regular file into one heap buffer that is then read through a forward-only cursor.
 * The file is opened and checked with fstat before anything is allocated, and the case-resolving
 * forms only turn the name into a path on disk before sharing the same loader. Every failure
 * closes the descriptor, frees what was made and returns a fixed reason string. Reads clamp to the
 * buffer and pad with zeros, leaving a flag for the parser instead of an error.
 */
#include "assets/memfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/path.h"

// Seeks to the end to learn the length, then returns to the saved offset; a negative offset from
// either ftello gives -1.
int32_t fileSize(FILE* file) {
    const off_t saved = ftello(file);
    if (saved < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    fseeko(file, saved, SEEK_SET);
    if (end < 0 || end > MEMORY_FILE_MAX_SIZE) return -1;
    return static_cast<int32_t>(end);
}

namespace {

// calloc zeroes the record, so position starts at 0, overrun is false and data is null; a
// zero-size file gets no buffer at all.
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

MemoryFile* openMemoryFileAt(const char* path, const char** reason) {
    if (!path || !*path) return fail("not found", reason);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("not found", reason);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("not a regular file", reason);
    }
    // O_NONBLOCK was needed only to get past open; it is cleared again before the reads, now that
    // the file is known to be regular.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || st.st_size < 0 ||
        st.st_size > MEMORY_FILE_MAX_SIZE) {
        close(fd);
        return fail("cannot be read", reason);
    }
    const int32_t size = int32_t(st.st_size);
    MemoryFile* file = newMemoryFile(size);
    if (!file) {
        close(fd);
        return fail("out of memory", reason);
    }
    // Exactly the size fstat gave: a file that shrinks meanwhile is refused, one that grows is
    // read as far as it was.
    int32_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, file->data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int32_t(n);
    }
    close(fd);
    // A short read, an early end of file or a read error all end up here, and the partly filled
    // buffer is freed with the record.
    if (done != size) {
        closeMemoryFile(file);
        return fail("cannot be read", reason);
    }
    return file;
}

MemoryFile* openMemoryFile(PathCache& cache, const char* dir, const char* path, const char** reason) {
    const std::string resolved = resolveCasePath(cache, dir, path);
    if (resolved.empty()) return fail("not found", reason);
    return openMemoryFileAt(resolved.c_str(), reason);
}

MemoryFile* openMemoryFile(const char* dir, const char* path, const char** reason) {
    PathCache cache;
    return openMemoryFile(cache, dir, path, reason);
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
    // Example: size 10, position 8 and n 4 give available 2, so 2 bytes are copied, the other 2
    // are zeroed, overrun is set and the position stops at 10.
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
