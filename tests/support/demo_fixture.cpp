/*
 * Writes the demo fixture's files into its temporary directory: five solid-colour PCX pictures, a
 * scene script with three objects that use them, and, when a lame path is given, a silent WAV
 * encoded to the soundtrack MP3. The script's image slots follow the order of imageNames, so
 * imageIndex 1 is the blue background, 2 red, 3 green and 4 yellow. `ready` reflects only the
 * picture writes and the lame command's exit status; writeBytes throws instead of reporting
 * failure.
 */
#include "tests/support/demo_fixture.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/script_fixture.h"
#include "tools/pcx_writer.h"

namespace {

// A w x h picture of one colour, 8-bit RGB; sized once, then filled.
std::vector<uint8_t> solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    // The size is computed in size_t; 320 x 240 gives 230400 bytes.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

// A mono 16-bit WAV of silence.
std::vector<uint8_t> silentWav(int seconds) {
    const uint32_t rate = 44100;
    // Two bytes per mono 16-bit frame: 4 seconds give 44100 * 4 * 2 = 352800 data bytes after the
    // 44-byte header.
    const uint32_t dataBytes = rate * uint32_t(seconds) * 2;
    std::vector<uint8_t> wav(44 + dataBytes, 0);
    // Writes the low n bytes of v little-endian at `at`.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) wav[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    memcpy(wav.data(), "RIFF", 4);
    // The RIFF size counts everything after its own first 8 bytes.
    put(4, uint32_t(wav.size() - 8), 4);
    memcpy(wav.data() + 8, "WAVEfmt ", 8);
    // fmt chunk: length 16, format 1 (PCM), 1 channel, the rate, byte rate rate * 2, block align
    // 2, 16 bits per sample.
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, rate, 4);
    put(28, rate * 2, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    memcpy(wav.data() + 36, "data", 4);
    put(40, dataBytes, 4);
    return wav;
}

}  // namespace

DemoFixture::DemoFixture(const std::string& lame, int seconds, bool moving) {
    bool ok = writePcx24(dir.file("DATA/PCX/NOOBJ.PCX"), 2, 2, solid(2, 2, 255, 255, 255)) &&
              writePcx24(dir.file("DATA/PCX/BACK.PCX"), 320, 240, solid(320, 240, 0, 0, 255)) &&
              writePcx24(dir.file("DATA/PCX/RED.PCX"), 8, 8, solid(8, 8, 255, 0, 0)) &&
              writePcx24(dir.file("DATA/PCX/GREEN.PCX"), 4, 4, solid(4, 4, 0, 255, 0)) &&
              writePcx24(dir.file("DATA/PCX/YELLOW.PCX"), 4, 4, solid(4, 4, 255, 255, 0));
    ScriptFixture script;
    script.imageNames = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/BACK.PCX", "DATA/PCX/RED.PCX", "DATA/PCX/GREEN.PCX",
                         "DATA/PCX/YELLOW.PCX"};
    const KeyframeRecord back = makeKeyframe(1000, 0, 0, 320, 240, 1);
    KeyframeRecord moveFrom = makeKeyframe(1000, 0, 100, 8, 8, 2);
    // 300 ticks after moveFrom, moveTo is 300 pixels to the right (one per tick) when moving;
    // otherwise both keyframes sit at x 0.
    KeyframeRecord moveTo = makeKeyframe(1300, moving ? 300 : 0, 100, 8, 8, 2);
    moveFrom.layer = moveTo.layer = 1;
    KeyframeRecord green = makeKeyframe(1000, 300, 10, 4, 4, 3);
    // Same rectangle as green from tick 1050, with the yellow picture.
    KeyframeRecord yellow = makeKeyframe(1050, 300, 10, 4, 4, 4);
    green.layer = yellow.layer = 2;
    // Each inner list is one object's keyframes, in time order.
    script.objects = {{back}, {moveFrom, moveTo}, {green, yellow}};
    writeBytes(dir.file("DATA/SCRIPTS/Script.scr"), buildScript(script));

    if (!lame.empty()) {
        writeBytes(dir.file("silence.wav"), silentWav(seconds));
        std::filesystem::create_directories(dir.file("data/music"));
        // `ok &&` skips running lame when a picture already failed.
        ok = ok && runCommand(lame + " --quiet " + dir.file("silence.wav") + " " + dir.file("data/music/quimbole.mp3")) == 0;
    }
    ready = ok;
}
