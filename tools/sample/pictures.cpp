/*
 * Draws the sample demo's pictures procedurally into RGB buffers, each picked by makeSamplePicture
 * from its SamplePictureId. Every drawing starts from canvas, which sets the name and size and a
 * black buffer, and writes pixels through put, which drops coordinates off the picture and clamps
 * channels. Most drawings pass the opaque flag, so no drawn pixel turns into the keyed-out colour;
 * pixels never drawn stay black. Phased families and countdown digits are ranges of ids mapped to
 * numbered file names, and ids past the named cases fall to the text lines.
 */
#include "tools/sample/pictures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/font.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Channels are doubles and unclamped, so mixes and supersampled sums can leave 0..255 until put
// clamps them.
struct Rgb {
    double r, g, b;
};

// t of 0 gives a and 1 gives b; values between mix linearly.
Rgb mixRgb(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// Rounds to nearest, then clamps: 255.6 gives 255 and -3 gives 0.
uint8_t channel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

SamplePicture canvas(const char* name, int32_t width, int32_t height) {
    SamplePicture p;
    p.fileName = name;
    p.width = width;
    p.height = height;
    // All zero, so untouched pixels stay black.
    p.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    return p;
}

void put(SamplePicture& p, int32_t x, int32_t y, Rgb c) {
    // Out-of-range writes are dropped, so the city's last tower may run past the right edge.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* px = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
    px[0] = channel(c.r);
    px[1] = channel(c.g);
    px[2] = channel(c.b);
}

// Pictures drawn opaque must have no pixel that the player would key out: lift such pixels to
// the darkest blue that survives the conversion to RGB565.
void put(SamplePicture& p, int32_t x, int32_t y, Rgb c, bool opaque) {
    // Only blue is raised; red and green keep their values.
    if (opaque && toRgb565(channel(c.r), channel(c.g), channel(c.b)) == 0) c.b = 8;
    put(p, x, y, c);
}

// Piecewise linear colour ramp through `stops` spread evenly over 0..1.
Rgb ramp(const Rgb* stops, size_t count, double t) {
    // Scales t to a stop index: 5 stops and t 0.6 give 2.4, so stops 2 and 3 mixed at 0.4. The min
    // keeps t 1 on the last segment with fraction 1 instead of reading past the end; count must be
    // at least 2.
    t = std::clamp(t, 0.0, 1.0) * double(count - 1);
    const size_t i = std::min(size_t(t), count - 2);
    return mixRgb(stops[i], stops[i + 1], t - double(i));
}

SamplePicture plasma(const char* name, const Rgb* palette, size_t paletteSize, double twist) {
    SamplePicture p = canvas(name, 160, 120);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            // The fourth sine term makes rings centred at (110, 40); twist shifts two of the other
            // terms.
            const double dx = x - 110.0, dy = y - 40.0;
            const double v = std::sin(x / 13.0) + std::sin(y / (9.0 + twist)) + std::sin((x + y) / 17.0 + twist) +
                             std::sin(std::sqrt(dx * dx + dy * dy) / 7.0);
            // v lies in -4..4; a full cycle through the palette and back keeps bands soft.
            const double t = 0.5 + 0.5 * std::sin(v * PI / 2.0);
            put(p, x, y, ramp(palette, paletteSize, t), true);
        }
    }
    return p;
}

