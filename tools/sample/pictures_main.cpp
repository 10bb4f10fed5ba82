// samplepictures: writes the sample demo's pictures as 24-bit RLE PCX files into a directory.
#include <cstdio>
#include <string>

#include "tools/pcx_writer.h"
#include "tools/sample/pictures.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        fprintf(stderr, "usage: samplepictures DIRECTORY\n"
                        "Writes the sample demo's pictures (NOOBJ.PCX and the ones its scene names) into DIRECTORY.\n");
        // Asking for "--help" prints the usage and exits with 0, while a wrong argument count
        // exits with 2.
        return argc == 2 ? 0 : 2;
    }
    // Every picture id from PIC_FALLBACK to PIC_COUNT - 1 is made and written in slot order; the
    // first failed write stops the run with status 1, and files already written stay.
    for (int id = 0; id < PIC_COUNT; ++id) {
        const SamplePicture picture = makeSamplePicture(SamplePictureId(id));
        const std::string path = std::string(argv[1]) + "/" + picture.fileName;
        if (!writePcx24(path, picture.width, picture.height, picture.rgb)) {
            fprintf(stderr, "samplepictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
