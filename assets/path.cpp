/*
 * Finds the on-disk spelling of a path whose letter case may differ, and judges where names lead.
 * A path that exists as spelled costs one stat; otherwise it is split into components and walked
 * level by level from the root or base directory, each directory listed once through the PathCache
 * keyed by device and inode. openInputFile checks the resolved name with open and fstat before
 * stdio gets it, staysBelow judges containment on the spelling and insideDirectory on realpath.
 */
#include "assets/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <set>

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;
using Listing = std::vector<std::pair<std::string, std::string>>;

// An empty base leaves the name relative to the working directory, and a trailing slash is not
// doubled, so join("/", "a") is "/a".
std::string join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// Only A to Z are folded, byte by byte; bytes above 127 stay as they are, so non-ASCII letters
// must match exactly.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The listing of the directory `path`, made once per directory through the cache. A directory
// that cannot be read lists nothing.
const Listing& listingOf(PathCache& cache, const DirectoryId& id, const std::string& path) {
    const auto found = cache.listings.find(id);
    if (found != cache.listings.end()) return found->second;
    // The entry is made before the directory is opened, so a directory that cannot be opened is
    // cached as an empty listing and not tried again.
    Listing& listing = cache.listings[id];
    if (DIR* dir = opendir(path.empty() ? "." : path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") listing.emplace_back(lowerAscii(name), name);
        }
        closedir(dir);
    }
    // Pairs sort by the lower-case key, then by the real name, so all case variants of one key lie
    // together, in byte order.
    std::sort(listing.begin(), listing.end());
    return listing;
}

// The spellings of `name` to try in a directory: the exact one when it is listed, then the first
// other entry in byte order that matches ignoring ASCII case.
std::vector<std::string> spellingsIn(const Listing& listing, const std::string& name) {
    const std::string key = lowerAscii(name);
    std::vector<std::string> spellings;
    // Pairing the key with an empty name gives the smallest pair with that key, the first of its
    // run of case variants.
    const auto first = std::lower_bound(listing.begin(), listing.end(), std::make_pair(key, std::string()));
    bool exact = false;
    const std::string* other = nullptr;
    for (auto it = first; it != listing.end() && it->first == key; ++it) {
        if (it->second == name)
            exact = true;
        else if (!other)
            other = &it->second;
    }
    if (exact) spellings.push_back(name);
    if (other) spellings.push_back(*other);
    return spellings;
}

struct Candidate {
    std::string path;
    DirectoryId id;
};

}  // namespace

std::string resolveCasePath(PathCache& cache, const char* dir, const char* path) {
    if (!path || !*path) return std::string();
    const bool absolute = path[0] == '/';
    const std::string base = absolute || !dir ? std::string() : std::string(dir);
    const std::string spelled = join(base, path);
    struct stat st;
    if (stat(spelled.c_str(), &st) == 0) return spelled;

    const std::string relative = path;
    std::vector<std::string> components;
    size_t start = 0;
    // Empty components from doubled, leading or trailing slashes are dropped: "/a//b/" gives a and
    // b.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) components.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    const std::string root = absolute ? "/" : base;
    if (components.empty() || stat(root.empty() ? "." : root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();

    // Breadth first: the candidate directories of one level in order of preference, each
    // directory once.
    std::vector<Candidate> level{{root, {st.st_dev, st.st_ino}}};
    for (size_t index = 0; index < components.size(); ++index) {
        const std::string& name = components[index];
        const bool last = index + 1 == components.size();
        std::vector<Candidate> next;
        std::set<DirectoryId> seen;
        for (const Candidate& candidate : level) {
            const std::vector<std::string> spellings =
                name == "." || name == ".." ? std::vector<std::string>{name}
                                            : spellingsIn(listingOf(cache, candidate.id, candidate.path), name);
            for (const std::string& spelling : spellings) {
                const std::string joined = join(candidate.path, spelling);
                if (stat(joined.c_str(), &st) != 0) continue;
                // The last component may be any kind of file; the first candidate in preference
                // order that has it wins, without looking at the rest.
                if (last) return joined;
                if (!S_ISDIR(st.st_mode)) continue;
                const DirectoryId id{st.st_dev, st.st_ino};
                // A directory already reached at this level by another spelling is dropped, so a
                // level never holds more candidates than distinct directories.
                if (seen.insert(id).second) next.push_back({joined, id});
            }
        }
        if (next.empty()) return std::string();
        level = std::move(next);
    }
    return std::string();
}

std::string resolveCasePath(const char* dir, const char* path) {
    PathCache cache;
    return resolveCasePath(cache, dir, path);
}

FILE* openInputFile(const char* dir, const char* path, const char* mode) {
    const std::string resolved = resolveCasePath(dir, path);
    if (resolved.empty()) return nullptr;
    const int fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

bool staysBelow(const char* name) {
    if (!name || name[0] == '/') return false;
    const std::string text = name;
    int64_t depth = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        const std::string component = text.substr(start, slash - start);
        if (component == "..") {
            // Example: "a/../../b" counts a to depth 1, the first ".." back to 0 and the second to
            // -1, and is refused; empty and "." components leave the depth alone.
            if (--depth < 0) return false;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return true;
}

bool insideDirectory(const char* dir, const std::string& resolved, std::string* canonical) {
    char* directory = realpath(dir && *dir ? dir : ".", nullptr);
    char* file = realpath(resolved.c_str(), nullptr);
    *canonical = file ? file : "";
    bool inside = false;
    if (directory && file) {
        std::string prefix = directory;
        if (prefix.back() != '/') prefix += '/';
        // The prefix ends in a slash so that "/data" does not count "/database/x" as inside, and
        // the file needs a name past it, so the directory itself is not inside.
        inside = strncmp(file, prefix.c_str(), prefix.size()) == 0 && file[prefix.size()] != '\0';
    }
    free(directory);
    free(file);
    return inside;
}
