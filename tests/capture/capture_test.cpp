#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/demo_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BLUE = FIXTURE_BLUE;
constexpr uint32_t RED = FIXTURE_RED;
constexpr uint32_t GREEN = FIXTURE_GREEN;
constexpr uint32_t YELLOW = FIXTURE_YELLOW;

struct FixtureDemo : DemoFixture {
    explicit FixtureDemo(int seconds = 4) : DemoFixture(LAME_PROGRAM, seconds) { EXPECT_TRUE(ready); }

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

TEST(Capture, TickRangeFramesAreNumberedFromZero) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--native --from-tick 1050 --to-tick 1052 --out part"), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(demo.dir.file("part")))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Ticks 1050..1052 are music times 714..757 ms: frames 43..45 at 60 fps, written as 0..2.
    EXPECT_EQ(names, (std::vector<std::string>{frameName(0), frameName(1), frameName(2)}));
    ASSERT_EQ(demo.capture("--native --frames 46 --out whole"), 0);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(readBytes(demo.dir.file("part/" + frameName(n))), readBytes(demo.dir.file("whole/" + frameName(43 + n))))
            << n;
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

namespace {

std::vector<std::string> frameLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame ", 0) == 0) lines.push_back(line);
    return lines;
}

// Any change to what the engine draws shows up here. When a change is meant to alter the
// pictures, regenerate the hashes with tests/capture/update-golden and review the difference.
TEST(CaptureGolden, SampleDemoFramesMatchTheirRecordedHashes) {
    const std::vector<std::string> golden = frameLines(readAsString(GOLDEN_HASHES));
    ASSERT_GT(golden.size(), 40u);
    TempDir out;
    ASSERT_EQ(runCommand(std::string("cd ") + SAMPLE_DIR + " && " + PLAYER_CAPTURE + " --native --hashes --quiet > " +
                         out.file("hashes.txt") + " 2> " + out.file("stderr.txt")),
              0);
    std::map<std::string, std::string> seen;
    for (const std::string& line : frameLines(readAsString(out.file("hashes.txt"))))
        seen[line.substr(0, line.find(" tick"))] = line;
    for (const std::string& line : golden) EXPECT_EQ(seen[line.substr(0, line.find(" tick"))], line);
    EXPECT_EQ(seen.size(), 10883u) << "60 fps over the 12700 ticks of 14.28 ms, the last frame included";
}

}  // namespace

namespace {

// Damaged soundtracks: the run reports what it can and still ends by itself. Undecodable data
// leaves the clock at the start (the capture stops after the first frame); a damaged but partly
// decodable file plays what decodes.
TEST(CaptureBadSoundtrack, EveryDamagedSoundtrackEndsTheRunNormally) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo(2);
    const std::vector<uint8_t> good = readBytes(demo.dir.file("data/music/quimbole.mp3"));
    std::vector<uint8_t> junk(2000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 2654435761u >> 13);
    std::vector<uint8_t> junkInMiddle(good.begin(), good.begin() + long(good.size() / 2));
    junkInMiddle.insert(junkInMiddle.end(), junk.begin(), junk.begin() + 500);
    junkInMiddle.insert(junkInMiddle.end(), good.begin() + long(good.size() / 2), good.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool reportsError;  // nothing decodes: "Error!" and the decoder's text are printed
        int minFrames;
    };
    const Case cases[] = {
        {"empty", {}, true, 1},
        {"four bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4), true, 1},
        {"random bytes", junk, true, 1},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), false, 30},
        {"junk in the middle", junkInMiddle, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(demo.dir.file("data/music/quimbole.mp3"), c.bytes);
        const std::string out = std::string("bad_") + std::to_string(&c - cases);
        ASSERT_EQ(demo.capture("--native --out " + out), 0);
        const std::string text = readAsString(demo.dir.file("stdout.txt"));
        if (c.reportsError) {
            EXPECT_NE(text.find("Error!\n"), std::string::npos) << text;
        }
        const int frames = countFrames(demo.dir.file(out));
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, 2 * 60 + 10);
    }
}

}  // namespace
