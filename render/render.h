// The renderer: blend tables, the sprite blitter with its view transform, and the three
// whole-frame passes (displacement, bump lighting, radial blur).
//
// The lookup tables that depend on their formulas alone are process-wide constants, filled once
// by BuildRenderTables. Everything else one engine's renderer keeps (work frames, view,
// displacement map and tables, effect strengths, scratch, the kernel table) lives in a Renderer
// that its owner creates and hands to the passes, so any number of them can run side by side.
#pragma once
#include <cstddef>
#include <cstdint>

#include "assets/pcx.h"
#include "base/frame_size.h"
#include "render/kernels.h"

// Builds every process-wide table: the radial tables, the light map, the gray table and the
// blend tables, in that order. A second call does nothing.
void BuildRenderTables();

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

// ---- The renderer's state -----------------------------------------------------------------
inline constexpr int32_t ViewUnit = 2048;  // the fixed-point unit of the view transform
constexpr int32_t VIEW_DIVISOR_DEFAULT = ViewUnit * 128;

// The pan-and-zoom view that DrawImage applies to every rectangle.
struct ViewTransform {
    int32_t panX = 0;  // view offset in 1/2048 pixel
    int32_t panY = 0;
    int32_t divisor = VIEW_DIVISOR_DEFAULT;  // 262144 draws 1:1; 0 draws as 1
};

constexpr int32_t DISPLACEMENT_MAP_WIDTH = 2 * FRAME_WIDTH;
constexpr int32_t DISPLACEMENT_MAP_HEIGHT = 2 * FRAME_HEIGHT;
constexpr int32_t DISPLACEMENT_TABLE_SIZE = 2048;

// The displacement map and the two tables that turn its heights into pixel offsets. On a page
// of its own: the pass reads the tables while it writes a frame, and tables that shared the
// low address bits of the frame's rows would slow every read (about 2% of the heavy frame).
struct alignas(4096) DisplacementState {
    uint16_t* map = nullptr;  // DISPLACEMENT_MAP_WIDTH x DISPLACEMENT_MAP_HEIGHT heights
    // The lowest and highest height BuildDisplacementMap stored: the only table entries a pass
    // over that map reads. The whole table until the map is built.
    int32_t lowestHeight = 0;
    int32_t highestHeight = DISPLACEMENT_TABLE_SIZE - 1;
    // On whole cache lines: the passes read them eight entries at a time.
    alignas(64) int32_t displaceX[DISPLACEMENT_TABLE_SIZE] = {};  // columns
    alignas(64) int32_t displaceY[DISPLACEMENT_TABLE_SIZE] = {};  // whole rows, in pixels
};

// The widest span of picture columns whose footprints the reduce method sums at once: the widest
// picture the loader accepts. Wider spans (pictures made otherwise) are drawn in parts.
constexpr int32_t REDUCE_MAX_PACKED_COLUMNS = PCX_MAX_SIDE;

// Everything one engine's renderer keeps between and within frames. Large and page-aligned: allocate it with new.
struct Renderer {
    RenderKernels kernels = {};
    ViewTransform view;
    // The whole-frame effects' strengths, from scene object 6 each frame; 0 when off.
    int32_t radialBlurStrength = 0;
    int32_t bumpLightStrength = 0;
    int32_t effectPhase = 0;  // phase of the animated frame effects; 0 for the whole run
    // The three FRAME_PIXELS work frames, swapped as the passes go.
    uint16_t* currentFrame = nullptr;
    uint16_t* backFrame = nullptr;
    uint16_t* spareFrame = nullptr;
    DisplacementState displacement;
    // The reduce method's running totals of one destination row's packed columns.
    uint64_t columnTotals[REDUCE_MAX_PACKED_COLUMNS + 1] = {};
    // Its running totals for footprints above 1040 pixels: blue and green, then red and the count.
    uint64_t wideColumnTotals[2 * (REDUCE_MAX_PACKED_COLUMNS + 1)] = {};
};

