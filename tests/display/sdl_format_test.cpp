// The back ends' choices that need no display: which SDL formats have a converter, the order in
// which texture formats are tried, the letterbox, the zoom geometry, and telling SDL's invisible
// fallback drivers from a real display; then the probes run without a display.
#include <gtest/gtest.h>

#include <string>

#include "display/sdl_display.h"
#include "display/window_zoom.h"
#include "tests/support/test_support.h"

namespace {

TEST(SdlFormats, EachOfTheEightLayoutsAndOnlyThoseHaveAConverter) {
    const struct {
        uint32_t format;
        RowConverter expected;
    } cases[] = {
        {SDL_PIXELFORMAT_RGB888, convertRowRgb32},    {SDL_PIXELFORMAT_ARGB8888, convertRowRgb32},
        {SDL_PIXELFORMAT_BGR888, convertRowBgr32},    {SDL_PIXELFORMAT_ABGR8888, convertRowBgr32},
        {SDL_PIXELFORMAT_BGR24, convertRowRgb24},     {SDL_PIXELFORMAT_RGB24, convertRowBgr24},
        {SDL_PIXELFORMAT_RGB565, convertRowRgb565},   {SDL_PIXELFORMAT_BGR565, convertRowBgr565},
        {SDL_PIXELFORMAT_RGB555, convertRowRgb555},   {SDL_PIXELFORMAT_ARGB1555, convertRowRgb555},
        {SDL_PIXELFORMAT_BGR555, convertRowBgr555},   {SDL_PIXELFORMAT_RGBA8888, nullptr},
        {SDL_PIXELFORMAT_BGRA8888, nullptr},            {SDL_PIXELFORMAT_ARGB2101010, nullptr},
        {SDL_PIXELFORMAT_RGB444, nullptr},              {SDL_PIXELFORMAT_RGB332, nullptr},
        {SDL_PIXELFORMAT_INDEX8, nullptr},              {SDL_PIXELFORMAT_YV12, nullptr},
        {SDL_PIXELFORMAT_NV12, nullptr},                {SDL_PIXELFORMAT_UNKNOWN, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(converterForSdlFormat(c.format), c.expected) << SDL_GetPixelFormatName(c.format);
}

std::vector<uint32_t> candidates(uint32_t windowFormat, std::vector<uint32_t> rendererFormats, int capacity = 32) {
    std::vector<uint32_t> out(static_cast<size_t>(capacity));
    int count = textureFormatCandidates(windowFormat, rendererFormats.data(), static_cast<int>(rendererFormats.size()),
                                          out.data(), capacity);
    out.resize(static_cast<size_t>(count));
    return out;
}

TEST(SdlFormats, TextureFormatsAreTriedWindowFormatFirstThenRendererOrderThenFallbacks) {
    const uint32_t glFormats[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888,
                                  SDL_PIXELFORMAT_BGR888,   SDL_PIXELFORMAT_YV12,     SDL_PIXELFORMAT_NV12};
    const std::vector<uint32_t> gl(std::begin(glFormats), std::end(glFormats));
    const std::vector<uint32_t> software = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGB888,
                                            SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB555};
    const std::vector<uint32_t> fallbacks = {SDL_PIXELFORMAT_BGR24,  SDL_PIXELFORMAT_RGB24,  SDL_PIXELFORMAT_RGB565,
                                             SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_BGR555};

    // The window's format leads when the renderer lists it...
    EXPECT_EQ(candidates(SDL_PIXELFORMAT_RGB565, software)[0], SDL_PIXELFORMAT_RGB565);
    EXPECT_EQ(candidates(SDL_PIXELFORMAT_RGB888, gl)[0], SDL_PIXELFORMAT_RGB888);
    // ...otherwise the renderer's order holds; formats without a converter are left out, none
    // twice, and the remaining layouts follow from 32 to 16 bits.
    std::vector<uint32_t> expected = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888,
                                      SDL_PIXELFORMAT_BGR888};
    expected.insert(expected.end(), fallbacks.begin(), fallbacks.end());
    EXPECT_EQ(candidates(SDL_PIXELFORMAT_RGB565, gl), expected);
    // A renderer that names nothing usable still gets the eight layouts to try.
    expected = {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888};
    expected.insert(expected.end(), fallbacks.begin(), fallbacks.end());
    EXPECT_EQ(candidates(SDL_PIXELFORMAT_INDEX8, {SDL_PIXELFORMAT_YV12}), expected);
    EXPECT_EQ(candidates(SDL_PIXELFORMAT_RGB888, gl, 3).size(), 3u);
}

TEST(Letterbox, PictureFillsOneDirectionCentredWithItsAspectKept) {
    const struct {
        int outputWidth, outputHeight;
        SDL_Rect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},      {1280, 1024, {0, 32, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}},
        {1366, 768, {171, 0, 1024, 768}},  {480, 640, {0, 140, 480, 360}},  {2560, 1920, {0, 0, 2560, 1920}},
        {641, 480, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        SDL_Rect rect = fitKeepingAspect(c.outputWidth, c.outputHeight, 640, 480);
        EXPECT_TRUE(rect.x == c.expected.x && rect.y == c.expected.y && rect.w == c.expected.w && rect.h == c.expected.h)
            << c.outputWidth << "x" << c.outputHeight << " gave " << rect.x << "," << rect.y << " " << rect.w << "x"
            << rect.h;
    }
}

TEST(VideoDriver, InvisibleDriversCountAsNoDisplayUnlessAskedFor) {
    const struct {
        const char* current;
        const char* requested;
        bool fallback;
    } cases[] = {
        {"x11", nullptr, false},          {"wayland", "x11", false},      {"offscreen", nullptr, true},
        {"dummy", nullptr, true},         {"evdev", "", true},            {"offscreen", "offscreen", false},
        {"dummy", "DUMMY", false},        {"offscreen", "x11,offscreen", false},
        {"offscreen", "offscreenx", true}, {"dummy", "x11,wayland", true}, {nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isFallbackVideoDriver(c.current, c.requested), c.fallback)
            << (c.current ? c.current : "(none)") << " with SDL_VIDEODRIVER=" << (c.requested ? c.requested : "(unset)");
    }
}

TEST(Zoom, KeysOneTwoFourAndTheirKeypadTwinsIssueTheCommands) {
    const struct {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        int command;
    } cases[] = {
        {SDLK_1, SDL_SCANCODE_1, ZOOM_1X_COMMAND},        {SDLK_2, SDL_SCANCODE_2, ZOOM_2X_COMMAND},
        {SDLK_4, SDL_SCANCODE_4, ZOOM_4X_COMMAND},        {SDLK_KP_1, SDL_SCANCODE_KP_1, ZOOM_1X_COMMAND},
        {SDLK_KP_2, SDL_SCANCODE_KP_2, ZOOM_2X_COMMAND},  {SDLK_KP_4, SDL_SCANCODE_KP_4, ZOOM_4X_COMMAND},
        {SDLK_END, SDL_SCANCODE_KP_1, ZOOM_1X_COMMAND},  // keypad with Num Lock off
        {SDLK_3, SDL_SCANCODE_3, 0},                      {SDLK_KP_3, SDL_SCANCODE_KP_3, 0},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0},
    };
    for (const auto& c : cases) {
        SDL_Keysym key = {};
        key.sym = c.sym;
        key.scancode = c.scancode;
        EXPECT_EQ(zoomCommandForKey(key), c.command) << SDL_GetKeyName(c.sym);
    }
}

