// The key wait after a file error, on a real terminal, through the console reporter the players
// give the engine: the line is printed, the program stops until one key is pressed, the key is
// not echoed, and the terminal's settings come back afterwards.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/sys.h"
#include "tests/support/test_support.h"
#include "scene/scene.h"

namespace {

TEST(KeyWait, OnATerminalWaitsForOneKeyWithoutEchoAndRestoresTheTerminal) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // On the terminal's other side, with standard output unbuffered as the player makes it:
        // a picture that cannot be opened, then a report of whether echo is back on.
        setbuf(stdout, nullptr);
        Picture picture = loadScenePicture(nullptr, "nonexistent/directory/file.pcx", consoleReporter());
        freePicture(&picture);
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        printf((after.c_lflag & ECHO) && (after.c_lflag & ICANON) ? "restored\n" : "not restored\n");
        fflush(stdout);
        _exit(0);
    }
    std::string seen;
    ASSERT_TRUE(readTerminalUntil(terminal, "Error while opening file", seen, 2000)) << seen;

    // Waiting for a key, with echo and line editing off.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait for a key";
    termios during{};
    ASSERT_EQ(tcgetattr(terminal, &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ICANON);

    ASSERT_EQ(write(terminal, "q", 1), 1);
    EXPECT_TRUE(readTerminalUntil(terminal, "restored", seen, 2000)) << seen;
    EXPECT_EQ(seen.find("not restored"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('q'), std::string::npos) << "the key was echoed: " << seen;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(terminal);
}

}  // namespace
