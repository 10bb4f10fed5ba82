#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/script_fixture.h"
#include "tests/support/test_support.h"
#include "tools/pcx_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BLUE = 0x0000F8;   // as the screen shows RGB565 blue (no bit replication)
constexpr uint32_t RED = 0xF80000;
constexpr uint32_t GREEN = 0x00FC00;
constexpr uint32_t YELLOW = 0xF8FC00;

std::vector<uint8_t> solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int32_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}

// A demo directory whose frames are known: a blue background filling the frame, a red 8x8
// square moving one pixel right per tick from x 0 at tick 1000, and a 4x4 square at (300, 10)
// that is green until tick 1050 and yellow from then on. The soundtrack is `seconds` of silence.
struct FixtureDemo {
    TempDir dir;
    explicit FixtureDemo(int seconds = 4) {
        writePcx24(dir.file("DATA/PCX/NOOBJ.PCX"), 2, 2, solid(2, 2, 255, 255, 255));
        writePcx24(dir.file("DATA/PCX/BACK.PCX"), 320, 240, solid(320, 240, 0, 0, 255));
        writePcx24(dir.file("DATA/PCX/RED.PCX"), 8, 8, solid(8, 8, 255, 0, 0));
        writePcx24(dir.file("DATA/PCX/GREEN.PCX"), 4, 4, solid(4, 4, 0, 255, 0));
        writePcx24(dir.file("DATA/PCX/YELLOW.PCX"), 4, 4, solid(4, 4, 255, 255, 0));
        ScriptFixture script;
        script.imageNames = {"DATA/PCX/NOOBJ.PCX", "DATA/PCX/BACK.PCX", "DATA/PCX/RED.PCX", "DATA/PCX/GREEN.PCX",
                             "DATA/PCX/YELLOW.PCX"};
        KeyframeRecord back = makeKeyframe(1000, 0, 0, 320, 240, 1);
        KeyframeRecord moveFrom = makeKeyframe(1000, 0, 100, 8, 8, 2);
        KeyframeRecord moveTo = makeKeyframe(1300, 300, 100, 8, 8, 2);
        moveFrom.layer = moveTo.layer = 1;
        KeyframeRecord green = makeKeyframe(1000, 300, 10, 4, 4, 3);
        KeyframeRecord yellow = makeKeyframe(1050, 300, 10, 4, 4, 4);
        green.layer = yellow.layer = 2;
        script.objects = {{back}, {moveFrom, moveTo}, {green, yellow}};
        writeBytes(dir.file("DATA/SCRIPTS/Script.scr"), buildScript(script));

        // Silence, encoded by lame.
        const int32_t rate = 44100;
        std::vector<uint8_t> wav(44 + size_t(rate) * seconds * 2, 0);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) wav[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        memcpy(wav.data(), "RIFF", 4);
        put(4, uint32_t(wav.size() - 8), 4);
        memcpy(wav.data() + 8, "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 1, 2);
        put(24, rate, 4);
        put(28, rate * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        memcpy(wav.data() + 36, "data", 4);
        put(40, uint32_t(rate * seconds * 2), 4);
        writeBytes(dir.file("silence.wav"), wav);
        fs::create_directories(dir.file("data/music"));
        EXPECT_EQ(runCommand(std::string(LAME_PROGRAM) + " --quiet " + dir.file("silence.wav") + " " +
                             dir.file("data/music/quimbole.mp3")),
                  0);
    }

    int capture(const std::string& flags) {
        return runCommand("cd " + dir.path + " && " + PLAYER_CAPTURE + " --quiet " + flags + " > stdout.txt 2> stderr.txt");
    }
};

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
};

Image readPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    for (size_t i = 0; i < rgb.size(); i += 3) image.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return image;
}

std::string frameName(int n) {
    char name[32];
    snprintf(name, sizeof name, "frame_%06d.png", n);
    return name;
}

int countFrames(const std::string& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png") ++count;
    return count;
}

// Bytes of sound data in a WAV file written by the capture (44-byte header).
int64_t wavDataBytes(const std::string& path) { return int64_t(fs::file_size(path)) - 44; }

TEST(Capture, FramesShowExactlyTheTickOfTheirMusicTime) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed (scripts/install-deps --test)";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--native --frames 150 --out frames"), 0);
    for (int n : {0, 1, 2, 29, 42, 43, 100, 149}) {
        SCOPED_TRACE(n);
        const Image frame = readPng(demo.dir.file("frames/" + frameName(n)));
        ASSERT_EQ(frame.width, 320);
        const int64_t ms = int64_t(n) * 1000 / 60;
        const int32_t tick = int32_t(double(ms) / 14.28 + 1000);
        const int32_t redX = tick - 1000;
        EXPECT_EQ(frame.at(redX, 100), RED);
        EXPECT_EQ(frame.at(redX + 7, 107), RED);
        EXPECT_EQ(frame.at(redX + 8, 100), BLUE);
        if (redX > 0) {
            EXPECT_EQ(frame.at(redX - 1, 100), BLUE);
        }
        EXPECT_EQ(frame.at(301, 11), tick >= 1050 ? YELLOW : GREEN);
        EXPECT_EQ(frame.at(0, 0), BLUE);
    }
}