// Allocates the three frames and the displacement map, zeroed, fills the kernel table for
// `cpuFlags` and the displacement tables for (10, 10), and sets the view, strengths and phase
// to their defaults. `renderer` must hold no buffers. When an allocation fails, frees what it
// allocated, leaves every buffer null and returns false with the buffer's name ("current frame
// buffer", "back frame buffer", "spare frame buffer" or "displacement map") in *what and its
// size in *bytes (either may be null).
bool rendererCreate(Renderer* renderer, uint32_t cpuFlags, const char** what, size_t* bytes);
// Frees what rendererCreate allocated; safe on a zeroed or destroyed renderer.
void rendererDestroy(Renderer* renderer);

// ---- Sprite blitter --------------------------------------------------------------------
// Draws `picture` stretched to the inclusive rectangle (x0, y0)-(x1, y1), given before the
// renderer's view transform, into the frame at `opacity` (0 nothing, 1-62 mixed, 63 copied;
// values outside 0-63 are clamped). Black (0x0000) picture pixels are transparent. An empty
// picture draws nothing. Uses the renderer's view, kernels and scratch; changes no other state.
void DrawImage(Renderer& renderer, uint16_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const Picture& picture, int32_t opacity);

// Copies `rows` rows of `width` pixels, last row first, skipping source pixels of value 0.
// Destination rows are FRAME_WIDTH apart, source rows `sourceStride` apart.
void CopyKeyedRect(const RenderKernels& kernels, uint16_t* destination, const uint16_t* source, int32_t width,
                   int32_t rows, int32_t sourceStride);

// ---- Displacement distortion -----------------------------------------------------------
// Fills the map and records its lowest and highest height.
void BuildDisplacementMap(DisplacementState& displacement);
void BuildDisplacementTables(DisplacementState& displacement, float amplitude, float period);
// BuildDisplacementTables for the heights of the map as BuildDisplacementMap last filled it
// (38-217), the only entries a pass over that map reads; the other entries keep their values.
// The frame loop's rebuild before every pass.
void BuildDisplacementTablesForMap(DisplacementState& displacement, float amplitude, float period);
// Where the frame's top-left pixel sits in the displacement map for a pass: a point on a small
// ellipse around the frame's centre chosen by the effect phase ((160, 144) at phase 0).
void DisplacementOffsets(int32_t effectPhase, int32_t* mapOffsetX, int32_t* mapOffsetY);
// source and destination must be different buffers.
void ApplyDisplacement(const RenderKernels& kernels, const DisplacementState& displacement, const uint16_t* source,
                       uint16_t* destination, int32_t mapOffsetX, int32_t mapOffsetY);

// ---- Bump lighting ---------------------------------------------------------------------
extern int8_t GrayTable[65536];
extern uint8_t LightMap[256 * 256];

void BuildGrayTable();
void BuildLightMap();
// source and destination must be different buffers; strength acts as |strength| limited to 63.
void ApplyBumpLight(const RenderKernels& kernels, const uint16_t* source, uint16_t* destination, int32_t strength,
                    int32_t effectPhase);

// ---- Radial blur -----------------------------------------------------------------------
constexpr int32_t RADIAL_POSITIONS = FRAME_PIXELS + 1;
extern int32_t RadialSelf[RADIAL_POSITIONS];
extern int32_t RadialInner1[RADIAL_POSITIONS];
extern int32_t RadialInner2[RADIAL_POSITIONS];

void BuildRadialTables();
// The mix strength k (0-63) for a radial blur amount.
int32_t RadialStrength(int32_t amount);
// In place, with the result of the visiting order.
void ApplyRadialBlur(const RenderKernels& kernels, uint16_t* frame, int32_t amount);
// True when BuildRadialTables proved that the AVX2 kernel may run the frame row by row around
// a band of dependency levels. Otherwise it keeps the plain visiting order: the same result,
// only slower.
bool RadialBlurRunsByRows();

// ---- The screen image ------------------------------------------------------------------
// Doubles a 320x240 RGB565 frame into the 640x480 0x00RRGGBB screen image (each channel
// shifted to the top of its byte, without bit replication).
void scaleToScreen(uint32_t* screen, const uint16_t* frame);