// A sunset: night sky with stars above, a striped sun on the horizon, dark hills below.
SamplePicture sky() {
    // Rows below the horizon clamp the sky ramp to its last stop and are then painted over by the
    // hills.
    SamplePicture p = canvas("SKY.PCX", 160, 120);
    const Rgb stops[] = {{6, 8, 40}, {40, 20, 90}, {150, 50, 130}, {250, 130, 70}};
    const int32_t horizon = 84;
    uint32_t seed = 12345u;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Rgb c = ramp(stops, std::size(stops), double(y) / horizon);
            const double sx = x - 80.0, sy = y - horizon;
            const double sunDistance = std::sqrt(sx * sx + sy * sy);
            // Cuts gaps into the lower sun that widen downwards: at y 72 the limit is (72 - 62) /
            // 5 = 2 and 72 % 6 is 0, so the row is cut; at y 67 the limit is 1 and 67 % 6 is 1, so
            // it is kept.
            const bool stripe = y > 62 && (y % 6) < (y - 62) / 5;
            // Sun disc of radius 34 about (80, 84), drawn only down to the horizon, shading from
            // yellow at row 50 to pink at the horizon.
            if (sunDistance < 34.0 && y <= horizon && !stripe) c = mixRgb({255, 230, 110}, {255, 90, 120}, (y - 50.0) / 34.0);
            if (y > horizon) {
                // The ridge line sits 6 rows below the horizon and swings by up to 8 rows; between
                // horizon and ridge a glow fades over 8 rows.
                const double hill = horizon + 6.0 + 5.0 * std::sin(x / 11.0) + 3.0 * std::sin(x / 4.7);
                c = y > hill ? Rgb{30, 12, 44} : mixRgb({120, 40, 110}, {40, 16, 60}, (y - horizon) / 8.0);
            }
            put(p, x, y, c, true);
        }
    }
    // A fixed seed and linear congruential steps place the same 90 stars on every run, in the top
    // 60 rows, brightness 150 to 249; the brightness reuses the y draw.
    for (int i = 0; i < 90; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t((seed >> 8) % 160u);
        seed = seed * 1103515245u + 12345u;
        const int32_t y = int32_t((seed >> 8) % 60u);
        const double bright = 150.0 + double((seed >> 4) % 100u);
        put(p, x, y, {bright, bright, bright + 10.0}, true);
    }
    return p;
}

// A synthwave floor: a grid on a dark plane receding to a glowing horizon at the top edge.
// Each pixel averages 4 x 4 samples, so the far lines blend into a haze instead of flickering.
SamplePicture floorGrid() {
    SamplePicture p = canvas("FLOOR.PCX", 320, 96);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            double lines = 0.0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Depth is 15 at the top row and about 0.6 at the bottom, so the top rows pack
                    // many grid cells into each pixel.
                    const double depth = 60.0 / (y + sy / 4.0 + 4.0);  // far at the top row, near at the bottom
                    // Horizontal coordinate centred on column 160 and scaled by depth, so the
                    // lines converge towards the top.
                    const double u = (x + sx / 4.0 - 160.0) * depth / 12.0;
                    const double v = depth * 2.0;
                    const double fu = u - std::floor(u), fv = v - std::floor(v);
                    // Each of the 16 samples adds 1/16 when it falls on a line, so `lines` is the
                    // line coverage from 0 to 1.
                    lines += (fu < 0.08 || fv < 0.1) ? 1.0 / 16.0 : 0.0;
                }
            }
            const Rgb c = mixRgb({22, 10, 52}, {255, 60, 200}, lines);
            // Horizon glow weight exp(-y / 10): 1 at row 0, about 0.37 at row 10.
            put(p, x, y, mixRgb(c, {170, 60, 160}, std::exp(-y / 10.0)), true);
        }
    }
    return p;
}

// Three copper bars, red, green and blue, each shaded from dark edges to a bright middle.
SamplePicture copper() {
    SamplePicture p = canvas("COPPER.PCX", 320, 48);
    const Rgb hues[3] = {{255, 70, 40}, {60, 255, 90}, {70, 120, 255}};
    for (int32_t y = 0; y < p.height; ++y) {
        // Each bar is 16 rows; at row 7 of a bar t is about 0.995, at row 0 about 0.1.
        const double t = std::sin(PI * ((y % 16) + 0.5) / 16.0);
        // y / 16 picks hue 0, 1 or 2 across the 48 rows; the eighth power whitens only the
        // brightest middle rows.
        const Rgb c = mixRgb(scaled(hues[y / 16], t), {255, 255, 255}, std::pow(t, 8.0) * 0.7);
        for (int32_t x = 0; x < p.width; ++x) put(p, x, y, c, true);
    }
    return p;
}

