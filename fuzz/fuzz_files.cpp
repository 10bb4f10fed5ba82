// Fuzz target: the file layer on real files. Each input builds a small demo directory on disk
// (regular files, directories, FIFOs and symlinks under case variants of the demo's names) and
// then asks for one name in it: case resolution, the non-blocking regular-file reader, the
// containment checks and the scene loader's picture path. Nothing may hang (a FIFO opened for
// reading waits for a writer; libFuzzer's timeout reports it), crash, or load a picture from
// outside the demo directory.
//
// Input, byte by byte: [0] the number of entries (mod 16); then per entry [kind, path, target]
// (indices into the tables below); then the name asked for: a 0 byte, then tokens joined by '/',
// or any other byte, then the name's bytes as they are (at most 200, zero bytes dropped).
//
// Every symlink target in the tables stays inside the fuzzer's own directory or is /dev/null or
// /dev/zero; a name may still climb above it through them ("l/demo/l/../../.."), so the target
// opens a file itself only when its real path is in its own directory or one of those two.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/memfile.h"
#include "assets/path.h"
#include "scene/scene.h"
#include "tools/pcx_writer.h"

namespace {

enum Kind { PICTURE, JUNK, DIRECTORY, FIFO, SYMLINK, KIND_COUNT };

// Paths below the demo directory, in several spellings; the last lies beside it.
const char* const ENTRY_PATHS[] = {"a",        "A",        "a/b",      "A/b",  "A/B",   "data",  "DATA",
                                   "Data",     "DATA/PCX", "data/pcx", "DATA/PCX/X.PCX", "data/pcx/x.pcx",
                                   "l",        "L",        "DATA/l",   "x.pcx", "X.PCX", "DATA/PCX/x.pcx",
                                   "../out.pcx"};
const char* const SYMLINK_TARGETS[] = {".", "..", "/dev/null", "/dev/zero", "x.pcx", "X.PCX", "../out.pcx",
                                       "DATA", "a", "nowhere", "l", "L", "PCX/X.PCX"};
const char* const NAME_TOKENS[] = {"a", "A", "b", "B", "data", "DATA", "pcx", "PCX", "x.pcx", "X.PCX",
                                   "l", "L", ".", "..", "out.pcx", "demo", ""};

std::string root;  // the fuzzer's own directory; each input builds root/case
std::string realRoot;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void removeTree(const std::string& path) { nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

void makeParents(const std::string& path) {
    for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

void makeEntry(const std::string& demo, uint8_t kind, uint8_t pathIndex, uint8_t targetIndex) {
    const std::string path = demo + "/" + ENTRY_PATHS[pathIndex % std::size(ENTRY_PATHS)];
    makeParents(path);
    // The first entry at a path stands: writing into a FIFO made before would wait for a reader.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return;
    switch (kind % KIND_COUNT) {
        case PICTURE:
            writePcx24(path, 2, 1, {255, 0, 0, 0, 0, 255});
            break;
        case JUNK:
            if (FILE* f = fopen(path.c_str(), "wb")) {
                fputs("not a picture", f);
                fclose(f);
            }
            break;
        case DIRECTORY:
            mkdir(path.c_str(), 0700);
            break;
        case FIFO:
            mkfifo(path.c_str(), 0600);
            break;
        default:
            // A link that cannot be made leaves the path empty, like a missing file.
            if (symlink(SYMLINK_TARGETS[targetIndex % std::size(SYMLINK_TARGETS)], path.c_str()) != 0) return;
            break;
    }
}

// True when the real path of `path` is in the fuzzer's directory or is /dev/null or /dev/zero.
bool safeToOpen(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string text = real;
    free(real);
    return text.compare(0, realRoot.size() + 1, realRoot + "/") == 0 || text == "/dev/null" || text == "/dev/zero";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/fuzz_files.XXXXXX";
    if (!mkdtemp(dir)) abort();
    root = dir;
    atexit([] { removeTree(root); });
    char* real = realpath(dir, nullptr);
    if (!real) abort();
    realRoot = real;
    free(real);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string demo = root + "/case/demo";
    removeTree(root + "/case");
    mkdir((root + "/case").c_str(), 0700);
    mkdir(demo.c_str(), 0700);

    size_t at = 0;
    const size_t entries = data[at++] % 16;
    for (size_t e = 0; e < entries && at + 3 <= size; ++e, at += 3) makeEntry(demo, data[at], data[at + 1], data[at + 2]);

    std::string name;
    if (at < size && data[at] == 0) {
        for (size_t k = at + 1; k < size && k < at + 21; ++k) name += std::string(k > at + 1 ? "/" : "") + NAME_TOKENS[data[k] % std::size(NAME_TOKENS)];
    } else if (at < size) {
        for (size_t k = at + 1; k < size && name.size() < 200; ++k)
            if (data[k] != 0) name += char(data[k]);
    }

    // The loader's picture path refuses absolute and climbing names before touching the disk,
    // and opens nothing outside the demo directory.
    const bool relativeBelow = !name.empty() && name[0] != '/' && staysBelow(name.c_str());
    PathCache cache;
    const std::string resolved = relativeBelow ? resolveCasePath(cache, demo.c_str(), name.c_str()) : std::string();
    std::string canonical;
    const bool inside = !resolved.empty() && insideDirectory(demo.c_str(), resolved, &canonical);
    Picture picture = loadScenePicture(demo.c_str(), name.c_str(), SILENT_REPORTER);
    if (picture.pixels && !inside) abort();
    if (inside) {
        char* realDemo = realpath(demo.c_str(), nullptr);
        if (!realDemo || canonical.compare(0, strlen(realDemo) + 1, std::string(realDemo) + "/") != 0) abort();
        free(realDemo);
    }
    freePicture(&picture);
    if (!relativeBelow) return 0;

    // Whatever resolves exists, and a name that exists as spelled is returned as spelled.
    struct stat st;
    if (!resolved.empty() && stat(resolved.c_str(), &st) != 0) abort();
    if (stat((demo + "/" + name).c_str(), &st) == 0 && resolved != demo + "/" + name) abort();
    // A second resolution through the same cache gives the same answer.
    if (resolveCasePath(cache, demo.c_str(), name.c_str()) != resolved) abort();

    // The reader: a regular file is read whole, anything else refused at once.
    if (!resolved.empty() && safeToOpen(resolved)) {
        const char* reason = nullptr;
        MemoryFile* file = openMemoryFileAt(resolved.c_str(), &reason);
        const bool regular = stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular != (file != nullptr)) abort();
        if (file && file->size != st.st_size) abort();
        if (!file && !reason) abort();
        closeMemoryFile(file);
    }
    return 0;
}
