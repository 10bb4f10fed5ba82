// The players without a display server: they must end with exit code 1 and print nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Each player runs with no arguments and with DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER
// removed, inside the temporary directory, so that out.txt and err.txt land there; runCommand's
// result is the exit code.
TEST(PlayerWithoutDisplay, EndsWithExitCodeOne) {
    TempDir dir;
    for (const char* player : {PLAYER_WIN, PLAYER_FS}) {
        SCOPED_TRACE(player);
        EXPECT_EQ(runCommand("cd " + dir.path + " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + player +
                             " > out.txt 2> err.txt"),
                  1);
        EXPECT_EQ(readAsString(dir.file("out.txt")), "");
        EXPECT_NE(readAsString(dir.file("err.txt")), "");
    }
}

// Answers that need no display: --help, --version, usage errors, a directory without a demo.
TEST(PlayerWithoutDisplay, AnswersTheCommandLineWithoutOpeningADisplay) {
    TempDir dir;
    const struct {
        std::string arguments;
        int exitCode;
        const char* outStarts;  // standard output begins with this
        const char* errHas;     // standard error holds this ("" for nothing)
    } cases[] = {
        {"--help", 0, "Usage: ", ""},
        {"-h", 0, "Usage: ", ""},
        {"--version", 0, "", ""},
        {"--zoom=3", 2, "", "--zoom: 3 is not 1, 2 or 4"},
        {"--no-such-option", 2, "", "invalid option --no-such-option"},
        {"'" + dir.path + "/missing'", 1, "", "holds no demo: DATA/SCRIPTS/Script.scr is missing"},
        {"'" + dir.path + "'", 1, "", "holds no demo: DATA/SCRIPTS/Script.scr is missing"},
    };
    for (const char* player : {PLAYER_WIN, PLAYER_FS}) {
        // The name is what follows the last '/'; without a '/', npos + 1 is 0 and the whole path
        // is kept.
        const std::string name = std::string(player).substr(std::string(player).rfind('/') + 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(name + " " + c.arguments);
            // Arguments go into the shell line as they are, which is why the directory cases carry
            // their own single quotes.
            EXPECT_EQ(runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(player) + " " +
                                 c.arguments + " > " + dir.file("out.txt") + " 2> " + dir.file("err.txt")),
                      c.exitCode);
            const std::string out = readAsString(dir.file("out.txt"));
            const std::string err = readAsString(dir.file("err.txt"));
            // For --version the single line must begin with the program's own name and a space.
            if (c.arguments == "--version") {
                EXPECT_EQ(out.rfind(name + " ", 0), 0u) << out;
                EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            }
            // An empty outStarts always passes, since rfind("", 0) is 0.
            EXPECT_EQ(out.rfind(c.outStarts, 0), 0u) << out;
            if (*c.errHas) {
                EXPECT_NE(err.find(c.errHas), std::string::npos) << err;
                // An error must be reported on exactly one line.
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
            } else {
                EXPECT_EQ(err, "");
            }
        }
    }
}

}  // namespace
