// player_fs and player_win: one front end, two display back ends chosen at link time. It opens
// the display, starts the sound and the engine, loads the demo in the working directory and
// shows one frame per pass, on the soundtrack's clock, until the piece is over or the viewer
// ends it.
#include <cstdio>

#include "app/demo_title.h"
#include "app/sys.h"
#include "display/display.h"
#include "engine/engine.h"
#include "music/music.h"
#include "render/kernels.h"

namespace {

// The demo in the working directory.
constexpr const char* DEMO_DIR = "";

// Ends the run: the desktop restored, the process ended with `code`.
[[noreturn]] void endRun(int code) {
    display_shutdown();
    sys_exit(code);
}

}  // namespace

int main() {
    if (!display_create(DEMO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT)) return 1;
    setbuf(stdout, nullptr);
    music_init();
    Engine* engine = engine_start(consoleReporter(), renderCpuFlags());
    if (!engine) endRun(1);
    music_load(MUSIC_PATH);
    // Without a script there is nothing to show: the report has been given, the run ends.
    if (!engine_load(engine, DEMO_DIR)) endRun(1);
    music_start();

    while (!engine_has_ended(engine)) {
        engine_frame(engine, music_time_ms());
        if (display_present(engine_screen(engine)) == DisplayEvent::QUIT) break;
    }
    endRun(0);
}
