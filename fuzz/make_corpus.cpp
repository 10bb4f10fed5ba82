// Writes the seed corpora of the PCX and script fuzz targets: small valid files and one file
// per known class of bad input. Usage: make_fuzz_corpus <fuzz/corpus directory>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_fixture.h"
#include "tools/pcx_writer.h"

namespace fs = std::filesystem;

namespace {

// Directory that save resolves every relative path against; main sets it before either corpus is
// written.
std::string root;

// Creates any missing parent directories, then writes the bytes; an open, short write or close
// failure ends the process with status 1, so main never reports success after a lost file.
void save(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

// Builds a 128-byte PCX header with the window corners, plane count and bytes per line written as
// little-endian 16-bit values at their fixed offsets; every other byte, the palette included,
// stays zero.
std::vector<uint8_t> pcxHeader(int xmin, int ymin, int xmax, int ymax, int planes, int bytesPerLine) {
    std::vector<uint8_t> h(128, 0);
    auto put16 = [&](int at, int v) {
        h[size_t(at)] = uint8_t(v);
        h[size_t(at) + 1] = uint8_t(v >> 8);
    };
    h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 8;
    put16(4, xmin), put16(6, ymin), put16(8, xmax), put16(10, ymax);
    h[65] = uint8_t(planes);
    put16(66, bytesPerLine);
    return h;
}

// Joins a header and a body: `a` is taken by value and returned with `b` appended.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void pcxCorpus() {
    std::vector<uint8_t> rgb;
    // 15 pixels of 3 bytes each, 45 bytes in all; the same buffer serves the 5x3 and the 3x5
    // image.
    for (int i = 0; i < 5 * 3; ++i) rgb.insert(rgb.end(), {uint8_t(i * 17), uint8_t(255 - i), uint8_t(i % 2 ? 0xC7 : 0)});
    save("pcx/valid_5x3.pcx", encodePcx24(5, 3, rgb));
    save("pcx/valid_odd_width.pcx", encodePcx24(3, 5, rgb));
    // 100 bytes, fewer than the 128 that pcxHeader builds.
    save("pcx/short_header.pcx", std::vector<uint8_t>(100, 0x0A));
    save("pcx/xmin_above_xmax.pcx", pcxHeader(9, 0, 4, 0, 3, 6) + std::vector<uint8_t>{0xC9, 1});
    // Declares a 65536 x 65536 window over a body of only four bytes.
    save("pcx/huge_tiny_body.pcx", pcxHeader(0, 0, 65535, 65535, 3, 65535) + std::vector<uint8_t>{0xFF, 0, 0xFF, 0});
    // The window is 8 pixels wide (0 to 7), but each plane line is given only 2 bytes.
    save("pcx/bytesperline_below_width.pcx", pcxHeader(0, 0, 7, 0, 3, 2) + std::vector<uint8_t>{0xC6, 9});
    save("pcx/bytesperline_zero.pcx", pcxHeader(0, 0, 1, 0, 3, 0) + std::vector<uint8_t>{0xC6, 9});
    save("pcx/run_63_into_short_line.pcx", pcxHeader(0, 0, 1, 0, 3, 2) + std::vector<uint8_t>{0xFF, 0x33});
    // A row is 3 planes x 2 bytes = 6 bytes, while 0xCA's low six bits ask for a run of 10, which
    // spills into the second row.
    save("pcx/run_crossing_rows.pcx", pcxHeader(0, 0, 1, 1, 3, 2) + std::vector<uint8_t>{0xCA, 0x44, 1, 2, 3, 4, 5, 6});
    // 0xC0 carries a run count of 0 in its low six bits.
    save("pcx/zero_length_run.pcx", pcxHeader(0, 0, 0, 0, 3, 1) + std::vector<uint8_t>{0xC0, 0x99, 7, 8, 9});
    // The run of 6 fills the first row exactly; the two literal bytes then stop 4 bytes into the
    // second.
    save("pcx/ends_mid_row.pcx", pcxHeader(0, 0, 1, 1, 3, 2) + std::vector<uint8_t>{0xC6, 1, 2, 3});
    // The file ends on a run byte that has no value byte after it.
    save("pcx/ends_on_run_byte.pcx", pcxHeader(0, 0, 1, 1, 3, 2) + std::vector<uint8_t>{0xC6, 1, 0xC4});
    save("pcx/one_plane.pcx", pcxHeader(0, 0, 1, 0, 1, 2) + std::vector<uint8_t>{1, 2});
    save("pcx/four_planes.pcx", pcxHeader(0, 0, 1, 0, 4, 2) + std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
}

// The script target's compact form: the 32-byte header, then keyframe records.
std::vector<uint8_t> compact(const std::vector<uint8_t>& script) {
    // Sized once, then filled: g++ 12 at -O3 misjudges the bounds of an insert after a sized
    // construction and warns of an overflow that cannot happen.
    std::vector<uint8_t> out(32 + (script.size() - SCRIPT_FIXED_SIZE));
    // Keeps the first 32 bytes of the full script, then appends everything after
    // SCRIPT_FIXED_SIZE; the input must be at least SCRIPT_FIXED_SIZE bytes long.
    std::copy(script.begin(), script.begin() + 32, out.begin());
    std::copy(script.begin() + SCRIPT_FIXED_SIZE, script.end(), out.begin() + 32);
    return out;
}

void scriptCorpus() {
    ScriptFixture scene;
    scene.imageNames = {"a", "b", "c", "d"};
    // Eight objects: layers run from 7 down to 0, opacity from 63 down to 0 (63 - 9 x 7),
    // displacement from 0 up to 42000.
    for (int32_t i = 0; i < 8; ++i) {
        KeyframeRecord a = makeKeyframe(1000, -40 + 30 * i, 10 * i, 40 + 20 * i, 30, i % 4);
        KeyframeRecord b = makeKeyframe(1100, 300 - 25 * i, 200 - 10 * i, 10 + 60 * i, 300 - 30 * i, (i + 1) % 4);
        a.layer = b.layer = 7 - i;
        a.opacity = 63 - 9 * i;
        b.displacement = i * 6000;
        // Only object 6 sets the blur, bump-light and camera fields, so one seed exercises them
        // all.
        if (i == 6) {
            a.radialBlurAmount = 10, b.radialBlurAmount = 127;
            a.bumpLightAmount = 0, b.bumpLightAmount = 63;
            b.cameraX = 2048 * 30, b.cameraY = -2048 * 20, b.cameraScale = 524288;
        }
        scene.objects.push_back({a, b, makeKeyframe(1200, 5, 5, 319, 239, 1)});
    }
    save("script/seven_objects_all_effects.scr", compact(buildScript(scene)));

    ScriptFixture one;
    one.objects = {{makeKeyframe(1000, 0, 0, 320, 240)}};
    const std::vector<uint8_t> single = buildScript(one);
    save("script/one_object.scr", compact(single));
    save("script/empty.scr", {});
    for (uint32_t count : {0xFFFFFFFFu, 1001u, 0x7FFFFFFFu}) {
        std::vector<uint8_t> bad = single;
        patchLE32(bad, SCRIPT_OFFSET_OBJECT_COUNT, count);
        save("script/object_count_" + std::to_string(count) + ".scr", compact(bad));
        // Starts again from the unpatched script, so the image-count file does not also carry the
        // object-count patch.
        bad = single;
        patchLE32(bad, SCRIPT_OFFSET_IMAGE_COUNT, count);
        save("script/image_count_" + std::to_string(count) + ".scr", compact(bad));
    }
    std::vector<uint8_t> partial = compact(single);
    // Drops the last 10 bytes, so the final keyframe record is cut short.
    partial.resize(partial.size() - 10);
    save("script/partial_last_record.scr", partial);
    ScriptFixture endless = one;
    endless.objects = {{makeKeyframe(1000), makeKeyframe(1100), makeKeyframe(1200)}};
    std::vector<uint8_t> neverEnds = buildScript(endless);
    // Writes 1 at byte 25 of the third keyframe record (index 2).
    patchLE32(neverEnds, SCRIPT_FIXED_SIZE + 2 * KEYFRAME_RECORD_SIZE + 25, 1);
    save("script/every_next_nonzero.scr", compact(neverEnds));
    ScriptFixture layered = one;
    layered.objects[0][0].layer = 5000;
    save("script/layer_5000.scr", compact(buildScript(layered)));
    ScriptFixture equal = one;
    // All three keyframes share time 1000.
    equal.objects = {{makeKeyframe(1000, 1), makeKeyframe(1000, 50), makeKeyframe(1000, 99)}};
    save("script/equal_times.scr", compact(buildScript(equal)));
    ScriptFixture badImage = one;
    badImage.imageNames = {"a", "b"};
    badImage.objects[0][0].imageIndex = 999;
    save("script/image_index_999.scr", compact(buildScript(badImage)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_corpus <corpus directory>\n");
        return 2;
    }
    // Must be set before the corpus writers run, since save builds every path from it.
    root = argv[1];
    pcxCorpus();
    scriptCorpus();
    return 0;
}
