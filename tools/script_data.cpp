#include "tools/script_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "assets/memfile.h"

bool parseScript(const std::vector<uint8_t>& bytes, ScriptData& script, std::string& error) {
    if (bytes.size() < size_t(SCRIPT_FIXED_SIZE)) {
        error = "the file is " + std::to_string(bytes.size()) + " bytes long, shorter than the " +
                std::to_string(SCRIPT_FIXED_SIZE) + "-byte fixed block every script starts with";
        return false;
    }
    const uint8_t* p = bytes.data();
    script.startTick = readLE32(p + SCRIPT_OFFSET_START_TICK);
    script.endTick = readLE32(p + SCRIPT_OFFSET_END_TICK);
    script.currentTick = readLE32(p + SCRIPT_OFFSET_CURRENT_TICK);
    script.length = readLE32(p + SCRIPT_OFFSET_LENGTH);
    script.imageCount = readLE32(p + SCRIPT_OFFSET_IMAGE_COUNT);
    script.objectCount = readLE32(p + SCRIPT_OFFSET_OBJECT_COUNT);
    script.markStart = readLE32(p + SCRIPT_OFFSET_MARK_START);
    script.markEnd = readLE32(p + SCRIPT_OFFSET_MARK_END);
    for (int32_t k = 0; k < SCRIPT_CAPACITY; ++k) {
        script.images[size_t(k)] = readImageRecord(p + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE);
        script.firstKeyframes[size_t(k)] = readLE32u(p + SCRIPT_OFFSET_FIRST_KEYFRAMES + k * 4);
        script.states[size_t(k)] = readKeyframeRecord(p + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE);
    }
    script.reserved.assign(p + SCRIPT_OFFSET_RESERVED, p + SCRIPT_FIXED_SIZE);

    script.objects.clear();
    size_t at = size_t(SCRIPT_FIXED_SIZE);
    for (int32_t object = 0; object < script.objectCount; ++object) {
        std::vector<KeyframeRecord> chain;
        for (;;) {
            if (bytes.size() - at < size_t(KEYFRAME_RECORD_SIZE)) {
                error = "the file ends inside the keyframes of object " + std::to_string(object) + " (keyframe " +
                        std::to_string(chain.size()) + " is missing or cut off): the object count " +
                        std::to_string(script.objectCount) + " and the stored `next` values promise more records";
                return false;
            }
            chain.push_back(readKeyframeRecord(p + at));
            at += size_t(KEYFRAME_RECORD_SIZE);
            if (chain.back().next == 0) break;
        }
        script.objects.push_back(std::move(chain));
    }
    script.trailing.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return true;
}

std::vector<uint8_t> serializeScript(const ScriptData& script) {
    size_t total = size_t(SCRIPT_FIXED_SIZE) + script.trailing.size();
    for (const auto& chain : script.objects) total += chain.size() * size_t(KEYFRAME_RECORD_SIZE);
    std::vector<uint8_t> bytes(total, 0);
    uint8_t* p = bytes.data();
    writeLE32(p + SCRIPT_OFFSET_START_TICK, uint32_t(script.startTick));
    writeLE32(p + SCRIPT_OFFSET_END_TICK, uint32_t(script.endTick));
    writeLE32(p + SCRIPT_OFFSET_CURRENT_TICK, uint32_t(script.currentTick));
    writeLE32(p + SCRIPT_OFFSET_LENGTH, uint32_t(script.length));
    writeLE32(p + SCRIPT_OFFSET_IMAGE_COUNT, uint32_t(script.imageCount));
    writeLE32(p + SCRIPT_OFFSET_OBJECT_COUNT, uint32_t(script.objectCount));
    writeLE32(p + SCRIPT_OFFSET_MARK_START, uint32_t(script.markStart));
    writeLE32(p + SCRIPT_OFFSET_MARK_END, uint32_t(script.markEnd));
    for (int32_t k = 0; k < SCRIPT_CAPACITY; ++k) {
        writeImageRecord(p + SCRIPT_OFFSET_IMAGES + k * SCRIPT_IMAGE_RECORD_SIZE, script.images[size_t(k)]);
        writeLE32(p + SCRIPT_OFFSET_FIRST_KEYFRAMES + k * 4, script.firstKeyframes[size_t(k)]);
        writeKeyframeRecord(p + SCRIPT_OFFSET_STATES + k * KEYFRAME_RECORD_SIZE, script.states[size_t(k)]);
    }
    std::copy(script.reserved.begin(), script.reserved.end(), p + SCRIPT_OFFSET_RESERVED);
    size_t at = size_t(SCRIPT_FIXED_SIZE);
    for (const auto& chain : script.objects) {
        for (const KeyframeRecord& record : chain) {
            writeKeyframeRecord(p + at, record);
            at += size_t(KEYFRAME_RECORD_SIZE);
        }
    }
    std::copy(script.trailing.begin(), script.trailing.end(), p + at);
    return bytes;
}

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
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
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
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string why;
    size_t done = 0;
    while (why.empty() && done < bytes.size()) {
        const size_t chunk = std::min<size_t>(bytes.size() - done, size_t(1) << 30);
        const ssize_t n = write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) why = n < 0 ? systemError() : "nothing written";
        else done += size_t(n);
    }
    if (why.empty() && fchmod(fd, mode) != 0) why = systemError();
    if (why.empty() && fsync(fd) != 0) why = systemError();
    if (close(fd) != 0 && why.empty()) why = systemError();
    if (why.empty() && rename(temporary.c_str(), target.c_str()) != 0) why = systemError();
    if (!why.empty()) {
        unlink(temporary.c_str());
        return failWith(error, why);
    }
    return true;
}
