#include "assets/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>
#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// Names in `directory` that equal `name` ignoring ASCII case, the exact spelling first.
std::vector<std::string> caseInsensitiveMatches(const std::string& directory, const std::string& name) {
    std::vector<std::string> matches;
    if (exists(join(directory, name))) matches.push_back(name);
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate != name && strcasecmp(candidate.c_str(), name.c_str()) == 0) matches.push_back(candidate);
    }
    closedir(dir);
    return matches;
}

// Depth-first over the spellings of components[index..]: a candidate directory whose subtree
// lacks the rest of the path is abandoned for the next one.
bool resolveFrom(const std::string& base, const std::vector<std::string>& components, size_t index,
                 std::string& resolved) {
    if (index == components.size()) {
        resolved = base;
        return exists(base.empty() ? "." : base);
    }
    const std::string& name = components[index];
    if (name == "." || name == "..") return resolveFrom(join(base, name), components, index + 1, resolved);
    for (const std::string& match : caseInsensitiveMatches(base, name)) {
        if (resolveFrom(join(base, match), components, index + 1, resolved)) return true;
    }
    return false;
}

}  // namespace

std::string resolveCasePath(const char* dir, const char* path) {
    if (!path || !*path) return std::string();
    const bool absolute = path[0] == '/';
    const std::string base = absolute || !dir ? std::string() : std::string(dir);
    const std::string spelled = join(base, path);
    if (exists(spelled)) return spelled;

    const std::string relative = path;
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) components.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    const std::string root = absolute ? "/" : base;
    std::string resolved;
    if (components.empty() || !resolveFrom(root, components, 0, resolved)) return std::string();
    return resolved;
}

FILE* openInputFile(const char* dir, const char* path, const char* mode) {
    const std::string resolved = resolveCasePath(dir, path);
    if (resolved.empty()) return nullptr;
    return fopen(resolved.c_str(), mode);
}
