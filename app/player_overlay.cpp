/*
 * Renders the status overlay: overlayText builds newline-terminated lines from an OverlayState,
 * and drawOverlay measures them, darkens a top-left panel and paints each glyph pixel as a scaled
 * white square. Darkening divides each channel by four, with the mask dropping bits shifted in
 * from the next channel, so 0x00FF8040 becomes 0x003F2010. formatMusicTime supplies the times, and
 * FrameRateMeter counts shown frames per second.
 */
#include "app/player_overlay.h"

#include <algorithm>
#include <cstdio>

#include "base/font.h"
#include "base/frame_size.h"

namespace {

constexpr int32_t OVERLAY_SCALE = 2;   // screen pixels per font pixel
constexpr int32_t OVERLAY_MARGIN = 8;  // screen pixels around the text
// Each text line takes the glyph's height plus three blank font rows, all at the overlay scale.
constexpr int32_t LINE_HEIGHT = (GLYPH_HEIGHT + 3) * OVERLAY_SCALE;
constexpr uint32_t TEXT_COLOUR = 0x00FFFFFF;

// The panel behind the text keeps a quarter of the picture's brightness.
uint32_t darkened(uint32_t pixel) { return (pixel >> 2) & 0x003F3F3F; }

}  // namespace

// Negative times show as 00:00.000. Minutes are not capped at two digits, so 75250 gives
// "01:15.250" and one hour gives "60:00.000".
std::string formatMusicTime(int32_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string overlayText(const OverlayState& state) {
    std::string text = "TIME " + formatMusicTime(state.musicMs) + "\n";
    text += "TICK " + std::to_string(state.tick) + "\n";
    text += "FPS " + std::to_string(state.framesPerSecond) + "\n";
    text += state.paused ? "PAUSED\n" : "PLAYING\n";
    text += "AV OFFSET " + std::string(state.avOffsetMs > 0 ? "+" : "") + std::to_string(state.avOffsetMs) + " MS\n";
    // The loop line appears once a range with its start before its end exists, or while looping is
    // on.
    if (state.loopFromMs < state.loopToMs || state.looping)
        text += std::string("LOOP ") + formatMusicTime(state.loopFromMs) + "-" + formatMusicTime(state.loopToMs) +
                (state.looping ? " ON\n" : " OFF\n");
    if (!state.message.empty()) text += state.message + "\n";
    return text;
}

void drawOverlay(uint32_t* screen, const OverlayState& state) {
    const std::string text = overlayText(state);
    int32_t lines = 0, widest = 0;
    // Each line overlayText adds ends in '\n', so find never returns npos here, and the loop stops
    // right after the last newline.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        widest = std::max(widest, textWidth(text.substr(start, end - start)));
        ++lines;
        start = end + 1;
    }
    // The panel is clamped to the screen, and glyph pixels beyond the screen are skipped below, so
    // a long message cannot write past the image.
    const int32_t panelWidth = std::min(SCREEN_WIDTH, widest * OVERLAY_SCALE + 2 * OVERLAY_MARGIN);
    const int32_t panelHeight = std::min(SCREEN_HEIGHT, lines * LINE_HEIGHT + 2 * OVERLAY_MARGIN);
    for (int32_t y = 0; y < panelHeight; ++y)
        for (int32_t x = 0; x < panelWidth; ++x) screen[y * SCREEN_WIDTH + x] = darkened(screen[y * SCREEN_WIDTH + x]);
    int32_t line = 0;
    for (size_t start = 0; start < text.size(); ++line) {
        const size_t end = text.find('\n', start);
        const std::string row = text.substr(start, end - start);
        start = end + 1;
        for (size_t c = 0; c < row.size(); ++c)
            for (int32_t gy = 0; gy < GLYPH_HEIGHT; ++gy)
                for (int32_t gx = 0; gx < GLYPH_WIDTH; ++gx) {
                    if (!glyphPixel(row[c], gx, gy)) continue;
                    const int32_t x0 = OVERLAY_MARGIN + (int32_t(c) * GLYPH_ADVANCE + gx) * OVERLAY_SCALE;
                    const int32_t y0 = OVERLAY_MARGIN + line * LINE_HEIGHT + gy * OVERLAY_SCALE;
                    for (int32_t dy = 0; dy < OVERLAY_SCALE; ++dy)
                        for (int32_t dx = 0; dx < OVERLAY_SCALE; ++dx) {
                            const int32_t x = x0 + dx, y = y0 + dy;
                            if (x < SCREEN_WIDTH && y < SCREEN_HEIGHT) screen[y * SCREEN_WIDTH + x] = TEXT_COLOUR;
                        }
                }
    }
}

// The first call only opens a window. Each later call made at least 1000 ms after the window
// opened publishes that window's count and starts the next, so perSecond stays 0 through the first
// second.
void FrameRateMeter::count(int64_t nowMs) {
    if (secondStartMs < 0 || nowMs - secondStartMs >= 1000) {
        if (secondStartMs >= 0) perSecond = framesThisSecond;
        secondStartMs = nowMs;
        framesThisSecond = 0;
    }
    ++framesThisSecond;
}