// Text in the bitmap font, `scale` pixels a font pixel, filled with a vertical gradient, with a
// one-pixel dark outline and a drop shadow, on black.
SamplePicture lettering(const char* name, const std::string& text, int32_t scale, Rgb top, Rgb bottom) {
    // Scale 2 gives pad 2 and shadow 1; the canvas adds pad on both sides and the shadow offset
    // once.
    const int32_t pad = 1 + scale / 2;
    const int32_t shadow = std::max(1, scale / 2);
    SamplePicture p = canvas(name, textWidth(text) * scale + 2 * pad + shadow, GLYPH_HEIGHT * scale + 2 * pad + shadow);
    // Maps a picture pixel to a font pixel and then to the letter index by GLYPH_ADVANCE; anything
    // left of or above the pad has no ink.
    auto ink = [&](int32_t x, int32_t y) {
        const int32_t fx = x - pad, fy = y - pad;
        if (fx < 0 || fy < 0) return false;
        const int32_t column = fx / scale, row = fy / scale;
        const size_t letter = size_t(column / GLYPH_ADVANCE);
        return letter < text.size() && glyphPixel(text[letter], column % GLYPH_ADVANCE, row);
    };
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (ink(x, y)) {
                // t runs from 0 at the top of the glyph rows to 1 at their bottom.
                const double t = double(y - pad) / (GLYPH_HEIGHT * scale);
                Rgb c = mixRgb(top, bottom, t);
                // Whitens a band one font row tall centred at 30 percent of the height.
                if (std::fabs(t - 0.3) < 0.5 / GLYPH_HEIGHT) c = mixRgb(c, {255, 255, 255}, 0.5);
                put(p, x, y, c, true);
                continue;
            }
            // A pixel next to ink in any of the eight directions becomes outline, so the outline
            // is one pixel wide.
            bool edge = false;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) edge = edge || ink(x + dx, y + dy);
            }
            if (edge) {
                put(p, x, y, {40, 16, 70}, true);
            } else if (ink(x - shadow, y - shadow)) {
                put(p, x, y, {16, 8, 28}, true);
            }
        }
    }
    return p;
}

// A lit sphere on black.
SamplePicture ball() {
    SamplePicture p = canvas("BALL.PCX", 64, 64);
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            // Normalised coordinates of radius 31 about the centre (32, 32); pixels outside the
            // unit circle stay black.
            const double nx = (x + 0.5 - 32.0) / 31.0, ny = (y + 0.5 - 32.0) / 31.0;
            const double rr = nx * nx + ny * ny;
            if (rr > 1.0) continue;
            const double nz = std::sqrt(1.0 - rr);
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            // 2 x diffuse x nz - lz is the view-axis component of the light reflected about the
            // normal; the 24th power keeps the highlight small.
            const double specular = std::pow(std::max(0.0, 2.0 * diffuse * nz - lz), 24.0);
            Rgb c = scaled({70, 150, 255}, 0.15 + 0.85 * diffuse);
            c = mixRgb(c, {255, 255, 255}, std::min(1.0, specular));
            put(p, x, y, c, true);
        }
    }
    return p;
}

// A four-pointed star flare: a bright core with two thin rays, cut off where they grow dim.
SamplePicture star() {
    SamplePicture p = canvas("STAR.PCX", 96, 96);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double dx = std::fabs(x + 0.5 - 48.0), dy = std::fabs(y + 0.5 - 48.0);
            const double r = std::hypot(dx, dy);
            // exp(-dx x dy / 6) is large only near the two axes, where dx or dy is small, and the
            // linear factor fades the rays to 0 at radius 48.
            const double rays = std::exp(-dx * dy / 6.0) * std::max(0.0, 1.0 - r / 48.0);
            const double core = std::exp(-r * r / 90.0);
            const double level = std::min(1.0, rays + core);
            // No dim fringe: it would show as a dark halo on a bright backdrop.
            if (level < 0.2) continue;
            // Drawn without the opaque flag; the cut-off pixels stay black.
            put(p, x, y, scaled(mixRgb({120, 170, 255}, {255, 255, 255}, core), 0.4 + 0.6 * level));
        }
    }
    return p;
}

SamplePicture flat(const char* name, Rgb c) {
    SamplePicture p = canvas(name, 16, 16);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) put(p, x, y, c, true);
    }
    return p;
}

// The fallback picture: a magenta check with a question mark, unmistakable when shown.
SamplePicture fallback() {
    SamplePicture p = canvas("NOOBJ.PCX", 32, 32);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            // 8-pixel squares alternating dark and light.
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            // The mark is the font glyph at 3 times scale from (8, 5); the x and y tests are
            // needed because (x - 8) / 3 truncates towards zero, so columns 6 and 7 would
            // otherwise read glyph column 0.
            const bool mark = glyphPixel('?', (x - 8) / 3, (y - 5) / 3) && x >= 8 && y >= 5;
            put(p, x, y, mark ? Rgb{255, 255, 255} : dark ? Rgb{110, 0, 110} : Rgb{230, 0, 230}, true);
        }
    }
    return p;
}

