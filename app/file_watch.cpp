#include "app/file_watch.h"

#include <sys/stat.h>

#include "assets/path.h"

namespace {

constexpr int64_t LOOK_INTERVAL_MS = 250;

std::string signatureOf(const std::string& demoDir, const std::string& name) {
    const std::string path = resolveCasePath(demoDir.c_str(), name.c_str());
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::string();
    return path + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

void watchDemoFiles(FileWatch* watch, const std::string& demoDir, const std::vector<std::string>& sceneFiles,
                    const std::string& soundtrack) {
    watch->demoDir = demoDir;
    watch->files.clear();
    for (const std::string& name : sceneFiles) watch->files.push_back({name, false, signatureOf(demoDir, name), false});
    watch->files.push_back({soundtrack, true, signatureOf(demoDir, soundtrack), false});
}

uint32_t lookForChanges(FileWatch* watch, int64_t nowMs) {
    if (watch->lastLookMs >= 0 && nowMs - watch->lastLookMs < LOOK_INTERVAL_MS) return 0;
    watch->lastLookMs = nowMs;
    uint32_t settled = 0;
    for (WatchedFile& file : watch->files) {
        const std::string now = signatureOf(watch->demoDir, file.name);
        if (now != file.signature) {
            file.signature = now;
            file.changing = true;
        } else if (file.changing) {
            file.changing = false;
            settled |= file.soundtrack ? WATCH_SOUNDTRACK_CHANGED : WATCH_SCENE_CHANGED;
        }
    }
    return settled;
}
