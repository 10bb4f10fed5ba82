// The players' command line: every option, the music time format, and the usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/player_options.h"
#include "tests/support/test_support.h"

namespace {

// Each row gives a text, whether parseMusicTime accepts it, and the milliseconds it must yield.
// For example, "01:15.250" is 1*60000 + 15000 + 250 = 75250. "1:60" is refused because the seconds
// after a colon stay below 60, and "1.2345" is refused for its fourth decimal. "35791:23.647" is
// 35791*60000 + 23647 = 2147483647, the largest int32_t, so one millisecond more is refused.
// Likewise "999999" fits, but "9999999" would need 9999999000.
TEST(MusicTime, SecondsOrMinutesAndSecondsWithUpToThreeDecimals) {
    const struct {
        const char* text;
        bool valid;
        int32_t ms;
    } cases[] = {
        {"0", true, 0},          {"75", true, 75000},        {"1.5", true, 1500},       {"1.25", true, 1250},
        {"0.001", true, 1},      {"1:15", true, 75000},      {"01:15.250", true, 75250}, {"2:00.5", true, 120500},
        {"181.356", true, 181356}, {"999999", true, 999999000}, {"1:60", false, 0},     {"1.2345", false, 0},
        {"", false, 0},          {"-5", false, 0},           {"1:", false, 0},           {":5", false, 0},
        {"1.", false, 0},        {"abc", false, 0},          {"1:2:3", false, 0},        {"5s", false, 0},
        {"9999999", false, 0},   {"35791:23.648", false, 0},  // past the largest 32-bit millisecond
        {"35791:23.647", true, 2147483647},
    };
    for (const auto& c : cases) {
        // Starts at -1, though ms is only compared for the accepted texts.
        int32_t ms = -1;
        EXPECT_EQ(parseMusicTime(c.text, &ms), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

// Parses `words` (after the program name) and returns the outcome; standard output and error
// are kept in *out and *err.
ParseOutcome parse(const std::vector<std::string>& words, PlayerOptions* options, std::string* out = nullptr) {
    // parsePlayerOptions receives a whole argc/argv, so the program name comes first. The words
    // are copied into storage so that &word[0] gives the writable char* that argv holds; storage
    // must outlive the call.
    std::vector<std::string> storage = {"player_win"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(&word[0]);
    // Ends with a null entry, as argv[argc] is by convention.
    argv.push_back(nullptr);
    // Collects what the parser writes to standard output, such as the help and version text;
    // finish hands it back.
    StdoutCapture capture;
    // The name and version passed here are what the help and version test expects to see printed.
    const ParseOutcome outcome = parsePlayerOptions(int(storage.size()), argv.data(), "player_win", "9.8.7", options);
    const std::string text = capture.finish();
    if (out) *out = text;
    return outcome;
}

TEST(PlayerOptions, EveryOptionInItsLongShortAndEqualsForms) {
    PlayerOptions o;
    // With no words the parse still plays, and every field keeps its default.
    ASSERT_EQ(parse({}, &o), ParseOutcome::PLAY);
    EXPECT_FALSE(o.demoDirGiven);
    EXPECT_EQ(o.demoDir, "");
    EXPECT_EQ(o.startMode, StartMode::DEFAULT);
    EXPECT_EQ(o.zoom, 1);
    EXPECT_TRUE(o.vsync);

    // Mixes the "--zoom=4" form with a separate value ("--start 1:15" gives 75000).
    // "--loop=10:20.5" splits into 10000 and 20500, and the trailing word becomes the demo
    // directory.
    ASSERT_EQ(parse({"--fullscreen", "--zoom=4", "--start", "1:15", "--mute", "--no-vsync", "--integer-scale",
                     "--loop=10:20.5", "--watch", "--av-offset=-40", "some/demo"},
                    &o),
              ParseOutcome::PLAY);
    EXPECT_EQ(o.startMode, StartMode::FULLSCREEN);
    EXPECT_EQ(o.zoom, 4);
    EXPECT_EQ(o.startMs, 75000);
    EXPECT_TRUE(o.mute);
    EXPECT_FALSE(o.vsync);
    EXPECT_TRUE(o.integerScale);
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.loopFromMs, 10000);
    EXPECT_EQ(o.loopToMs, 20500);
    EXPECT_TRUE(o.watch);
    EXPECT_EQ(o.avOffsetMs, -40);
    EXPECT_TRUE(o.demoDirGiven);
    EXPECT_EQ(o.demoDir, "some/demo");

    // The same object is parsed again, so each field here is overwritten. "-s90" joins its value
    // to the letter, and "1:00:1:30.250" splits into 60000 and 90250. "+1000" is accepted with its
    // sign, and after "--" even "-odd-name" is taken as the directory.
    ASSERT_EQ(parse({"-w", "-z", "2", "-s90", "-m", "--loop", "1:00:1:30.250", "--av-offset", "+1000", "--",
                     "-odd-name"},
                    &o),
              ParseOutcome::PLAY);
    EXPECT_EQ(o.avOffsetMs, 1000);
    EXPECT_EQ(o.startMode, StartMode::WINDOW);
    EXPECT_EQ(o.zoom, 2);
    EXPECT_EQ(o.startMs, 90000);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.loopFromMs, 60000);
    EXPECT_EQ(o.loopToMs, 90250);
    EXPECT_EQ(o.demoDir, "-odd-name");
}

TEST(PlayerOptions, HelpAndVersionAnswerOnStandardOutput) {
    PlayerOptions o;
    std::string out;
    EXPECT_EQ(parse({"--version"}, &o, &out), ParseOutcome::EXIT);
    // The version answer is exactly the name, a space, the version and one newline.
    EXPECT_EQ(out, "player_win 9.8.7\n");
    EXPECT_EQ(parse({"-h"}, &o, &out), ParseOutcome::EXIT);
    // An rfind starting at 0 that returns 0 means the text begins with the usage line.
    EXPECT_EQ(out.rfind("Usage: player_win [OPTIONS] [DEMO_DIR]\n", 0), 0u);
    // Every option and key is documented.
    for (const char* word : {"--fullscreen", "--window", "--zoom", "--start", "--mute", "--no-vsync",
                             "--integer-scale", "--loop", "--watch", "--av-offset", "--help", "--version", "Space", "Alt+Enter",
                             "F11", "F12", "Tab", "Page Up", "Home", "Shift+Left"})
        EXPECT_NE(out.find(word), std::string::npos) << word;
    // Each option begins a line of its own: "  -x, --name" or "      --name".
    for (const char* option : {"--fullscreen", "--window", "--zoom", "--start", "--mute", "--no-vsync",
                               "--integer-scale", "--loop", "--watch", "--av-offset", "--help", "--version"}) {
        // The leading space keeps the match at the start of an option word; the first occurrence
        // is the one checked.
        const size_t at = out.find(std::string(" ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        // On the first line rfind returns npos, and npos + 1 wraps to 0, the start of the text.
        const size_t lineStart = out.rfind('\n', at) + 1;
        const std::string lead = out.substr(lineStart, at + 1 - lineStart);
        // The lead runs from the line start through the space, so "  -z, --zoom" gives the six
        // characters "  -z, ", and a long-only option gives six spaces.
        const bool shortForm = lead.size() == 6 && lead.compare(0, 3, "  -") == 0 && lead.compare(4, 2, ", ") == 0;
        EXPECT_TRUE(lead == "      " || shortForm) << option << " follows \"" << lead << "\"";
    }
}

TEST(PlayerOptions, UsageErrorsAreRefusedAndLeaveTheOptionsUntouched) {
    // These include zoom values outside 1, 2 and 4, loops that are reversed, equal or a single
    // time, two directories, and offsets past the accepted +1000 such as 1001.
    const std::vector<std::vector<std::string>> cases = {
        {"--zoom=3"},          {"--zoom"},          {"--start=soon"},     {"--start"},
        {"--loop=20:10"},      {"--loop=10"},       {"--loop=5:5"},       {"--frobnicate"},
        {"-q"},                {"one", "two"},      {"--fullscreen=yes"},
        {"--av-offset=1001"},  {"--av-offset=-2000"}, {"--av-offset=5ms"}, {"--av-offset="},
        {"--av-offset=--5"},   {"--av-offset=1.5"},
    };
    for (const auto& words : cases) {
        PlayerOptions o;
        // A fresh object per case, with a zoom no parse produces, shows that a refused command
        // line writes nothing into the options.
        o.zoom = 7;  // a value no parse gives: it must stay
        EXPECT_EQ(parse(words, &o), ParseOutcome::ERROR) << words[0];
        EXPECT_EQ(o.zoom, 7) << words[0];
    }
}

// What was refused is named as written: the letter inside a group of short options, the long
// option given a value, the unknown or ambiguous word.
TEST(PlayerOptions, UsageErrorsNameWhatWasRefused) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"-mq"}, "invalid option -q"},
        {{"--mute", "-qm"}, "invalid option -q"},
        {{"--mute=yes"}, "--mute takes no value"},
        {{"--no-vsync=1"}, "--no-vsync takes no value"},
        {{"--frobnicate"}, "invalid option --frobnicate"},
        {{"--w"}, "invalid option --w"},  // --window or --watch
        {{"--zoom"}, "--zoom needs a value"},
    };
    for (const auto& c : cases) {
        PlayerOptions o;
        // Standard error is captured around the parse; the message only has to appear somewhere in
        // it.
        testing::internal::CaptureStderr();
        // In "-mq" the m is accepted and the q is named. "--w" could begin either --window or
        // --watch, so it is refused rather than completed.
        EXPECT_EQ(parse(c.words, &o), ParseOutcome::ERROR) << c.words.back();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.words.back() << ": " << errors;
    }
}

}  // namespace
