// The plain passes: see reference_passes.h.
#include "tests/render/reference_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace reference {

// ---- Radial blur -------------------------------------------------------------------------

void ApplyRadialBlur(uint16_t* frame, int32_t amount) {
    const int32_t k = RadialStrength(amount);
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) {
        const uint16_t a = frame[RadialSelf[i]];
        const uint16_t b1 = frame[RadialInner1[i]];
        const uint16_t b2 = frame[RadialInner2[i]];
        frame[RadialSelf[i]] = uint16_t(TriMixBlue[k][a & 0x1F][(b1 & 0x1F) + (b2 & 0x1F)] +
                                        TriMixGreen[k][(a & 0x07E0) >> 5][((b1 & 0x07E0) + (b2 & 0x07E0)) >> 5] +
                                        TriMixRed[k][a >> 11][(b1 >> 11) + (b2 >> 11)]);
    }
}

// ---- Bump lighting -------------------------------------------------------------------------

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;
constexpr int32_t LIGHT_MAP_SIDE = 256;

struct LightPosition {
    int32_t x;
    int32_t y;
};

// Each light circles at its own speeds; the multiple of the phase is formed before the angle.
LightPosition lightAt(int32_t effectPhase, int32_t xSpeed, int32_t ySpeed) {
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

void ApplyBumpLight(const uint16_t* source, uint16_t* destination, int32_t strength, int32_t effectPhase) {
    // 64-bit so that the magnitude of the most negative strength is exact.
    const int32_t s = int32_t(std::min<int64_t>(strength < 0 ? -int64_t(strength) : int64_t(strength), 63));
    const LightPosition blueLight = lightAt(effectPhase, 7, 7);
    const LightPosition greenLight = lightAt(effectPhase, 9, 4);
    const LightPosition redLight = lightAt(effectPhase, 11, 2);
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

// ---- Displacement ---------------------------------------------------------------------------

void ApplyDisplacement(const DisplacementState& displacement, const uint16_t* source, uint16_t* destination,
                       int32_t mapOffsetX, int32_t mapOffsetY) {
    const int32_t W = FRAME_WIDTH;
    const int64_t lastRowStart = int64_t(FRAME_PIXELS) - W;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        const int64_t mapY = int64_t(y) + mapOffsetY;
        if (mapY < 0 || mapY >= DISPLACEMENT_MAP_HEIGHT) {
            std::copy(source + y * W, source + (y + 1) * W, destination + y * W);
            continue;
        }
        const uint16_t* mapRow = displacement.map + mapY * DISPLACEMENT_MAP_WIDTH;
        for (int32_t x = 0; x < W; ++x) {
            const int64_t mapX = int64_t(x) + mapOffsetX;
            if (mapX < 0 || mapX >= DISPLACEMENT_MAP_WIDTH) {
                destination[y * W + x] = source[y * W + x];
                continue;
            }
            const uint16_t height = mapRow[mapX];
            int64_t column = int64_t(x) + displacement.displaceX[height];
            if (column < 0) column = 0;
            if (column > W - 1) column = W - 1;
            // The row start is clamped as an index: below 0 reads row 0, past the frame the last row.
            int64_t rowStart = int64_t(y) * W + displacement.displaceY[height];
            if (rowStart < 0) rowStart = 0;
            if (rowStart >= FRAME_PIXELS) rowStart = lastRowStart;
            destination[y * W + x] = source[rowStart + column];
        }
    }
}

// ---- Sprite blitter -------------------------------------------------------------------------

namespace {

constexpr int32_t W = FRAME_WIDTH;
constexpr int32_t H = FRAME_HEIGHT;
constexpr int32_t OPAQUE = 63;

int32_t wrap32(int64_t value) {
    return int32_t(uint32_t(uint64_t(value)));
}

// ((v - centre) x ViewUnit - pan) x 128 / divisor + centre, with the 32-bit wrap-around of
// signed arithmetic, computed in unsigned arithmetic. The quotient is formed in 64 bits so that
// the one overflowing division, -2^31 / -1, wraps instead of trapping.
int32_t viewTransform(int32_t v, int32_t centre, int32_t pan, int32_t divisor) {
    const uint32_t scaled = ((uint32_t(v) - uint32_t(centre)) * uint32_t(ViewUnit) - uint32_t(pan)) * 128u;
    return wrap32(int64_t(int32_t(scaled)) / divisor + centre);
}

// (size - 1) / extent as a float. A zero extent (one destination pixel) gives infinity, or
// not-a-number for a one-pixel picture; neither is ever converted to an integer.
float stepFor(int32_t size, int32_t extent) {
    if (extent == 0)
        return size - 1 != 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    return float(double(size - 1) / double(extent));
}

// trunc(position) as a picture index. Float sums drift over long runs of small steps; the
// limit keeps every read inside the picture. A not-a-number position belongs to an axis with a
// single destination position, which samples index 0.
int32_t sampleIndex(float position, int32_t size) {
    if (!(position >= 1.0f)) return 0;
    if (double(position) >= double(size - 1)) return size - 1;
    return int32_t(position);
}

// The last index of a box-average footprint that starts at `first`: trunc(position + step - 1),
// or `first` alone when that is below it, not below `size`, or the step is not finite.
int32_t footprintEnd(float position, float step, int32_t first, int32_t size) {
    if (!std::isfinite(step)) return first;
    const double end = double(position) + double(step) - 1.0;
    if (!(end < double(size))) return first;
    const int64_t last = int64_t(end);
    return last < first ? first : int32_t(last);
}

// trunc(4096 x value): a 12-bit fixed-point position or step.
int64_t toFixed12(float value) {
    return std::isfinite(value) ? int64_t(4096.0f * value) : 0;
}

inline void plot(uint16_t* frame, int64_t x, int64_t y, uint16_t colour, int32_t opacity) {
    uint16_t& pixel = frame[y * W + x];
    pixel = opacity == OPAQUE ? colour : MixPixel(colour, pixel, opacity);
}

// The rectangle after the view transform with its sampling steps.
struct Placement {
    int64_t x0, y0, x1, y1;
    float xstep, ystep;
    float startU, startV;  // sample position of frame column / row 0 when the rectangle starts off-screen
};

void copyKeyedRect(uint16_t* destination, const uint16_t* source, int32_t width, int32_t rows,
                   int32_t sourceStride) {
    for (int32_t row = rows - 1; row >= 0; --row) {
        uint16_t* to = destination + int64_t(row) * FRAME_WIDTH;
        const uint16_t* from = source + int64_t(row) * sourceStride;
        for (int32_t x = 0; x < width; ++x)
            if (from[x] != 0) to[x] = from[x];
    }
}

void drawUnscaled(uint16_t* frame, const Placement& at, const Picture& picture, int32_t opacity) {
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    // A step of exactly 1.0 means x1' - x0' = w - 1 for any picture narrower than 2^24 pixels;
    // taking the extent from the picture keeps a wider one from reading past its rows.
    const int64_t x1 = at.x0 + w - 1;
    const int64_t y1 = at.y0 + h - 1;
    if (opacity == OPAQUE) {
        int64_t x0 = at.x0, y0 = at.y0;
        int64_t sourceOffset = 0, run = w, rows = h;
        if (x0 < 0) {
            sourceOffset += -x0;
            run -= -x0;
            x0 = 0;
        }
        if (y0 < 0) {
            sourceOffset += -y0 * w;
            rows -= -y0;
            y0 = 0;
        }
        if (x1 >= W) run -= x1 - W + 1;
        if (y1 >= H) rows -= y1 - H + 1;
        if (run < 1 || rows < 1) return;
        copyKeyedRect(frame + y0 * W + x0, picture.pixels + sourceOffset, int32_t(run), int32_t(rows), w);
        return;
    }
    for (int64_t y = std::max<int64_t>(at.y0, 0); y <= std::min<int64_t>(y1, H - 1); ++y) {
        for (int64_t x = std::max<int64_t>(at.x0, 0); x <= std::min<int64_t>(x1, W - 1); ++x) {
            const uint16_t source = picture.pixels[(y - at.y0) * w + (x - at.x0)];
            if (source != 0) plot(frame, x, y, source, opacity);
        }
    }
}

void drawEnlarged(uint16_t* frame, const Placement& at, const Picture& picture, int32_t opacity) {
    const int64_t x0 = std::max<int64_t>(at.x0, 0);
    const int64_t x1 = std::min<int64_t>(at.x1, W - 1);
    const int64_t y0 = std::max<int64_t>(at.y0, 0);
    const int64_t y1 = std::min<int64_t>(at.y1, H - 1);
    if (x0 > x1 || y0 > y1) return;
    const int32_t w = picture.width;
    const int32_t h = picture.height;

    if (opacity == OPAQUE) {
        // Steps truncated to 1/4096 once, then integer additions.
        const int64_t du = toFixed12(at.xstep);
        const int64_t dv = toFixed12(at.ystep);
        const int64_t uStart = toFixed12(at.startU);
        int64_t v = toFixed12(at.startV);
        for (int64_t y = y0; y <= y1; ++y, v += dv) {
            const uint16_t* sourceRow = picture.pixels + int64_t(std::min<int64_t>(v >> 12, h - 1)) * w;
            int64_t u = uStart;
            for (int64_t x = x0; x <= x1; ++x, u += du) {
                const uint16_t source = sourceRow[std::min<int64_t>(u >> 12, w - 1)];
                if (source != 0) frame[y * W + x] = source;
            }
        }
        return;
    }
    // Float positions, each sum rounded to float.
    float vf = at.startV;
    for (int64_t y = y0; y <= y1; ++y, vf = vf + at.ystep) {
        const uint16_t* sourceRow = picture.pixels + int64_t(sampleIndex(vf, h)) * w;
        float uf = at.startU;
        for (int64_t x = x0; x <= x1; ++x, uf = uf + at.xstep) {
            const uint16_t source = sourceRow[sampleIndex(uf, w)];
            if (source != 0) plot(frame, x, y, source, opacity);
        }
    }
}

// The average of the non-black pixels of a footprint; false when all of them are black. The
// average itself may come out as 0x0000 and is drawn all the same.
bool footprintAverage(const Picture& picture, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                      int32_t lastRow, uint16_t* average) {
    // 64-bit sums: a large footprint of red-heavy pixels would wrap a 32-bit sum.
    int64_t count = 0, blue = 0, green = 0, red = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        const uint16_t* line = picture.pixels + int64_t(row) * picture.width;
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            // A black pixel adds nothing to the sums; it only must not be counted.
            const uint16_t p = line[column];
            count += p != 0;
            blue += p & 0x001F;
            green += p & 0x07E0;
            red += p & 0xF800;
        }
    }
    if (count == 0) return false;
    if (count <= int64_t(UINT32_MAX / 0xF800)) {
        // Every sum fits 32 bits here, and 32-bit divisions cost far less than 64-bit ones.
        const uint32_t n = uint32_t(count);
        *average = uint16_t(((uint32_t(blue) / n) & 0x001F) + ((uint32_t(green) / n) & 0x07E0) +
                            ((uint32_t(red) / n) & 0xF800));
    } else {
        *average = uint16_t(((blue / count) & 0x001F) + ((green / count) & 0x07E0) + ((red / count) & 0xF800));
    }
    return true;
}

