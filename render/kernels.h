// The renderer's inner loops as a table of function pointers, filled once from the processor's
// features. Every entry has a plain C++ version, which defines its result; a faster version for
// an instruction set must give bit-identical output for every input the plain one accepts. The
// passes call the entries and never test the instruction set themselves.
#pragma once
#include <cstdint>

// ---- Processor features ------------------------------------------------------------------
// Bits of the feature word; each selects one set of kernels. Further bits join here with their
// kernels.
constexpr uint32_t RENDER_CPU_AVX2 = 1u << 0;
// WebAssembly's 128-bit SIMD: present whenever the module was compiled for it (-msimd128), as a
// runtime without it refuses to load such a module at all.
constexpr uint32_t RENDER_CPU_WASM_SIMD128 = 1u << 1;

// The features of this processor (and operating system) that the renderer has kernels for.
uint32_t renderCpuFlags();

// ---- Kernel arguments ----------------------------------------------------------------------
// A light spot's position in frame coordinates.
struct LightPosition {
    int32_t x;
    int32_t y;
};

// The least and greatest entry of each displacement table.
struct TableRange {
    int32_t leftmost, rightmost, highest, lowest;
};

// How a footprint's packed sum of the reduce method comes out of the column totals.
enum FootprintSums {
    FOOTPRINT_NARROW,     // column sums: the entries at ends[i] and starts[i] added
    FOOTPRINT_ADJOINING,  // running totals, each footprint starting where the one before it ends
    FOOTPRINT_GENERAL,    // running totals: the entry at ends[i] less the one at starts[i]
    FOOTPRINT_SUM_MODES
};

// ---- The table -----------------------------------------------------------------------------
struct RenderKernels {
    // Draws `count` pixels of `from` over `to` at `opacity` (1-63; 63 copies), skipping black
    // source pixels.
    void (*keyedRow)(uint16_t* to, const uint16_t* from, int32_t count, int32_t opacity);

    // samples[i] = line[sourceColumn[i]] for `count` columns. When `pixelBeforeReadable` is set
    // line[-1] may be read too (the line is not a picture's first); the AVX2 version uses that to
    // read every pixel as the upper half of a 4-byte word, and otherwise runs the plain loop.
    void (*gatherSamples)(const uint16_t* line, const int32_t* sourceColumn, int32_t count, uint16_t* samples,
                          bool pixelBeforeReadable);

    // Packed sums (see blit.cpp) of `count` columns over `rows` rows (at least 1) of `stride`
    // pixels, into sums[0..count-1]; every footprint sum must stay below 2^16 per field.
    void (*sumColumns)(const uint16_t* line, int32_t stride, int32_t rows, int32_t count, uint64_t* sums);

    // Draws the footprint averages of `count` (at least 1) columns of one row at `opacity`
    // (1-63): the sum of footprint i comes from totals[ends[i]] and totals[starts[i]] as the
    // mode says; an all-black footprint leaves its pixel. reciprocals[n] = 2^32 / n + 1 for
    // every pixel count n up to the largest footprint's.
    void (*footprintAverages[FOOTPRINT_SUM_MODES])(uint16_t* to, const uint64_t* totals, const int32_t* ends,
                                                   const int32_t* starts, int32_t count, int32_t opacity,
                                                   const uint64_t* reciprocals);

    // The least and greatest entries of two tables of DISPLACEMENT_TABLE_SIZE entries.
    TableRange (*displacementTableRange)(const int32_t* displaceX, const int32_t* displaceY);

    // Displaces pixels x0..x1 of row y (none when x1 < x0) of a frame where no clamp can act:
    // destination[i] = source[i + offset[height]], with heights[] the map values of columns
    // x0..x1. Every index must lie in the frame.
    void (*displaceInteriorSpan)(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                                 const int32_t* offset, int32_t y, int32_t x0, int32_t x1);

    // Displaces pixels x0..x1 of row y by the tables, the column clamped to the row and the row
    // start to the frame.
    void (*displaceClampedSpan)(const uint16_t* source, uint16_t* destination, const uint16_t* heights,
                                const int32_t* displaceX, const int32_t* displaceY, int32_t y, int32_t x0,
                                int32_t x1);

    // Bump lighting of the frame's interior (all but the outer rows and columns) at strength s
    // (0-63) with one light per channel. The AVX2 version handles all three lights at one point
    // (as at effect phase 0) and runs the plain one otherwise.
    void (*bumpLightInterior)(const uint16_t* source, uint16_t* destination, int32_t s, LightPosition blueLight,
                              LightPosition greenLight, LightPosition redLight);

    // The radial blur at mix strength k (0-63), in place. The AVX2 version runs by rows when
    // BuildRadialTables proved that order (RadialBlurRunsByRows) and the plain visiting order
    // otherwise.
    void (*radialBlur)(uint16_t* frame, int32_t k);
};

// Fills every entry for the features in `cpuFlags`; features this processor lacks are ignored,
// so any flags are safe to ask for. 0 gives the plain kernels.
void renderKernelsInit(RenderKernels* kernels, uint32_t cpuFlags);