TEST(Zoom, OuterSizeTimesFactorCentredOnTheScreenEvenOffIt) {
    const SDL_Rect screen = {0, 0, 1280, 1024};
    const SDL_Rect secondScreen = {1280, 0, 1920, 1080};
    const struct {
        int command;
        SDL_Rect screen;
        int left, top, right, bottom;
        SDL_Rect expected;
    } cases[] = {
        {ZOOM_1X_COMMAND, screen, 0, 0, 0, 0, {320, 272, 640, 480}},
        {ZOOM_2X_COMMAND, screen, 0, 0, 0, 0, {0, 32, 1280, 960}},
        {ZOOM_4X_COMMAND, screen, 0, 0, 0, 0, {-640, -448, 2560, 1920}},
        // A frame of 1, 20, 1, 5: outer 642 x 505 at zoom 1; 259.5 rounds down.
        {ZOOM_1X_COMMAND, screen, 1, 20, 1, 5, {320, 279, 640, 480}},
        {ZOOM_2X_COMMAND, screen, 1, 20, 1, 5, {-1, 27, 1282, 985}},
        {ZOOM_4X_COMMAND, screen, 1, 20, 1, 5, {-643, -478, 2566, 1995}},
        {ZOOM_2X_COMMAND, secondScreen, 0, 0, 0, 0, {1280 + 320, 60, 1280, 960}},
        {1027, screen, 0, 0, 0, 0, {-320, -208, 1920, 1440}},  // factor = id & 7, as the command decodes it
    };
    for (const auto& c : cases) {
        SDL_Rect client = {};
        ASSERT_TRUE(zoomedClientArea(c.command, c.screen, 640, 480, c.left, c.top, c.right, c.bottom, &client)) << c.command;
        EXPECT_TRUE(client.x == c.expected.x && client.y == c.expected.y && client.w == c.expected.w &&
                    client.h == c.expected.h)
            << "command " << c.command << " gave " << client.x << "," << client.y << " " << client.w << "x" << client.h;
    }
    SDL_Rect untouched = {1, 2, 3, 4};
    for (int command : {1024, 1032, 1040, 1023, 0}) {
        EXPECT_FALSE(zoomedClientArea(command, screen, 640, 480, 0, 0, 0, 0, &untouched)) << command;
    }
}

