// The players without a display server: they must end with exit code 1 and print nothing.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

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

}  // namespace
