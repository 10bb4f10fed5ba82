// Prints the renderer's table digests (render/table_digest.h) of this build, for comparison
// with the WebAssembly build's.
#include <cstdio>
#include <string>

#include "render/table_digest.h"

int main() {
    const std::string digests = renderTableDigests();
    if (digests.empty()) {
        fprintf(stderr, "render_table_digest: out of memory\n");
        return 1;
    }
    fputs(digests.c_str(), stdout);
    return 0;
}
