#include <gtest/gtest.h>
#include <sys/stat.h>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/capture.h"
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
    for (const char* flag : {"--fps", "--out", "--native", "--frames", "--from-tick", "--to-tick", "--video", "--codec",
                             "--help", "--version", "--from ", "--to ", "--size", "--scale", "--overwrite", "--pix-fmt",
                             "--audio-codec", "--crf", "--preset", "--hashes", "--quiet"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

// Options take their value as the next argument or after '=', as every getopt_long program does;
// a value where none is taken, a missing value and a stray argument are usage errors.
TEST(CaptureArguments, ValuesComeEitherWayAndMistakesAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;  // -1: go on
        int64_t fps, fromMs, maxFrames;
        const char* message;  // the start of the message on standard error
    } cases[] = {
        {{"--fps", "30", "--from", "1:15.5", "--frames", "7"}, -1, 30, 75500, 7, ""},
        {{"--fps=30", "--from=1:15.5", "--frames=7"}, -1, 30, 75500, 7, ""},
        {{"--hashes", "--native", "--quiet"}, -1, 60, 0, -1, ""},
        {{"--hashes=1"}, 2, 0, 0, 0, "player_capture: --hashes: takes no value"},
        {{"--help=1"}, 2, 0, 0, 0, "player_capture: --help: takes no value"},
        {{"--fps"}, 2, 0, 0, 0, "player_capture: --fps: needs a rate"},
        {{"--fps="}, 2, 0, 0, 0, "player_capture: --fps: needs a rate"},
        {{"--frames=0"}, 2, 0, 0, 0, "player_capture: --frames: needs a frame count"},
        {{"--out"}, 2, 0, 0, 0, "player_capture: --out: needs a directory"},
        {{"--bogus=3"}, 2, 0, 0, 0, "player_capture: --bogus=3: unknown option"},
        {{"--fr", "3"}, 2, 0, 0, 0, "player_capture: --fr: unknown option"},  // --frames or --from?
        {{"-fps", "30"}, 2, 0, 0, 0, "player_capture: -f: unknown option"},
        {{"--native", "-hx"}, 0, 0, 0, 0, ""},
        {{"--native", "-xh"}, 2, 0, 0, 0, "player_capture: -x: unknown option"},
        {{"some/demo"}, 2, 0, 0, 0, "player_capture: some/demo: unknown option"},
        {{"--version", "--fps=30"}, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"player_capture"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        CaptureSettings settings;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int exitCode = parseCaptureArguments(int(words.size()), argv.data(), &settings);
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(words.back());
        EXPECT_EQ(exitCode, c.exitCode) << errors;
        EXPECT_EQ(errors.compare(0, strlen(c.message), c.message), 0) << errors;
        if (c.exitCode != -1) continue;
        EXPECT_EQ(settings.fpsNumerator, c.fps);
        EXPECT_EQ(settings.fromMs, c.fromMs);
        EXPECT_EQ(settings.maxFrames, c.maxFrames);
    }
}

// --version prints the project's version (CMake's project(VERSION)) alone and renders nothing,
// wherever it stands among the flags.
TEST(Capture, VersionPrintsTheProjectVersionAndExits) {
    FixtureDemo demo(1);
    for (const char* flags : {"--version", "--frames 3 --version", "--version --out frames"}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(demo.capture(flags), 0);
        EXPECT_EQ(readAsString(demo.dir.file("stdout.txt")), "player_capture " PROJECT_VERSION_TEXT "\n");
        EXPECT_EQ(readAsString(demo.dir.file("stderr.txt")), "");
        EXPECT_FALSE(fs::exists(demo.dir.file("frames")));
    }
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

// A soundtrack that is not a regular file is reported as a missing one, at once: a FIFO is not
// waited on. The run still ends by itself.
TEST(CaptureBadSoundtrack, ASoundtrackThatIsNotARegularFileIsReportedAsMissing) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo(1);
    const std::string music = demo.dir.file("data/music/quimbole.mp3");
    fs::remove_all(music);
    ASSERT_EQ(demo.capture("--native --out missing"), 0);
    const std::string missing = readAsString(demo.dir.file("stdout.txt"));
    EXPECT_NE(missing.find("Error!\nFile Not Found\n"), std::string::npos) << missing;
    for (const char* kind : {"fifo", "directory"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(music);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(music.c_str(), 0600), 0);
        else
            fs::create_directories(music + "/x");
        const std::string out = std::string("not_regular_") + kind;
        ASSERT_EQ(demo.capture("--native --out " + out), 0);
        EXPECT_EQ(readAsString(demo.dir.file("stdout.txt")), missing);
        EXPECT_EQ(countFrames(demo.dir.file(out)), countFrames(demo.dir.file("missing")));
    }
}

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

namespace {

// One value of ffprobe's output for the file's first stream of `stream` ("v" or "a").
std::string probe(const TempDir& dir, const std::string& file, const char* stream, const char* entry,
                  const char* extra = "") {
    const std::string out = dir.file("probe.txt");
    const std::string command = std::string(FFPROBE_PROGRAM) + " -v error " + extra + " -select_streams " + stream +
                                ":0 -show_entries stream=" + entry + " -of csv=p=0 " + dir.file(file) + " > " + out;
    if (runCommand(command) != 0) return "(ffprobe failed)";
    std::string text = readAsString(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

// The sound of the file decoded to 44.1 kHz stereo: the number of sample frames.
int64_t decodedSampleFrames(const TempDir& dir, const std::string& file) {
    const std::string raw = dir.file("sound.raw");
    if (runCommand(std::string(FFMPEG_PROGRAM) + " -v error -y -i " + dir.file(file) +
                   " -map 0:a -f s16le -ar 44100 -ac 2 " + raw) != 0)
        return -1;
    return int64_t(fs::file_size(raw)) / 4;
}

// Frame `index` of the video decoded to 8-bit RGB.
Image decodeVideoFrame(const TempDir& dir, const std::string& file, int index) {
    Image image;
    const std::string raw = dir.file("frame.raw");
    const std::string size = probe(dir, file, "v", "width,height");
    if (runCommand(std::string(FFMPEG_PROGRAM) + " -v error -y -i " + dir.file(file) + " -vf 'select=eq(n\\," +
                   std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + raw) != 0)
        return image;
    const size_t comma = size.find(',');
    if (comma == std::string::npos) return image;
    image.width = std::stoi(size.substr(0, comma));
    image.height = std::stoi(size.substr(comma + 1));
    const std::vector<uint8_t> rgb = readBytes(raw);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        image.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) image.pixels.clear();
    return image;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#define REQUIRE_FFMPEG()                                                                     \
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed (scripts/install-deps --test)"; \
    ASSERT_STRNE(FFMPEG_PROGRAM, "") << "ffmpeg is not installed (scripts/install-deps --test)"; \
    ASSERT_STRNE(FFPROBE_PROGRAM, "")

// Each container's defaults and the overrides, as ffprobe sees the file: 30 frames (half a
// second at 60 fps) and exactly their sound (lossless audio) or within one codec frame of it.
TEST(CaptureVideo, ContainersAndCodecsGiveTheRequestedStreams) {
    REQUIRE_FFMPEG();
    FixtureDemo demo;
    struct Case {
        const char* file;
        const char* flags;
        const char* codec;
        const char* pixFmt;
        const char* size;
        const char* audioCodec;
        bool exactSound;
    };
    const Case cases[] = {
        {"lossless.mkv", "", "ffv1", "bgr0", "640,480", "flac", true},
        {"web.mp4", "", "h264", "yuv420p", "640,480", "aac", false},
        {"web.webm", "", "vp9", "yuv420p", "640,480", "opus", false},
        {"x264.mkv", "--codec libx264", "h264", "yuv420p", "640,480", "flac", true},
        {"rgb.mkv", "--codec libx264rgb --crf 0", "h264", "gbrp", "640,480", "flac", true},
        {"big.mp4", "--size 1440x1080", "h264", "yuv420p", "1440,1080", "aac", false},
        {"native.mp4", "--native --audio-codec libopus", "h264", "yuv420p", "320,240", "opus", false},
        {"yuv444.mkv", "--codec libx264 --pix-fmt yuv444p --crf 30", "h264", "yuv444p", "640,480", "flac", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(demo.capture(std::string("--frames 30 --video ") + c.file + " " + c.flags), 0)
            << readAsString(demo.dir.file("stderr.txt"));
        EXPECT_EQ(probe(demo.dir, c.file, "v", "codec_name"), c.codec);
        EXPECT_EQ(probe(demo.dir, c.file, "v", "pix_fmt"), c.pixFmt);
        EXPECT_EQ(probe(demo.dir, c.file, "v", "width,height"), c.size);
        EXPECT_EQ(probe(demo.dir, c.file, "v", "nb_read_frames", "-count_frames"), "30");
        EXPECT_EQ(probe(demo.dir, c.file, "a", "codec_name"), c.audioCodec);
        const int64_t samples = decodedSampleFrames(demo.dir, c.file);
        if (c.exactSound) {
            EXPECT_EQ(samples, 30 * 735);
        } else {
            EXPECT_NEAR(double(samples), 30 * 735, 2048);
        }
        if (std::string(c.codec) == "h264" && std::string(c.pixFmt) == "yuv420p") {
            EXPECT_EQ(probe(demo.dir, c.file, "v", "profile"), "High");
            EXPECT_EQ(probe(demo.dir, c.file, "v", "color_space"), "bt709");
        }
    }
    // A preset of one's own replaces the default's CABAC and 8x8 transforms.
    ASSERT_EQ(demo.capture("--frames 2 --video preset.mp4 --preset ultrafast"), 0);
    EXPECT_EQ(probe(demo.dir, "preset.mp4", "v", "profile"), "Constrained Baseline");
    // Nothing is left beside the videos: no temporary video, trial file or WAV.
    for (const std::string& name : filesIn(demo.dir.path)) {
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
        EXPECT_EQ(name.find(".check"), std::string::npos) << name;
        EXPECT_EQ(name.find(".soundtrack"), std::string::npos) << name;
    }
}

// Combinations ffmpeg cannot write, or options that cannot apply, are refused before the engine
// starts (nothing on standard output), with the reason, and leave no file.
TEST(CaptureVideo, ImpossibleCombinationsAreRefusedBeforeAnyFrame) {
    REQUIRE_FFMPEG();
    FixtureDemo demo(1);
    struct Case {
        const char* flags;
        int exitCode;
        const char* said;  // in the message
    };
    const Case cases[] = {
        {"--video a.mp4 --audio-codec flac", 1, "experimental"},
        {"--video a.webm --codec libx264", 1, "WebM"},
        {"--video a.mp4 --pix-fmt rgb24", 1, "Incompatible pixel format"},
        {"--video a.mkv --codec no_such_encoder", 1, "no_such_encoder"},
        {"--video a.unknown_container", 1, "ffmpeg"},
        {"--video a.mkv --crf 20", 2, "--crf"},
        {"--video a.webm --preset slow", 2, "--preset"},
        {"--video a.mkv --size 600x400", 2, "does not fit"},
        {"--video a.mkv --size 1280x960 --scale 3", 2, "does not fit"},
        {"--codec libx264 --out frames", 2, "--video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(demo.capture(c.flags), c.exitCode);
        const std::string err = readAsString(demo.dir.file("stderr.txt"));
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(readAsString(demo.dir.file("stdout.txt")), "");
        for (const std::string& name : filesIn(demo.dir.path)) EXPECT_NE(name.rfind("a.", 0), 0u) << name;
        EXPECT_FALSE(fs::exists(demo.dir.file("frames")));
    }
}

// Enlarged frames keep every pixel a whole block, in the PNG writers and through ffmpeg's
// scaler alike: compared with the unscaled picture, exactly (the lossless encoders).
TEST(CaptureVideo, EnlargedFramesAreWholeBlocksOfThePicture) {
    REQUIRE_FFMPEG();
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--frames 3 --out plain"), 0);
    ASSERT_EQ(demo.capture("--native --frames 3 --out native"), 0);
    const Image screen = readPng(demo.dir.file("plain/" + frameName(2)));
    const Image frame = readPng(demo.dir.file("native/" + frameName(2)));
    struct Case {
        const char* flags;
        bool native;
        int32_t factor, x, y, width, height;
    };
    const Case cases[] = {
        {"--size 1440x1080", false, 2, 80, 60, 1440, 1080},
        {"--scale 2 --codec libx264rgb --crf 0", false, 2, 0, 0, 1280, 960},
        {"--native --scale 3", true, 3, 0, 0, 960, 720},
        {"--native --size 1000x700", true, 2, 180, 110, 1000, 700},   // 3x does not fit 700 rows
        {"--native --size 1282x962", true, 4, 0, 0, 1282, 962},       // bars of 2 and 2 rounded down to even
        {"--native", true, 1, 0, 0, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string name = std::string("big_") + std::to_string(&c - cases);
        ASSERT_EQ(demo.capture(std::string("--frames 3 --out ") + name + " --video " + name + ".mkv " + c.flags), 0)
            << readAsString(demo.dir.file("stderr.txt"));
        const Image& picture = c.native ? frame : screen;
        const Image png = readPng(demo.dir.file(name + "/" + frameName(2)));
        const Image video = decodeVideoFrame(demo.dir, name + ".mkv", 2);
        for (const Image* image : {&png, &video}) {
            ASSERT_EQ(image->width, c.width);
            ASSERT_EQ(image->height, c.height);
            ASSERT_EQ(image->pixels.size(), size_t(c.width) * size_t(c.height));
            int mismatches = 0;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const int32_t px = x - c.x, py = y - c.y;
                    const bool inside = px >= 0 && py >= 0 && px < picture.width * c.factor && py < picture.height * c.factor;
                    const uint32_t expected = inside ? picture.at(px / c.factor, py / c.factor) : 0;
                    if (image->at(x, y) != expected && ++mismatches < 5)
                        ADD_FAILURE() << (image == &png ? "png" : "video") << " at " << x << "," << y;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

}  // namespace

namespace {

// A range given by music time writes the same frames, sound and hashes as the same range given
// by ticks. Ticks 1050..1052 are frames 43..45 at 60 fps (716, 733 and 750 ms); frame 42 is at
// 700 ms (tick 1049) and frame 46 at 766 ms (tick 1053).
TEST(CaptureRange, TimeRangeGivesTheFramesOfTheSameTickRange) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--hashes --from-tick 1050 --to-tick 1052 --out ticks"), 0);
    const std::string tickHashes = readAsString(demo.dir.file("stdout.txt"));
    ASSERT_EQ(frameLines(tickHashes).size(), 3u);
    const char* const ranges[] = {"--from 0.701 --to 0.751", "--from 0:00.716 --to 0:00.766", "--from 0.71 --to 0.76"};
    for (size_t i = 0; i < 3; ++i) {
        const char* range = ranges[i];
        SCOPED_TRACE(range);
        const std::string out = "time_" + std::to_string(i);
        ASSERT_EQ(demo.capture(std::string("--hashes ") + range + " --out " + out), 0);
        EXPECT_EQ(frameLines(readAsString(demo.dir.file("stdout.txt"))), frameLines(tickHashes));
        EXPECT_EQ(filesIn(demo.dir.file(out)), filesIn(demo.dir.file("ticks")));
        for (const std::string& name : filesIn(demo.dir.file("ticks")))
            EXPECT_EQ(readBytes(demo.dir.file(out + "/" + name)), readBytes(demo.dir.file("ticks/" + name))) << name;
    }
    // Both kinds together: the frames in both ranges.
    ASSERT_EQ(demo.capture("--hashes --from-tick 1051 --from 0.701 --to 0.751"), 0);
    const std::vector<std::string> both = frameLines(readAsString(demo.dir.file("stdout.txt")));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].find(" tick 1051 "), std::string::npos) << both[0];
}

TEST(CaptureRange, TimesAreParsedExactlyOrRefused) {
    struct Case {
        const char* text;
        int64_t ms;  // -1: refused
    };
    const Case cases[] = {
        {"0", 0},          {"75", 75000},     {"75.5", 75500},       {"75.05", 75050}, {"0.001", 1},
        {"1:15.500", 75500}, {"01:02", 62000}, {"1:00:00", 3600000}, {"2:59.999", 179999},
        {"", -1},          {".5", -1},        {"5.", -1},            {"1.2345", -1},   {"1:60", -1},
        {"1:2:3:4", -1},   {"-1", -1},        {"1e3", -1},           {"1:", -1},       {":5", -1},
        {"1:61:00", -1},   {" 5", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t ms = -7;
        EXPECT_EQ(parseCaptureTime(c.text, &ms), c.ms >= 0);
        if (c.ms >= 0) {
            EXPECT_EQ(ms, c.ms);
        } else {
            EXPECT_EQ(ms, -7);  // untouched
        }
    }
}

// A request that selects no frame ends with status 1 and the reason, and creates nothing.
TEST(CaptureRange, RangesWithoutFramesFailWithTheReason) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo(1);
    for (const char* flags : {"--from-tick 20000", "--to-tick 999", "--from 500", "--from 0.701 --to 0.710",
                              "--from 3"}) {  // the soundtrack (1 s) ends first: the clock stops
        SCOPED_TRACE(flags);
        EXPECT_EQ(demo.capture(std::string(flags) + " --out none"), 1);
        const std::string err = readAsString(demo.dir.file("stderr.txt"));
        EXPECT_NE(err.find("nothing to capture"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(demo.dir.file("none")));
    }
    EXPECT_EQ(demo.capture("--from 2 --to 1"), 2);
    EXPECT_EQ(demo.capture("--from-tick 5 --to-tick 4"), 2);
}

// A directory holding frames of an earlier run is refused and left as it was; --overwrite
// removes the earlier frames, so a shorter run leaves only its own.
TEST(CaptureOutput, UsedDirectoryIsRefusedUnlessOverwritten) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    ASSERT_EQ(demo.capture("--frames 20 --out frames"), 0);
    const std::vector<uint8_t> first = readBytes(demo.dir.file("frames/" + frameName(5)));
    writeBytes(demo.dir.file("frames/notes.txt"), {'k', 'e', 'e', 'p'});
    EXPECT_EQ(demo.capture("--frames 5 --from-tick 1100 --out frames"), 1);
    const std::string err = readAsString(demo.dir.file("stderr.txt"));
    EXPECT_NE(err.find("--overwrite"), std::string::npos) << err;
    EXPECT_EQ(countFrames(demo.dir.file("frames")), 20);
    EXPECT_EQ(readBytes(demo.dir.file("frames/" + frameName(5))), first);

    const std::vector<uint8_t> firstOfFirst = readBytes(demo.dir.file("frames/" + frameName(0)));
    ASSERT_EQ(demo.capture("--frames 5 --from-tick 1100 --out frames --overwrite"), 0);
    EXPECT_EQ(countFrames(demo.dir.file("frames")), 5);
    EXPECT_NE(readBytes(demo.dir.file("frames/" + frameName(0))), firstOfFirst);
    EXPECT_TRUE(fs::exists(demo.dir.file("frames/notes.txt")));  // only the frames are removed
    EXPECT_EQ(wavDataBytes(demo.dir.file("frames/soundtrack.wav")), 5 * 735 * 4);
    // A leftover of a killed run counts as a frame too.
    writeBytes(demo.dir.file("leftover/frame_000007.png.partial"), {1, 2, 3});
    EXPECT_EQ(demo.capture("--frames 5 --out leftover"), 1);
}

// Without ffmpeg on PATH, or with one that fails halfway, the capture says so with ffmpeg's
// words, exits 1 (not killed by SIGPIPE) and leaves no video and no temporary file.
TEST(CaptureOutput, MissingOrFailingFfmpegIsReported) {
    REQUIRE_FFMPEG();
    FixtureDemo demo;
    const std::string capture = std::string(PLAYER_CAPTURE) + " --quiet ";
    EXPECT_EQ(runCommand("cd " + demo.dir.path + " && PATH=/nonexistent " + capture +
                         "--video missing.mkv > stdout.txt 2> stderr.txt"),
              1);
    std::string err = readAsString(demo.dir.file("stderr.txt"));
    EXPECT_NE(err.find("ffmpeg was not found"), std::string::npos) << err;
    EXPECT_EQ(readAsString(demo.dir.file("stdout.txt")), "");

    // A stand-in that passes the trial run to the real ffmpeg and fails after reading about
    // three frames of the real one.
    const std::string bin = demo.dir.file("bin");
    writeBytes(bin + "/ffmpeg", {});
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\n"
                                      "case \"$*\" in *lavfi*) exec " FFMPEG_PROGRAM " \"$@\";; esac\n"
                                      "head -c 3000000 > /dev/null\n"
                                      "echo 'stand-in encoder gave up' >&2\n"
                                      "exit 3\n";
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    EXPECT_EQ(runCommand("cd " + demo.dir.path + " && PATH=" + bin + ":$PATH " + capture +
                         "--video failing.mkv --out frames > stdout.txt 2> stderr.txt"),
              1);
    err = readAsString(demo.dir.file("stderr.txt"));
    EXPECT_NE(err.find("stand-in encoder gave up"), std::string::npos) << err;
    EXPECT_NE(err.find("exit status 3"), std::string::npos) << err;
    const std::vector<std::string> names = filesIn(demo.dir.path);
    for (const std::string& name : names) EXPECT_EQ(name.find("failing"), std::string::npos) << name;
    // The frames handed over before the failure are complete, with their sound.
    const int frames = countFrames(demo.dir.file("frames"));
    EXPECT_GE(frames, 1);
    EXPECT_LT(frames, 240);
    EXPECT_EQ(wavDataBytes(demo.dir.file("frames/soundtrack.wav")), int64_t(frames) * 735 * 4);
}

}  // namespace

namespace {

// Starts the capture in the demo's directory and returns its process id; its output goes to
// stdout.txt and stderr.txt there. The capture starts with SIGINT and SIGTERM blocked, as a
// launcher or service manager may leave them: it has to unblock them itself.
pid_t startCapture(const FixtureDemo& demo, const std::vector<std::string>& flags) {
    const pid_t pid = fork();
    if (pid == 0) {
        blockQuitSignals();
        if (chdir(demo.dir.path.c_str()) != 0) _exit(126);
        if (!freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(PLAYER_CAPTURE), const_cast<char*>("--quiet")};
        for (const std::string& flag : flags) argv.push_back(const_cast<char*>(flag.c_str()));
        argv.push_back(nullptr);
        execv(PLAYER_CAPTURE, argv.data());
        _exit(127);
    }
    return pid;
}

// SIGINT or SIGTERM in the middle of a run: the frames written so far stay, each complete,
// numbered from 0 without gaps, with a soundtrack.wav of exactly their length; no temporary
// file stays; an unfinished video is removed; the status is 1 and the run says what it kept.
// A minute of sound (3600 frames) keeps the run going when the signal comes.
TEST(CaptureOutput, SignalsMidRunLeaveOnlyCompleteFiles) {
    REQUIRE_FFMPEG();
    FixtureDemo demo(60);
    struct Case {
        int signal;
        bool video;
    };
    for (const Case& c : {Case{SIGTERM, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(c.signal);
        const std::string out = "stopped_" + std::to_string(c.signal);
        std::vector<std::string> flags = {"--scale", "3", "--out", out};
        if (c.video) flags.insert(flags.end(), {"--video", out + ".mkv"});
        const pid_t pid = startCapture(demo, flags);
        ASSERT_GT(pid, 0);
        const std::string marker = demo.dir.file(out + "/" + frameName(4));
        for (int wait = 0; wait < 3000 && !fs::exists(marker); ++wait) usleep(10000);
        ASSERT_TRUE(fs::exists(marker)) << "no fifth frame within 30 s";
        ASSERT_EQ(kill(pid, c.signal), 0);
        // How the process stood towards signals just after the kill, for the failure message.
        std::string signalState;
        std::istringstream procStatus(readAsString("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(procStatus, line);)
            if (line.compare(0, 3, "Sig") == 0 || line.compare(0, 3, "Shd") == 0) signalState += line + "\n";
        SCOPED_TRACE(signalState);
        // 1, not 128 + the signal (killed) or -1 (went on to the end, or hung).
        ASSERT_EQ(exitStatusWithin(pid, 30000), 1);
        const std::string err = readAsString(demo.dir.file("stderr.txt"));
        EXPECT_NE(err.find("interrupted after"), std::string::npos) << err;

        const std::vector<std::string> names = filesIn(demo.dir.file(out));
        ASSERT_GE(names.size(), 6u);
        const int frames = int(names.size()) - 1;
        EXPECT_LT(frames, 3600) << "the run was not interrupted";
        for (int n = 0; n < frames; ++n) {
            ASSERT_EQ(names[size_t(n)], frameName(n));
            const Image image = readPng(demo.dir.file(out + "/" + frameName(n)));
            EXPECT_EQ(image.width, 640 * 3) << n;  // decodes whole
        }
        EXPECT_EQ(names.back(), "soundtrack.wav");
        EXPECT_EQ(wavDataBytes(demo.dir.file(out + "/soundtrack.wav")), int64_t(frames) * 735 * 4);
        EXPECT_NE(err.find("frame_" + std::string(frameName(frames - 1)).substr(6, 6)), std::string::npos) << err;
        if (c.video) {
            for (const std::string& name : filesIn(demo.dir.path)) EXPECT_EQ(name.find(out + "."), std::string::npos) << name;
            EXPECT_NE(err.find(out + ".mkv not written"), std::string::npos) << err;
        }
    }
}

// Over the decoder's 20 minutes, the soundtrack's first 20 minutes are the clock, as in the
// players: the decoder's complaint is printed and the piece is captured with its sound.
TEST(CaptureSoundtrack, SoundtrackOverTwentyMinutesGivesItsFirstTwentyMinutes) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo(1);
    // 21 minutes of silence, mono at 8 kHz and 8 kb/s: small and quick to encode.
    writeBytes(demo.dir.file("silence.raw"), std::vector<uint8_t>(size_t(8000) * 2 * 60 * 21));
    ASSERT_EQ(runCommand(std::string(LAME_PROGRAM) + " --quiet -r -s 8 --bitwidth 16 --signed --little-endian -m m -b 8 " +
                         demo.dir.file("silence.raw") + " " + demo.dir.file("data/music/quimbole.mp3")),
              0);
    ASSERT_EQ(demo.capture("--native --from-tick 1040 --frames 30 --out long"), 0)
        << readAsString(demo.dir.file("stderr.txt"));
    EXPECT_NE(readAsString(demo.dir.file("stdout.txt")).find("Soundtrack longer than 20 minutes"), std::string::npos);
    EXPECT_EQ(countFrames(demo.dir.file("long")), 30);
    // The clock runs: tick 1040 starts at frame 35 (583 ms), and the last frame written, frame
    // 64, shows the red square at the tick of its music time (a clock stuck at 0 would have
    // shown tick 1000 only, and written nothing from tick 1040).
    const Image last = readPng(demo.dir.file("long/" + frameName(29)));
    const int32_t tick = int32_t(double(64 * 1000 / 60) / 14.28 + 1000);
    EXPECT_EQ(last.at(tick - 1000, 100), RED);
    EXPECT_EQ(last.at(tick - 1000 - 1, 100), BLUE);
    EXPECT_EQ(wavDataBytes(demo.dir.file("long/soundtrack.wav")), 30 * 735 * 4);
}

// On a terminal the progress is a bar with the speed and the time left; elsewhere the plain
// line; --quiet shows neither.
TEST(CaptureProgress, TerminalGetsTheBarOthersThePlainLine) {
    ASSERT_STRNE(LAME_PROGRAM, "") << "lame is not installed";
    FixtureDemo demo;
    const std::string capture = std::string(PLAYER_CAPTURE) + " --frames 60 ";
    ASSERT_EQ(runCommand("cd " + demo.dir.path + " && script -qec '" + capture + "' /dev/null > terminal.txt 2>&1"), 0);
    const std::string terminal = readAsString(demo.dir.file("terminal.txt"));
    for (const char* part : {"[###", "60/60 frames", "100.0%", "x real time", "left"})
        EXPECT_NE(terminal.find(part), std::string::npos) << part << " in " << terminal;
    ASSERT_EQ(runCommand("cd " + demo.dir.path + " && " + capture + " > /dev/null 2> plain.txt"), 0);
    const std::string plain = readAsString(demo.dir.file("plain.txt"));
    EXPECT_EQ(plain.find("[#"), std::string::npos) << plain;
    EXPECT_NE(plain.find("frame 60  tick"), std::string::npos) << plain;
    ASSERT_EQ(runCommand("cd " + demo.dir.path + " && " + capture + " --quiet > /dev/null 2> quiet.txt"), 0);
    EXPECT_EQ(readAsString(demo.dir.file("quiet.txt")).find("frame 30"), std::string::npos);
}

}  // namespace

namespace {

// What a run composes and writes, decided before the first frame, for a script starting at
// tick 1000 at 60 fps unless the case says otherwise.
TEST(CapturePlan, RangesLimitsAndTheSoundtrackDecideTheFrames) {
    struct Case {
        const char* name;
        void (*set)(CaptureSettings&);
        int32_t soundtrackMs;
        int64_t firstWritten, lastWritten, lastComposed;
        bool soundtrackEndsFirst;
    };
    const Case cases[] = {
        {"the whole piece", [](CaptureSettings&) {}, 600000, 0, 10882, 10882, false},
        {"a one-second soundtrack", [](CaptureSettings&) {}, 1000, 0, 60, 60, true},
        {"no soundtrack: the clock stays at 0", [](CaptureSettings&) {}, 0, 0, 0, 0, true},
        {"ticks 1050..1052", [](CaptureSettings& s) { s.fromTick = 1050, s.toTick = 1052; }, 600000, 43, 45, 45, false},
        {"701..751 ms", [](CaptureSettings& s) { s.fromMs = 701, s.toMs = 751; }, 600000, 43, 45, 45, false},
        {"to 750 ms, exclusive", [](CaptureSettings& s) { s.toMs = 750; }, 600000, 0, 44, 44, false},
        {"37 frames", [](CaptureSettings& s) { s.maxFrames = 37; }, 600000, 0, 36, 36, false},
        {"37 frames from tick 1050", [](CaptureSettings& s) { s.maxFrames = 37, s.fromTick = 1050; }, 600000, 43, 79,
         79, false},
        {"from 1 s at 30 fps", [](CaptureSettings& s) { s.fpsNumerator = 30, s.fromMs = 1000, s.toMs = 1100; }, 600000,
         30, 32, 32, false},
        {"past the piece", [](CaptureSettings& s) { s.fromTick = 20000; }, 600000, -1, -1, 10882, false},
        {"after the soundtrack ends", [](CaptureSettings& s) { s.fromMs = 3000; }, 1000, -1, -1, 60, true},
        {"before the start tick", [](CaptureSettings& s) { s.toTick = 999; }, 600000, -1, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSettings settings;
        c.set(settings);
        const CapturePlan plan = planCapture(settings, 1000, c.soundtrackMs);
        EXPECT_EQ(plan.firstWritten, c.firstWritten);
        EXPECT_EQ(plan.lastWritten, c.lastWritten);
        EXPECT_EQ(plan.lastComposed, c.lastComposed);
        EXPECT_EQ(plan.soundtrackEndsFirst, c.soundtrackEndsFirst);
    }
}

TEST(CapturePlan, LayoutsEnlargeByWholeFactorsIntoEvenBars) {
    struct Case {
        bool native;
        int32_t width, height, scale;
        int32_t factor, x, y, outWidth, outHeight;  // factor 0: refused
    };
    const Case cases[] = {
        {false, 0, 0, 0, 1, 0, 0, 640, 480},          {false, 1440, 1080, 0, 2, 80, 60, 1440, 1080},
        {false, 2880, 2160, 0, 4, 160, 120, 2880, 2160}, {false, 1920, 1080, 0, 2, 320, 60, 1920, 1080},
        {false, 1282, 962, 0, 2, 0, 0, 1282, 962},    {false, 1286, 966, 0, 2, 2, 2, 1286, 966},
        {false, 0, 0, 3, 3, 0, 0, 1920, 1440},        {false, 1920, 1080, 1, 1, 640, 300, 1920, 1080},
        {true, 1000, 700, 0, 2, 180, 110, 1000, 700}, {true, 320, 240, 0, 1, 0, 0, 320, 240},
        {false, 600, 400, 0, 0, 0, 0, 0, 0},          {false, 1280, 960, 3, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scale " + std::to_string(c.scale) +
                     (c.native ? " native" : ""));
        CaptureSettings settings;
        settings.native = c.native;
        settings.width = c.width;
        settings.height = c.height;
        settings.scale = c.scale;
        CaptureLayout layout;
        std::string reason;
        ASSERT_EQ(captureLayoutFor(settings, &layout, &reason), c.factor > 0) << reason;
        if (c.factor == 0) {
            EXPECT_NE(reason.find("does not fit"), std::string::npos) << reason;
            continue;
        }
        EXPECT_EQ(layout.factor, c.factor);
        EXPECT_EQ(layout.x, c.x);
        EXPECT_EQ(layout.y, c.y);
        EXPECT_EQ(layout.width, c.outWidth);
        EXPECT_EQ(layout.height, c.outHeight);
    }
}

}  // namespace