TEST(Capture, ScreenFramesAreTheDoubledFrame) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--frames 3 --out screen"), 0);
    ASSERT_EQ(demo.capture("--native --frames 3 --out native"), 0);
    const Image screen = readPng(demo.dir.file("screen/" + frameName(2)));
    const Image native = readPng(demo.dir.file("native/" + frameName(2)));
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(screen.at(x, y), native.at(x / 2, y / 2)) << x << "," << y;
}

TEST(Capture, TwoRunsGiveIdenticalFiles) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--frames 40 --out a"), 0);
    ASSERT_EQ(demo.capture("--frames 40 --out b"), 0);
    for (const auto& entry : fs::directory_iterator(demo.dir.file("a"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readBytes(entry.path().string()), readBytes(demo.dir.file("b/" + name))) << name;
    }
    EXPECT_EQ(countFrames(demo.dir.file("a")), 40);
}

TEST(Capture, FrameCountAndSoundtrackLengthAgree) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    struct Rate {
        const char* flag;
        int64_t numerator, denominator;
    };
    for (const Rate& rate : {Rate{"60", 60, 1}, Rate{"50", 50, 1}, Rate{"60000/1001", 60000, 1001}, Rate{"30", 30, 1}}) {
        SCOPED_TRACE(rate.flag);
        const std::string out = std::string("out_") + std::to_string(rate.numerator);
        ASSERT_EQ(demo.capture(std::string("--fps ") + rate.flag + " --frames 37 --out " + out), 0);
        EXPECT_EQ(countFrames(demo.dir.file(out)), 37);
        const int64_t samples = 37 * 44100 * rate.denominator / rate.numerator;
        EXPECT_EQ(wavDataBytes(demo.dir.file(out + "/soundtrack.wav")), samples * 4);
    }
}

TEST(Capture, TickRangeWritesOnlyItsFramesUnderTheirLoopIndex) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--native --from-tick 1050 --to-tick 1052 --out part"), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(demo.dir.file("part")))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Ticks 1050..1052 are music times 714..757 ms: frames 43..45 at 60 fps.
    EXPECT_EQ(names, (std::vector<std::string>{frameName(43), frameName(44), frameName(45)}));
    EXPECT_EQ(wavDataBytes(demo.dir.file("part/soundtrack.wav")), (46 * 44100 / 60 - 43 * 44100 / 60) * 4);
}

TEST(Capture, SoundtrackShorterThanThePieceEndsTheCapture) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo(1);
    ASSERT_EQ(demo.capture("--out short"), 0);
    const int frames = countFrames(demo.dir.file("short"));
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 64);  // about one second at 60 fps, depending on the encoder's padding
    const std::string err = readAsString(demo.dir.file("stderr.txt"));
    EXPECT_NE(err.find("the soundtrack ends before the piece"), std::string::npos) << err;
}

TEST(Capture, BadFlagsAreRefusedAndHelpListsEveryFlag) {
    FixtureDemo demo(1);
    EXPECT_EQ(demo.capture("--fps 0"), 2);
    EXPECT_EQ(demo.capture("--fps 60/0"), 2);
    EXPECT_EQ(demo.capture("--frames"), 2);
    EXPECT_EQ(demo.capture("--bogus"), 2);
    ASSERT_EQ(demo.capture("--help"), 0);
    const std::string help = readAsString(demo.dir.file("stdout.txt"));
    for (const char* flag : {"--fps", "--out", "--native", "--frames", "--from-tick", "--to-tick", "--video", "--codec", "--help"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

TEST(Capture, VideoHasEveryFrameAndTheSoundtrack) {
    ASSERT_STRNE(FFMPEG_PROGRAM, "") << "ffmpeg is not installed (scripts/install-deps --test)";
    ASSERT_STRNE(FFPROBE_PROGRAM, "");
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--frames 30 --video out.mkv"), 0);
    const std::string probe = std::string(FFPROBE_PROGRAM) + " -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                              demo.dir.file("out.mkv") + " > " + demo.dir.file("frames.txt");
    ASSERT_EQ(runCommand(probe), 0);
    EXPECT_EQ(std::stoi(readAsString(demo.dir.file("frames.txt"))), 30);
    const std::string audio = std::string(FFPROBE_PROGRAM) + " -v error -select_streams a:0 -show_entries stream=duration_ts,sample_rate -of csv=p=0 " +
                              demo.dir.file("out.mkv") + " > " + demo.dir.file("audio.txt");
    ASSERT_EQ(runCommand(audio), 0);
    const std::string text = readAsString(demo.dir.file("audio.txt"));
    EXPECT_NE(text.find("44100"), std::string::npos) << text;
    // Verified through a decode: exactly 30 frames' worth of samples (30 x 735).
    const std::string decode = std::string(FFMPEG_PROGRAM) + " -v error -i " + demo.dir.file("out.mkv") +
                               " -map 0:a -f s16le -acodec pcm_s16le " + demo.dir.file("audio.raw");
    ASSERT_EQ(runCommand(decode), 0);
    EXPECT_EQ(fs::file_size(demo.dir.file("audio.raw")), 30u * 735 * 4);
}

}  // namespace
