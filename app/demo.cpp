// Start-up sequence and the frame loop. The soundtrack's position is the only clock: every
// frame turns it into the timeline's tick.
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/demo.h"
#include "app/sys.h"
#include "display/display.h"
#include "music/music.h"
#include "render/render.h"
#include "scene/scene.h"

int demoEntry() {
    if (!display_create(DEMO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT)) return 1;
    demoMain(ScreenImage);
}

void demoMain(uint32_t* screen) {
    setbuf(stdout, nullptr);
    music_init();
    engineStartup();
    printf("OK\n");
    effectPhase = 0;
    music_load(MUSIC_PATH);
    loadFallbackPicture();
    presetScene();
    BuildDisplacementMap();
    if (!loadScript()) {
        // Nothing to show: the report has been given, the run ends.
        display_shutdown();
        sys_exit(1);
    }
    ViewPanX = 0;
    ViewPanY = 0;
    ViewDivisor = ViewUnit << 7;
    // The first frame is composed on backFrame: clear both so no stale memory is ever shown.
    memset(currentFrame, 0, FRAME_BYTES);
    memset(backFrame, 0, FRAME_BYTES);
    scene.currentTick = scene.startTick;
    music_start();
    scene.currentTick = scene.startTick;

    while (!playHasEnded(scene.currentTick, scene.startTick)) {
        std::swap(currentFrame, backFrame);
        scene.currentTick = tickFromMusicTime(music_time_ms(), scene.startTick);
        composeFrame(scene.currentTick);
        scaleToScreen(screen, currentFrame);
        display_present(screen);
    }
    display_shutdown();
    sys_exit(0);
}