// A picture one colour a line: 4 pixels wide, stretched across the frame by the scene.
SamplePicture scanlines(const char* name, const Rgb* stops, size_t count) {
    SamplePicture p = canvas(name, 4, 240);
    for (int32_t y = 0; y < p.height; ++y) {
        // Sampling at the row's centre spreads the 240 rows evenly between the first and last
        // stops.
        const Rgb c = ramp(stops, count, (y + 0.5) / p.height);
        for (int32_t x = 0; x < p.width; ++x) put(p, x, y, c, true);
    }
    return p;
}

// Small deterministic pseudo-random numbers, the same on every machine.
struct Dice {
    uint32_t seed;
    // The same linear congruential step as the sky's stars, taking bits from 8 upwards; range must
    // not be 0.
    uint32_t next(uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    }
};

// A city skyline: dark towers with lit windows, on black above the roofs.
SamplePicture city() {
    SamplePicture p = canvas("CITY.PCX", 320, 100);
    Dice dice{2024u};
    for (int32_t x0 = 0; x0 < p.width;) {
        // Tower width is 12 to 33 pixels and roof row 8 to 71.
        const int32_t w = 12 + int32_t(dice.next(22)), top = 8 + int32_t(dice.next(64));
        const Rgb body = mixRgb({14, 8, 30}, {30, 18, 56}, dice.next(100) / 100.0);
        const bool antenna = dice.next(4) == 0;
        for (int32_t x = x0; x < x0 + w; ++x) {
            for (int32_t y = top; y < p.height; ++y) {
                const int32_t wx = x - x0 - 2, wy = y - top - 3;
                // Windows are 2 x 2 cells on a 4 x 5 grid, starting 2 columns and 3 rows inside
                // the tower and stopping 2 columns before its right side.
                const bool window = wx >= 0 && x < x0 + w - 2 && wy >= 0 && wx % 4 < 2 && wy % 5 < 2;
                Rgb c = body;
                if (window) {
                    // Seeded from the tower and the window cell, so all four pixels of one window
                    // share a roll and the same windows light on every run.
                    Dice lamp{uint32_t(x0 * 977 + (wx / 4) * 131 + (wy / 5) * 7919)};
                    const uint32_t roll = lamp.next(10);
                    // Rolls 0 to 3 light a window, 4 in 10: roll 0 cool blue, 1 to 3 warm yellow.
                    if (roll < 4) c = mixRgb({255, 200, 110}, {120, 220, 255}, roll == 0 ? 1.0 : 0.0);
                }
                put(p, x, y, c, true);
            }
            // A 7-pixel mast up the tower's middle column with a red tip one row above; roofs
            // start at row 8 or lower, so the tip stays on the picture.
            if (antenna && x == x0 + w / 2) {
                for (int32_t y = top - 7; y < top; ++y) put(p, x, y, body, true);
                put(p, x, top - 8, {255, 60, 60});
            }
        }
        // Towers are 0 to 2 pixels apart; the loop ends once a tower starts past the right edge.
        x0 += w + int32_t(dice.next(3));
    }
    return p;
}