// Visits every position of the rectangle, on-screen or not, so the running sample positions
// always start at the picture's top-left corner.
void drawReduced(uint16_t* frame, const Placement& at, const Picture& picture, int32_t opacity) {
    float vf = 0.0f;
    for (int64_t y = at.y0; y <= at.y1 && y < H; ++y, vf = vf + at.ystep) {
        if (y < 0) continue;
        const int32_t firstRow = sampleIndex(vf, picture.height);
        const int32_t lastRow = footprintEnd(vf, at.ystep, firstRow, picture.height);
        float uf = 0.0f;
        for (int64_t x = at.x0; x <= at.x1 && x < W; ++x, uf = uf + at.xstep) {
            if (x < 0) continue;
            const int32_t firstColumn = sampleIndex(uf, picture.width);
            const int32_t lastColumn = footprintEnd(uf, at.xstep, firstColumn, picture.width);
            uint16_t average = 0;
            if (footprintAverage(picture, firstColumn, lastColumn, firstRow, lastRow, &average))
                plot(frame, x, y, average, opacity);
        }
    }
}

}  // namespace

void DrawImage(ViewTransform view, uint16_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const Picture& picture, int32_t opacity) {
    opacity = std::clamp(opacity, 0, OPAQUE);
    // Visibility is decided on the rectangle as given, before the view transform.
    if (opacity == 0 || x0 >= W || x1 < 0 || y0 >= H || y1 < 0) return;
    if (view.divisor == 0) view.divisor = 1;
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels == nullptr) return;

    Placement at{};
    const int32_t tx0 = viewTransform(x0, 160, view.panX, view.divisor);
    const int32_t tx1 = viewTransform(x1, 160, view.panX, view.divisor);
    const int32_t ty0 = viewTransform(y0, 120, view.panY, view.divisor);
    const int32_t ty1 = viewTransform(y1, 120, view.panY, view.divisor);
    at.x0 = tx0;
    at.x1 = tx1;
    at.y0 = ty0;
    at.y1 = ty1;
    at.xstep = stepFor(picture.width, wrap32(int64_t(tx1) - tx0));
    at.ystep = stepFor(picture.height, wrap32(int64_t(ty1) - ty0));
    at.startU = tx0 < 0 ? float(-int64_t(tx0)) * at.xstep : 0.0f;
    at.startV = ty0 < 0 ? float(-int64_t(ty0)) * at.ystep : 0.0f;

    // Not-a-number fails every comparison, so `!(step > 1)` counts it as at most 1.0.
    if (at.xstep == 1.0f && at.ystep == 1.0f)
        drawUnscaled(frame, at, picture, opacity);
    else if (!(at.xstep > 1.0f) && !(at.ystep > 1.0f))
        drawEnlarged(frame, at, picture, opacity);
    else
        drawReduced(frame, at, picture, opacity);
}

}  // namespace reference
