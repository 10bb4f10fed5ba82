// A small demo directory whose frames are known, for the programs' end-to-end tests: a blue
// background filling the frame; a red 8x8 square at y 100 that moves one pixel right per tick
// from x 0 at tick 1000 (or stays at x 0 when `moving` is false); a 4x4 square at (300, 10),
// green until tick 1050 and yellow from then on; and `seconds` of silence as the soundtrack,
// encoded by lame.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

// Colours as the screen shows the RGB565 pixels (no bit replication).
constexpr uint32_t FIXTURE_BLUE = 0x0000F8;
constexpr uint32_t FIXTURE_RED = 0xF80000;
constexpr uint32_t FIXTURE_GREEN = 0x00FC00;
constexpr uint32_t FIXTURE_YELLOW = 0xF8FC00;

struct DemoFixture {
    // `lame` is the path of the lame program; an empty path leaves the soundtrack out.
    DemoFixture(const std::string& lame, int seconds = 4, bool moving = true);
    TempDir dir;
    bool ready = false;  // every file was written
};