// A tunnel seen down its axis: a spiral checker in log-polar coordinates, so that the picture
// enlarged twice about its centre is the picture again (the scene zooms it in a loop). The far
// end fades into a dark haze.
SamplePicture tunnel() {
    SamplePicture p = canvas("TUNNEL.PCX", 320, 240);
    const Rgb light[] = {{30, 200, 255}, {140, 90, 255}, {255, 90, 200}, {30, 200, 255}};
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                // Four samples at quarter offsets in a 2 x 2 pattern; each adds a quarter of its
                // colour.
                const double dx = x + 0.25 + 0.5 * (s % 2) - 160.0, dy = y + 0.25 + 0.5 * (s / 2) - 120.0;
                // The 0.5 floor keeps log2 away from the centre's zero radius.
                const double r = std::max(0.5, std::hypot(dx, dy));
                const double v = 2.0 * std::log2(r);  // two rings for every doubling of the radius
                // Adding v to the sector angle twists the 16 sectors into a spiral.
                const double u = std::atan2(dy, dx) / (2.0 * PI) * 16.0 + v;
                // A negative odd sum gives -1 under %, still different from 0, so parity stays
                // consistent across the centre.
                const bool square = (int64_t(std::floor(u)) + int64_t(std::floor(v))) % 2 == 0;
                const double edge = std::min(v - std::floor(v), 1.0 - (v - std::floor(v)));
                // The ramp cycles every 8 rings; below radius 1 v is negative and fmod is
                // negative, so adding 1 brings it back into 0..1.
                Rgb c = square ? ramp(light, std::size(light), std::fmod(v / 8.0, 1.0) + (v < 0 ? 1.0 : 0.0))
                               : Rgb{24, 14, 60};
                if (edge < 0.06) c = mixRgb(c, {255, 255, 255}, 0.6);
                // The centre is full haze up to radius 6, and full colour returns at radius 116.
                const double haze = std::clamp((r - 6.0) / 110.0, 0.0, 1.0);
                c = mixRgb({10, 6, 30}, c, haze);
                sum = {sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4};
            }
            put(p, x, y, sum, true);
        }
    }
    return p;
}

// Square tiles turned by `degrees` about a tile's centre in the middle of the picture: stepped
// through, the phases look like a floor spinning under the camera.
SamplePicture tiles(const std::string& name, double degrees) {
    SamplePicture p = canvas(name.c_str(), 200, 150);
    const double c = std::cos(degrees * PI / 180.0), s = std::sin(degrees * PI / 180.0);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            // Tiles are 24 pixels wide, with one tile centred on (100, 75).
            const double dx = (x + 0.5 - 100.0) / 24.0, dy = (y + 0.5 - 75.0) / 24.0;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            // Rounding puts tile centres at whole coordinates, so cu and cv are offsets from the
            // nearest centre.
            const double cu = u - std::round(u), cv = v - std::round(v);
            const bool dark = (int64_t(std::round(u)) + int64_t(std::round(v))) % 2 != 0;
            const double d = std::hypot(cu, cv);
            Rgb colour = dark ? Rgb{18, 40, 96} : Rgb{30, 190, 180};
            // A disc of radius 0.3 tile with a pale ring out to 0.36.
            if (d < 0.3) colour = dark ? Rgb{255, 200, 60} : Rgb{255, 90, 120};
            else if (d < 0.36) colour = {250, 250, 230};
            put(p, x, y, colour, true);
        }
    }
    return p;
}

// Rays from the centre, red and gold, shifted by `phase` of a ray.
SamplePicture sunburst(const std::string& name, double phase) {
    SamplePicture p = canvas(name.c_str(), 200, 150);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double dx = x + 0.5 - 100.0, dy = y + 0.5 - 75.0;
            const double r = std::hypot(dx, dy);
            // 16 rays round the circle; phase 0.5 moves every ray by half its width.
            const double a = std::atan2(dy, dx) / (2.0 * PI) * 16.0 + phase;
            const double f = a - std::floor(a);
            // Full gold where f lies within 0.125 of the ray centre 0.5, full red where it lies
            // beyond 0.375, a linear blend between.
            const double ray = std::clamp(4.0 * (0.25 - std::fabs(f - 0.5)) + 0.5, 0.0, 1.0);
            const Rgb near = mixRgb({110, 10, 40}, {255, 170, 40}, ray), core = {255, 250, 200};
            // The pale core fades into the rays by radius 40.
            put(p, x, y, mixRgb(core, near, std::clamp(r / 40.0, 0.0, 1.0)), true);
        }
    }
    return p;
}

