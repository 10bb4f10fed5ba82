// Bump lighting: the frame's gray levels are treated as a relief, lit by one circular light spot
// per colour channel, and the light is mixed over the frame at the given strength.
#include <algorithm>
#include <cmath>

#include "render/render.h"

int32_t effectPhase = 0;
int8_t GrayTable[65536];
uint8_t LightMap[256 * 256];

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;
constexpr int32_t LIGHT_MAP_SIDE = 256;
constexpr int32_t SPOT_CENTRE = 127;

struct LightPosition {
    int32_t x;
    int32_t y;
};

// Each light circles at its own speeds; the multiple of the phase is formed before the angle.
LightPosition lightAt(int32_t xSpeed, int32_t ySpeed) {
    const double cx = FRAME_WIDTH / 2;
    const double cy = FRAME_HEIGHT / 2;
    const double phase = double(effectPhase);
    return {int32_t(cx + cx * std::sin(xSpeed * phase * RADIANS_PER_DEGREE)),
            int32_t(cy + cy * std::cos(ySpeed * phase * RADIANS_PER_DEGREE))};
}

// The spot intensity at (u, v) relative to a light; outside the map there is no light.
int32_t lightIntensity(int32_t u, int32_t v) {
    if (uint32_t(u) >= uint32_t(LIGHT_MAP_SIDE) || uint32_t(v) >= uint32_t(LIGHT_MAP_SIDE)) return 0;  // negatives too
    return LightMap[u * LIGHT_MAP_SIDE + v];
}

}  // namespace

void BuildGrayTable() {
    for (int32_t p = 0; p < 65536; ++p) {
        const int32_t blue = p & 0x1F;
        const int32_t green = (p >> 5) & 0x3F;
        const int32_t red = (p >> 11) & 0x1F;
        GrayTable[p] = int8_t((8 * blue + 4 * green + 8 * red) / 6);
    }
}

void BuildLightMap() {
    for (int32_t i = 0; i < LIGHT_MAP_SIDE; ++i) {
        for (int32_t j = 0; j < LIGHT_MAP_SIDE; ++j) {
            const double distance = std::sqrt(double((j - SPOT_CENTRE) * (j - SPOT_CENTRE) +
                                                      (i - SPOT_CENTRE) * (i - SPOT_CENTRE)));
            // A quarter sine wave from the centre (90 degrees) to distance 127.5 (0 degrees).
            const double degrees = (255 - 2 * distance) * 90 / 255;
            const int32_t intensity = int32_t(std::sin(degrees * RADIANS_PER_DEGREE) * 255);
            LightMap[i * LIGHT_MAP_SIDE + j] = uint8_t(std::clamp(intensity, 0, 255));
        }
    }
}

void ApplyBumpLight(const uint16_t* source, uint16_t* destination, int32_t strength) {
    // 64-bit so that the magnitude of the most negative strength is exact.
    const int32_t s = int32_t(std::min<int64_t>(strength < 0 ? -int64_t(strength) : int64_t(strength), 63));
    const LightPosition blueLight = lightAt(7, 7);
    const LightPosition greenLight = lightAt(9, 4);
    const LightPosition redLight = lightAt(11, 2);
    const int32_t W = FRAME_WIDTH;

    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y) {
        for (int32_t x = 1; x < W - 1; ++x) {
            const int32_t here = y * W + x;
            const int32_t gx = GrayTable[source[here - 1]] - GrayTable[source[here + 1]] + 127;
            const int32_t gy = GrayTable[source[here - W]] - GrayTable[source[here + W]] + 127;
            // The row term is y - 1: the spot sits one row lower than the light position.
            const int32_t blue = lightIntensity(gx + x - blueLight.x, gy + (y - 1) - blueLight.y) >> 3;
            const int32_t green = lightIntensity(gx + x - greenLight.x, gy + (y - 1) - greenLight.y) >> 2;
            const int32_t red = lightIntensity(gx + x - redLight.x, gy + (y - 1) - redLight.y) >> 3;
            const uint16_t light = uint16_t(blue | (green << 5) | (red << 11));
            destination[here] = MixPixel(light, source[here], s);
        }
    }

    // Border: the outer columns first, then the outer rows, all read from the destination, so
    // the corners take the values of the nearest computed pixels.
    for (int32_t r = 0; r < FRAME_HEIGHT; ++r) {
        destination[r * W] = destination[r * W + 1];
        destination[r * W + W - 1] = destination[r * W + W - 2];
    }
    std::copy(destination + W, destination + 2 * W, destination);
    std::copy(destination + (FRAME_HEIGHT - 2) * W, destination + (FRAME_HEIGHT - 1) * W,
              destination + (FRAME_HEIGHT - 1) * W);
}
