/*
 * Moves whole files between disk and memory for the tools. readFileBytes opens the file through
 * the memory-file reader, copies its data into the vector and closes it again. writeFileBytes
 * never writes into the file it replaces: it fills a hidden temporary file beside the target,
 * gives it its mode, flushes and closes it, and only then renames it over the target. Each step
 * records only the first failure in `why`, the steps after it are skipped, and the temporary file
 * is removed.
 */
#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/memfile.h"

// The reason from the opener is copied into *error only when the caller passed somewhere to put
// it.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    const char* reason = nullptr;
    MemoryFile* file = openMemoryFileAt(path.c_str(), &reason);
    if (!file) {
        if (error) *error = reason;
        return false;
    }
    bytes.assign(file->data, file->data + file->size);
    closeMemoryFile(file);
    return true;
}

namespace {

bool failWith(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

std::string systemError() { return strerror(errno); }

}  // namespace

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // The file a symlink names is the one replaced; the link stays.
    std::string target = path;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return failWith(error, "not a regular file");
    if (exists) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return failWith(error, systemError());
        target = real;
        free(real);
    }
    const size_t slash = target.find_last_of('/');
    // "out/a.scr" gives directory "out" and base "a.scr"; "a.scr" gives "." and "/a.scr" gives
    // "/".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/a.scr" becomes "out/.a.scr.XXXXXX": a dot-named file in the target's own directory, so
    // the final rename stays on one file system. mkstemp replaces the six X's in the buffer in
    // place.
    std::string temporary = (directory == "/" ? "/" : directory + "/") + "." + base + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return failWith(error, "cannot create a temporary file in " + directory + ": " + systemError());
    temporary = name.data();

    // The new file takes the old one's permissions, or those a new file gets under the umask.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so the old mask is put back at once.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string why;
    size_t done = 0;
    while (why.empty() && done < bytes.size()) {
        // Chunks of at most 1 GiB; a write that returns 0 ends the loop with an error instead of
        // repeating forever.
        const size_t chunk = std::min<size_t>(bytes.size() - done, size_t(1) << 30);
        const ssize_t n = write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) why = n < 0 ? systemError() : "nothing written";
        else done += size_t(n);
    }
    // mkstemp creates the file with mode 0600, so the chosen mode has to be set explicitly.
    if (why.empty() && fchmod(fd, mode) != 0) why = systemError();
    // Flushed before the rename, so the name never points at data not yet on the disk.
    if (why.empty() && fsync(fd) != 0) why = systemError();
    if (close(fd) != 0 && why.empty()) why = systemError();
    if (why.empty() && rename(temporary.c_str(), target.c_str()) != 0) why = systemError();
    if (!why.empty()) {
        // The temporary file is still there after any failed step, the rename included.
        unlink(temporary.c_str());
        return failWith(error, why);
    }
    return true;
}