// A checkered plane to the horizon under a dusk sky, moved `phase` half squares towards the
// viewer. Each pixel averages 3 x 3 samples so that the far squares melt into the haze.
SamplePicture checkers(const std::string& name, int32_t phase) {
    SamplePicture p = canvas(name.c_str(), 320, 240);
    const Rgb sky[] = {{8, 10, 40}, {50, 30, 110}, {230, 100, 150}};
    const int32_t horizon = 100;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (y < horizon) {
                put(p, x, y, ramp(sky, std::size(sky), double(y) / horizon), true);
                continue;
            }
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 9; ++s) {
                // sy is at least 1/6 on the horizon row, so depth is at most 1440 and never
                // divides by zero.
                const double sy = y + (s / 3 + 0.5) / 3.0 - horizon, sx = x + (s % 3 + 0.5) / 3.0 - 160.0;
                const double depth = 240.0 / sy;
                // Each phase adds 0.5 to v, half a square towards the viewer.
                const double u = sx * depth / 60.0, v = depth + phase * 0.5;
                const bool light = (int64_t(std::floor(u)) + int64_t(std::floor(v))) % 2 == 0;
                const Rgb c = light ? Rgb{240, 240, 255} : Rgb{200, 30, 90};
                // Full haze where depth reaches 40, which is where sy is at most 6, next to the
                // horizon.
                const Rgb hazed = mixRgb(c, {230, 100, 150}, std::clamp(depth / 40.0, 0.0, 1.0));
                sum = {sum.r + hazed.r / 9, sum.g + hazed.g / 9, sum.b + hazed.b / 9};
            }
            put(p, x, y, sum, true);
        }
    }
    return p;
}

// A full moon with a few craters, on black.
SamplePicture moon() {
    SamplePicture p = canvas("MOON.PCX", 96, 96);
    const double craters[][3] = {{-12, -8, 9}, {14, 10, 7}, {4, -20, 5}, {-6, 18, 6}, {20, -10, 4}};
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double dx = x + 0.5 - 48.0, dy = y + 0.5 - 48.0;
            const double r = std::hypot(dx, dy);
            // Disc of radius 44; the shade falls by up to 25 percent towards the rim.
            if (r > 44.0) continue;
            double shade = 1.0 - 0.25 * r / 44.0;
            for (const auto& c : craters) {
                // Each crater covering the pixel darkens it by 0.18, so overlaps stack.
                if (std::hypot(dx - c[0], dy - c[1]) < c[2]) shade -= 0.18;
            }
            put(p, x, y, scaled({255, 245, 215}, shade), true);
        }
    }
    return p;
}

// Three ridges of hills, the nearest darkest, on black above them.
SamplePicture hills() {
    SamplePicture p = canvas("HILLS.PCX", 320, 120);
    const Rgb shades[3] = {{70, 60, 120}, {40, 30, 84}, {16, 10, 40}};
    for (int32_t x = 0; x < p.width; ++x) {
        for (int ridge = 0; ridge < 3; ++ridge) {
            const double k = ridge + 1.0;
            // Ridge 0 tops out near row 20 and ridge 2 near row 76; each ridge fills to the
            // bottom, so later, darker ridges cover the lower part of earlier ones.
            const double top = 20.0 + 28.0 * ridge + 14.0 * std::sin(x / (30.0 - 6.0 * k) + k) +
                               7.0 * std::fabs(std::sin(x / (11.0 + k) + 2.0 * k));
            for (int32_t y = std::max(0, int32_t(top)); y < p.height; ++y) put(p, x, y, shades[ridge], true);
        }
    }
    return p;
}

struct TextStyle {
    const char* text;
    int32_t scale;
    Rgb top, bottom;
};

// Indexed by text line number from 0; its order decides which TEXT file each line becomes.
const TextStyle TEXT_LINES[TEXT_LINE_COUNT] = {
    {"WELCOME TO THE NIGHT SHIFT", 2, {200, 240, 255}, {90, 140, 255}},
    {"HOLD ON TIGHT", 3, {140, 255, 255}, {40, 120, 255}},
    {"BREATHE", 5, {255, 240, 200}, {255, 120, 150}},
    {"HERE WE GO AGAIN", 3, {220, 255, 255}, {60, 160, 255}},
    {"STARS RUSH BY", 3, {220, 220, 255}, {140, 90, 255}},
    {"ONE MORE TIME!", 3, {255, 170, 255}, {140, 60, 255}},
    {"CODE, PICTURES, MUSIC", 2, {255, 235, 130}, {235, 120, 40}},
    {"ALL DRAWN BY THE DEMO", 2, {200, 240, 255}, {90, 140, 255}},
    {"NO PIXEL FROM OUTSIDE", 2, {255, 200, 230}, {200, 90, 200}},
    {"THANKS FOR WATCHING", 2, {255, 255, 255}, {150, 200, 255}},
};

}  // namespace

