// The players' overlay (Tab): the music time, the tick, the frame rate and the state, drawn
// onto the picture about to be shown, never into the composed frame.
#pragma once
#include <cstdint>
#include <string>

struct OverlayState {
    int32_t musicMs = 0;
    int32_t tick = 0;
    int32_t framesPerSecond = 0;
    bool paused = false;
    bool looping = false;
    int32_t loopFromMs = 0, loopToMs = 0;
    int32_t avOffsetMs = 0;  // the picture's offset against the sound
    std::string message;  // a last line, e.g. why a reload failed; empty for none
};

// The overlay's lines of text for `state`.
std::string overlayText(const OverlayState& state);

// Draws the text of `state` in the top-left corner of a 640x480 0x00RRGGBB screen image: the
// 5x7 font at twice its size, white on a darkened panel.
void drawOverlay(uint32_t* screen, const OverlayState& state);

// "mm:ss.mmm" of a music time.
std::string formatMusicTime(int32_t ms);

// Frames shown in the last whole second, counted as they are shown.
struct FrameRateMeter {
    int64_t secondStartMs = -1;
    int32_t framesThisSecond = 0;
    int32_t perSecond = 0;
    // One frame shown at monotonic time `nowMs`.
    void count(int64_t nowMs);
};
