// The back ends' choices that need no display: which SDL formats have a converter, the order in
// which texture formats are tried, the letterbox, the zoom geometry, and telling SDL's invisible
// fallback drivers from a real display; then the probes run without a display.
#include <gtest/gtest.h>

#include <string>

#include "display/sdl_display.h"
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

TEST(Keys, ThePlayersKeysAndTheKeypadTwinsOfTheZoomKeys) {
    const struct {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        bool known;
        DisplayKey key;
    } cases[] = {
        {SDLK_1, SDL_SCANCODE_1, true, DisplayKey::ZOOM_1},
        {SDLK_2, SDL_SCANCODE_2, true, DisplayKey::ZOOM_2},
        {SDLK_4, SDL_SCANCODE_4, true, DisplayKey::ZOOM_4},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, true, DisplayKey::ZOOM_1},
        {SDLK_KP_2, SDL_SCANCODE_KP_2, true, DisplayKey::ZOOM_2},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, true, DisplayKey::ZOOM_4},
        {SDLK_END, SDL_SCANCODE_KP_1, true, DisplayKey::ZOOM_1},  // keypad with Num Lock off
        {SDLK_LEFT, SDL_SCANCODE_KP_4, true, DisplayKey::ZOOM_4},  // likewise, not an arrow
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true, DisplayKey::ESCAPE},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, true, DisplayKey::SPACE},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, true, DisplayKey::LEFT},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, true, DisplayKey::RIGHT},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, true, DisplayKey::PAGE_UP},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, true, DisplayKey::PAGE_DOWN},
        {SDLK_HOME, SDL_SCANCODE_HOME, true, DisplayKey::HOME},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, true, DisplayKey::ENTER},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, true, DisplayKey::ENTER},
        {SDLK_TAB, SDL_SCANCODE_TAB, true, DisplayKey::TAB},
        {SDLK_F11, SDL_SCANCODE_F11, true, DisplayKey::F11},
        {SDLK_F12, SDL_SCANCODE_F12, true, DisplayKey::F12},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, true, DisplayKey::LEFT_BRACKET},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, true, DisplayKey::RIGHT_BRACKET},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, true, DisplayKey::BACKSLASH},
        {SDLK_3, SDL_SCANCODE_3, false, DisplayKey::ESCAPE},
        {SDLK_KP_3, SDL_SCANCODE_KP_3, false, DisplayKey::ESCAPE},
        {SDLK_a, SDL_SCANCODE_A, false, DisplayKey::ESCAPE},
    };
    for (const auto& c : cases) {
        SDL_Keysym keysym = {};
        keysym.sym = c.sym;
        keysym.scancode = c.scancode;
        DisplayKey key = DisplayKey::ESCAPE;
        EXPECT_EQ(displayKeyFor(keysym, &key), c.known) << SDL_GetKeyName(c.sym);
        if (c.known) {
            EXPECT_EQ(int(key), int(c.key)) << SDL_GetKeyName(c.sym);
        }
    }
}

// The client area is exactly factor x the picture, or the largest smaller factor whose outer
// window fits the usable area; centred there, never off its top-left.
TEST(Zoom, ExactMultiplesShrunkToWhatFitsAndKeptOnTheScreen) {
    const SDL_Rect screen = {0, 0, 1280, 1024};
    const SDL_Rect panelBelow = {0, 0, 1280, 994};  // a 30-pixel panel at the bottom
    const SDL_Rect secondScreen = {1280, 0, 1920, 1080};
    const struct {
        int factor;
        SDL_Rect usable;
        int left, top, right, bottom;
        int used;
        SDL_Rect expected;
    } cases[] = {
        {1, screen, 0, 0, 0, 0, 1, {320, 272, 640, 480}},
        {2, screen, 0, 0, 0, 0, 2, {0, 32, 1280, 960}},
        {4, screen, 0, 0, 0, 0, 2, {0, 32, 1280, 960}},
        // A frame of 1, 20, 1, 5: 1282 x 985 outer does not fit 1280 wide, so 2x becomes 1x.
        {1, screen, 1, 20, 1, 5, 1, {320, 279, 640, 480}},
        {2, screen, 1, 20, 1, 5, 1, {320, 279, 640, 480}},
        {4, screen, 1, 20, 1, 5, 1, {320, 279, 640, 480}},
        {2, panelBelow, 0, 0, 0, 0, 2, {0, 17, 1280, 960}},
        {4, panelBelow, 0, 0, 0, 40, 1, {320, 237, 640, 480}},  // 2x and its frame: 1000 > 994
        {2, secondScreen, 0, 0, 0, 0, 2, {1280 + 320, 60, 1280, 960}},
        {4, {0, 0, 2600, 1920}, 0, 0, 0, 0, 4, {20, 0, 2560, 1920}},
        {4, {0, 0, 2560, 1919}, 0, 0, 0, 0, 3, {320, 239, 1920, 1440}},  // any whole factor
        // Even a 1x window larger than the screen starts at its top-left corner.
        {1, {0, 0, 600, 400}, 2, 10, 2, 2, 1, {2, 10, 640, 480}},
    };
    for (const auto& c : cases) {
        SDL_Rect client = {};
        EXPECT_EQ(zoomedClientArea(c.factor, c.usable, 640, 480, c.left, c.top, c.right, c.bottom, &client), c.used)
            << c.factor;
        EXPECT_TRUE(client.x == c.expected.x && client.y == c.expected.y && client.w == c.expected.w &&
                    client.h == c.expected.h)
            << "zoom " << c.factor << " gave " << client.x << "," << client.y << " " << client.w << "x" << client.h;
        EXPECT_EQ(client.w % 640, 0);
        EXPECT_EQ(client.w / 640 * 480, client.h) << "every picture pixel the same size";
    }
}

TEST(Letterbox, WholeScalesOnlyWhenAskedFor) {
    const struct {
        int outputWidth, outputHeight;
        SDL_Rect expected;
    } cases[] = {
        {1920, 1080, {320, 60, 1280, 960}},  // 2x, not the 1440 x 1080 of the aspect fit
        {1280, 960, {0, 0, 1280, 960}},
        {1279, 960, {319, 240, 640, 480}},   // one pixel short of 2x: 1x
        {600, 400, {33, 0, 533, 400}},       // smaller than the picture: the aspect fit
    };
    for (const auto& c : cases) {
        const SDL_Rect r = fitAtWholeScale(c.outputWidth, c.outputHeight, 640, 480);
        EXPECT_TRUE(r.x == c.expected.x && r.y == c.expected.y && r.w == c.expected.w && r.h == c.expected.h)
            << c.outputWidth << "x" << c.outputHeight << " gave " << r.x << "," << r.y << " " << r.w << "x" << r.h;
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
