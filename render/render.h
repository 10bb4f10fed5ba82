// The renderer: blend tables, the sprite blitter with its view transform, and the three
// whole-frame passes (displacement, bump lighting, radial blur). Every table is filled by its
// Build function from its formula at start-up; the passes only look values up.
#pragma once
#include <cstdint>
#include "assets/pcx.h"
#include "base/frame_size.h"

// ---- Blend tables ----------------------------------------------------------------------
// [s][q][r]: s opacity/strength 0-63, q first input, r second input. Entries already sit in
// their bit position of an RGB565 pixel.
extern uint16_t MixBlue[64][64][64];
extern uint16_t MixGreen[64][64][64];
extern uint16_t MixRed[64][64][64];
extern uint16_t TriMixBlue[64][64][128];
extern uint16_t TriMixGreen[64][64][128];
extern uint16_t TriMixRed[64][64][128];

void BuildBlendTables();

// (src * s + dst * (63 - s)) / 63 per channel, truncated; s must be 0..63.
inline uint16_t MixPixel(uint16_t src, uint16_t dst, int32_t s) {
    return uint16_t(MixBlue[s][src & 0x1F][dst & 0x1F] + MixGreen[s][(src & 0x07E0) >> 5][(dst & 0x07E0) >> 5] +
                    MixRed[s][src >> 11][dst >> 11]);
}

// ---- Sprite blitter --------------------------------------------------------------------
extern const int32_t ViewUnit;  // 2048, the fixed-point unit of the view transform
extern int32_t ViewPanX;        // view offset in 1/2048 pixel
extern int32_t ViewPanY;
extern int32_t ViewDivisor;     // 262144 draws 1:1
constexpr int32_t VIEW_DIVISOR_DEFAULT = 2048 * 128;

// Draws `picture` stretched to the inclusive rectangle (x0, y0)-(x1, y1), given before the view
// transform, into the 320x240 frame at `opacity` (0 nothing, 1-62 mixed, 63 copied; values
// outside 0-63 are clamped). Black (0x0000) picture pixels are transparent. An empty picture
// draws nothing.
void DrawImage(uint16_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Picture& picture,
               int32_t opacity);

// Copies `rows` rows of `width` pixels, last row first, skipping source pixels of value 0.
// Destination rows are FRAME_WIDTH apart, source rows `sourceStride` apart.
void CopyKeyedRect(uint16_t* destination, const uint16_t* source, int32_t width, int32_t rows,
                   int32_t sourceStride);

// ---- Displacement distortion -----------------------------------------------------------
constexpr int32_t DISPLACEMENT_MAP_WIDTH = 2 * FRAME_WIDTH;
constexpr int32_t DISPLACEMENT_MAP_HEIGHT = 2 * FRAME_HEIGHT;
constexpr int32_t DISPLACEMENT_TABLE_SIZE = 2048;

extern uint16_t* DisplacementMap;  // 640x480 height values, allocated by engine start-up
extern int32_t DisplaceX[DISPLACEMENT_TABLE_SIZE];
extern int32_t DisplaceY[DISPLACEMENT_TABLE_SIZE];

void BuildDisplacementMap();
void BuildDisplacementTables(float amplitude, float period);
// BuildDisplacementTables for the heights of the map as BuildDisplacementMap last filled it
// (38-217), the only entries a pass over that map reads; the other entries keep their values.
// The frame loop's rebuild before every pass.
void BuildDisplacementTablesForMap(float amplitude, float period);
// source and destination must be different buffers.
void ApplyDisplacement(const uint16_t* source, uint16_t* destination, int32_t mapOffsetX, int32_t mapOffsetY);

// ---- Bump lighting ---------------------------------------------------------------------
// Phase of the animated frame effects; 0 for the whole run.
extern int32_t effectPhase;
extern int8_t GrayTable[65536];
extern uint8_t LightMap[256 * 256];

void BuildGrayTable();
void BuildLightMap();
// source and destination must be different buffers; strength acts as |strength| limited to 63.
void ApplyBumpLight(const uint16_t* source, uint16_t* destination, int32_t strength);

// ---- Radial blur -----------------------------------------------------------------------
constexpr int32_t RADIAL_POSITIONS = FRAME_PIXELS + 1;
extern int32_t RadialSelf[RADIAL_POSITIONS];
extern int32_t RadialInner1[RADIAL_POSITIONS];
extern int32_t RadialInner2[RADIAL_POSITIONS];

void BuildRadialTables();
// The mix strength k (0-63) for a radial blur amount.
int32_t RadialStrength(int32_t amount);
// In place, in visiting order.
void ApplyRadialBlur(uint16_t* frame, int32_t amount);
// True when BuildRadialTables proved that the AVX2 pass may run the frame row by row around a
// band of dependency levels. Otherwise the pass keeps the plain visiting order: the same
// result, only slower.
bool RadialBlurRunsByRows();
