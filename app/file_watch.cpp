#include "app/file_watch.h"

#include <sys/stat.h>

#include <ctime>

#include "assets/path.h"

namespace {

constexpr int64_t LOOK_INTERVAL_MS = 250;
// File times come from the kernel's coarse clock, which may stand a few milliseconds behind the
// fine one fileClockNowNs reads: a file written just after reading began can carry a time a
// little before it. Files modified this close before are taken as changed too (at worst one
// reload too many).
constexpr int64_t FILE_CLOCK_SLACK_NS = 50000000;

struct Look {
    std::string signature;  // "" for a missing file
    int64_t modifiedNs = 0;
};

Look lookAt(const FileWatch& watch, const std::string& name) {
    const std::string path = watch.exactNames ? name : resolveCasePath(watch.demoDir.c_str(), name.c_str());
    struct stat st {};
    Look look;
    if (path.empty() || stat(path.c_str(), &st) != 0) return look;
    look.signature = path + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    look.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return look;
}

}  // namespace

int64_t watchClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t fileClockNowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void watchFiles(FileWatch* watch, const std::vector<WatchName>& files, int64_t readFromNs) {
    // A time after now is a file dated in the future (a clock set wrong, an unpacked archive):
    // it tells nothing about when it was written, and would otherwise be reloaded forever.
    const int64_t nowNs = fileClockNowNs();
    std::vector<WatchedFile> watched;
    for (const WatchName& file : files) {
        WatchedFile entry{file.name, file.changeBit, std::string(), false};
        bool known = false;
        for (const WatchedFile& old : watch->files) {
            if (old.name != file.name) continue;
            entry.signature = old.signature;
            entry.changing = old.changing;
            known = true;
            break;
        }
        const Look now = lookAt(*watch, file.name);
        if (!known) entry.signature = now.signature;
        if (!now.signature.empty() && now.modifiedNs >= readFromNs - FILE_CLOCK_SLACK_NS &&
            now.modifiedNs <= nowNs + FILE_CLOCK_SLACK_NS) {
            // Seen as changed at this look: reported at the next one if it stays.
            entry.signature = now.signature;
            entry.changing = true;
        }
        watched.push_back(entry);
    }
    watch->files = std::move(watched);
}

uint32_t lookForChanges(FileWatch* watch, int64_t nowMs) {
    if (watch->lastLookMs >= 0 && nowMs - watch->lastLookMs < LOOK_INTERVAL_MS) return 0;
    watch->lastLookMs = nowMs;
    uint32_t settled = 0;
    for (WatchedFile& file : watch->files) {
        const std::string now = lookAt(*watch, file.name).signature;
        if (now != file.signature) {
            file.signature = now;
            file.changing = true;
        } else if (file.changing) {
            file.changing = false;
            settled |= file.changeBit;
        }
    }
    return settled;
}