// `line` must be 0 to TEXT_LINE_COUNT - 1.
const char* sampleTextLine(int32_t line) { return TEXT_LINES[line].text; }

SamplePicture makeSamplePicture(SamplePictureId id) {
    static const Rgb cool[] = {{10, 20, 80}, {30, 90, 200}, {90, 220, 255}, {200, 120, 255}, {40, 20, 120}};
    static const Rgb warm[] = {{90, 10, 30}, {220, 60, 30}, {255, 180, 40}, {255, 250, 180}, {160, 30, 90}};
    static const Rgb night[] = {{4, 6, 30}, {14, 14, 60}, {50, 26, 100}, {160, 60, 110}, {230, 120, 90}};
    // Symmetric, so the ramp ends on the colour it starts with.
    static const Rgb space[] = {{4, 4, 20}, {24, 12, 70}, {90, 30, 120}, {24, 12, 70}, {4, 4, 20}};
    static const Rgb dusk[] = {{14, 40, 80}, {70, 70, 140}, {190, 110, 160}, {255, 180, 140}, {255, 220, 170}};
    if (id >= PIC_TILES_FIRST && id <= PIC_TILES_LAST) {
        const int32_t phase = id - PIC_TILES_FIRST;
        // Square tiles repeat every 90 degrees, so phases step from 0 towards a quarter turn, and
        // a full quarter turn would match phase 0 again.
        return tiles("TILES" + std::to_string(phase + 1) + ".PCX", 90.0 * phase / TILE_PHASES);
    }
    if (id >= PIC_SUNBURST_FIRST && id <= PIC_SUNBURST_LAST) {
        const int32_t phase = id - PIC_SUNBURST_FIRST;
        return sunburst("BURST" + std::to_string(phase + 1) + ".PCX", double(phase) / SUNBURST_PHASES);
    }
    if (id >= PIC_CHECKERS_FIRST && id <= PIC_CHECKERS_LAST) {
        const int32_t phase = id - PIC_CHECKERS_FIRST;
        return checkers("CHECKER" + std::to_string(phase + 1) + ".PCX", phase);
    }
    if (id >= PIC_DIGIT_FIRST && id <= PIC_DIGIT_LAST) {
        // PIC_DIGIT_LAST gives 1 and writes DIGIT1.PCX.
        const int32_t n = PIC_DIGIT_LAST - id + 1;  // counts down: 4, 3, 2, 1
        return lettering(("DIGIT" + std::to_string(n) + ".PCX").c_str(), std::to_string(n), 14, {255, 255, 255},
                         {255, 150, 60});
    }
    switch (id) {
        case PIC_FALLBACK: return fallback();
        case PIC_NIGHT: return scanlines("NIGHT.PCX", night, std::size(night));
        case PIC_CITY: return city();
        case PIC_TUNNEL: return tunnel();
        case PIC_PLASMA_COOL: return plasma("AURORA.PCX", cool, std::size(cool), 0.0);
        case PIC_COPPER: return copper();
        case PIC_SKY: return sky();
        case PIC_FLOOR: return floorGrid();
        case PIC_PLASMA_WARM: return plasma("LAVA.PCX", warm, std::size(warm), 1.7);
        case PIC_SPACE: return scanlines("SPACE.PCX", space, std::size(space));
        case PIC_DUSK: return scanlines("DUSK.PCX", dusk, std::size(dusk));
        case PIC_MOON: return moon();
        case PIC_HILLS: return hills();
        case PIC_LOGO: return lettering("LOGO.PCX", "LOCKSTEP", 5, {255, 235, 130}, {235, 70, 40});
        case PIC_BALL: return ball();
        case PIC_STAR: return star();
        case PIC_SHADE: return flat("SHADE.PCX", {8, 4, 8});
        case PIC_WHITE: return flat("WHITE.PCX", {255, 255, 255});
        default: break;
    }
    // Every id not matched above is taken as a text line: PIC_TEXT_FIRST gives TEXT1.PCX from
    // TEXT_LINES[0].
    const int32_t line = int32_t(id) - PIC_TEXT_FIRST;
    const TextStyle& style = TEXT_LINES[line];
    return lettering(("TEXT" + std::to_string(line + 1) + ".PCX").c_str(), style.text, style.scale, style.top, style.bottom);
}
