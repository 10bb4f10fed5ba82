// Displacement distortion: every frame pixel is fetched from a position moved by a height value
// of a fixed 640x480 map, through two tables rebuilt from the object's displacement.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "render/render.h"

uint16_t* DisplacementMap = nullptr;
int32_t DisplaceX[DISPLACEMENT_TABLE_SIZE];
int32_t DisplaceY[DISPLACEMENT_TABLE_SIZE];

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;

// Truncation towards zero for values that come from the float arguments: for every amplitude
// that a 32-bit displacement gives, the value is in range and this is plain truncation; a
// non-finite or absurd argument saturates instead of overflowing the conversion.
int32_t truncSaturated(double value, int32_t limit) {
    if (std::isnan(value)) return 0;
    if (value >= double(limit)) return limit;
    if (value <= -double(limit)) return -limit;
    return int32_t(value);
}

}  // namespace

void BuildDisplacementMap() {
    // The height is cos(row angle) x sin(column angle); each factor is computed once.
    double columnSine[DISPLACEMENT_MAP_WIDTH];
    for (int32_t x = 0; x < DISPLACEMENT_MAP_WIDTH; ++x) columnSine[x] = std::sin(2 * x * RADIANS_PER_DEGREE);
    for (int32_t y = 0; y < DISPLACEMENT_MAP_HEIGHT; ++y) {
        const double rowCosine = std::cos(2 * y * RADIANS_PER_DEGREE);
        for (int32_t x = 0; x < DISPLACEMENT_MAP_WIDTH; ++x)
            DisplacementMap[y * DISPLACEMENT_MAP_WIDTH + x] = uint16_t(rowCosine * columnSine[x] * 90 + 128);
    }
}

void BuildDisplacementTables(float amplitude, float period) {
    // Each formed in double precision and rounded to float once, at the end.
    const float a = float(double(amplitude) / 1000);
    const float b = float(double(period) / 1000 + 10.0);
    // Whole rows, limited so that rows x FRAME_WIDTH stays a 32-bit value.
    constexpr int32_t rowLimit = std::numeric_limits<int32_t>::max() / FRAME_WIDTH;
    for (int32_t i = 0; i < DISPLACEMENT_TABLE_SIZE; ++i) {
        const double angle = i / double(b);
        DisplaceX[i] = truncSaturated(double(a) * std::sin(angle), std::numeric_limits<int32_t>::max());
        // Truncated to whole rows before the multiplication by the frame width.
        DisplaceY[i] = truncSaturated(double(a) * std::cos(angle) - double(a), rowLimit) * FRAME_WIDTH;
    }
}

void ApplyDisplacement(const uint16_t* source, uint16_t* destination, int32_t mapOffsetX, int32_t mapOffsetY) {
    const int32_t W = FRAME_WIDTH;
    const int64_t lastRowStart = int64_t(FRAME_PIXELS) - W;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        const int64_t mapY = int64_t(y) + mapOffsetY;
        if (mapY < 0 || mapY >= DISPLACEMENT_MAP_HEIGHT) {
            std::copy(source + y * W, source + (y + 1) * W, destination + y * W);
            continue;
        }
        const uint16_t* mapRow = DisplacementMap + mapY * DISPLACEMENT_MAP_WIDTH;
        for (int32_t x = 0; x < W; ++x) {
            const int64_t mapX = int64_t(x) + mapOffsetX;
            if (mapX < 0 || mapX >= DISPLACEMENT_MAP_WIDTH) {
                destination[y * W + x] = source[y * W + x];
                continue;
            }
            const uint16_t height = mapRow[mapX];
            int64_t column = int64_t(x) + DisplaceX[height];
            if (column < 0) column = 0;
            if (column > W - 1) column = W - 1;
            // The row start is clamped as an index: below 0 reads row 0, past the frame the last row.
            int64_t rowStart = int64_t(y) * W + DisplaceY[height];
            if (rowStart < 0) rowStart = 0;
            if (rowStart >= FRAME_PIXELS) rowStart = lastRowStart;
            destination[y * W + x] = source[rowStart + column];
        }
    }
}
