// The application frame: entry, start-up sequence, the music-locked frame loop, and the final
// 2x2 scaling into the screen image.
#pragma once
#include <cstdint>

#include "base/frame_size.h"

constexpr const char* DEMO_TITLE = "-= Das Quimbelo =- came 4th at Marvolos'01 - by QRZB - Win32Version";
constexpr double MS_PER_TICK = 14.28;
constexpr int32_t PLAY_LENGTH_TICKS = 12700;

extern uint32_t ScreenImage[SCREEN_WIDTH * SCREEN_HEIGHT];
extern uint16_t* currentFrame;
extern uint16_t* backFrame;
extern uint16_t* spareFrame;
// Strengths of the two whole-frame passes, taken from scene object 6 each frame; 0 when off.
extern int32_t RadialBlurStrength;
extern int32_t BumpLightStrength;

// Process entry: creates the display, returns 1 when that fails, otherwise runs demoMain.
int demoEntry();
// Start-up sequence and frame loop; ends the process with exit code 0.
[[noreturn]] void demoMain(uint32_t* screen);

// Frame size, work buffers and every lookup table, with the progress lines.
void engineStartup();

// tick = trunc(ms / 14.28 + startTick) in double precision (limited to the 32-bit range).
int32_t tickFromMusicTime(int32_t ms, int32_t startTick);

// The end test: the tick has run PLAY_LENGTH_TICKS past the start.
bool playHasEnded(int32_t tick, int32_t startTick);

// Composes the frame at `tick` into currentFrame (evaluation, draw order, object 6's view and
// effects, objects with their displacement, bump lighting, radial blur, reset of the view).
void composeFrame(int32_t tick);

// Doubles a 320x240 RGB565 frame into the 640x480 0x00RRGGBB screen image.
void scaleToScreen(uint32_t* screen, const uint16_t* frame);