// Without an X server or Wayland compositor the display cannot be created: exit code 1, nothing
// on standard output, one line on standard error. SDL's invisible drivers count only when
// SDL_VIDEODRIVER asks for them; then the probe runs its frames and ends normally.
TEST(NoDisplay, CreationFailsWithExitCodeOneUnlessAnInvisibleDriverIsAskedFor) {
    const struct {
        const char* environment;
        int exitCode;
    } cases[] = {
        {"", 1},
        {"DISPLAY=:987654", 1},
        {"SDL_VIDEODRIVER=x11", 1},
        {"SDL_VIDEODRIVER=offscreen", 0},
        {"SDL_VIDEODRIVER=dummy", 0},
    };
    TempDir dir;
    for (const char* probe : {DISPLAY_PROBE_FULLSCREEN, DISPLAY_PROBE_WINDOWED}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(probe) + " with " + c.environment);
            const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + c.environment + " " + probe +
                                        " --frames 3 --seconds 10 >" + dir.file("out") + " 2>" + dir.file("err");
            ASSERT_EQ(runCommand(command), c.exitCode);
            const std::vector<uint8_t> out = readBytes(dir.file("out"));
            if (c.exitCode == 1) {
                EXPECT_TRUE(out.empty());
                const std::vector<uint8_t> errBytes = readBytes(dir.file("err"));
                const std::string errText(errBytes.begin(), errBytes.end());
                // Libraries may add lines of their own (libwayland complains about
                // XDG_RUNTIME_DIR); the back end says why in exactly one.
                const size_t at = errText.find("Cannot open the display: ");
                EXPECT_NE(at, std::string::npos) << errText;
                EXPECT_EQ(errText.find("Cannot open the display", at + 1), std::string::npos) << errText;
                EXPECT_TRUE(at == 0 || errText[at - 1] == '\n') << errText;
            }
        }
    }
}

}  // namespace
