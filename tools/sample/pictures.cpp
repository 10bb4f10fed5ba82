#include "tools/sample/pictures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/font.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb mixRgb(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

uint8_t channel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

SamplePicture canvas(const char* name, int32_t width, int32_t height) {
    SamplePicture p;
    p.fileName = name;
    p.width = width;
    p.height = height;
    p.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    return p;
}

void put(SamplePicture& p, int32_t x, int32_t y, Rgb c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* px = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
    px[0] = channel(c.r);
    px[1] = channel(c.g);
    px[2] = channel(c.b);
}

// Pictures drawn opaque must have no pixel that the player would key out: lift such pixels to
// the darkest blue that survives the conversion to RGB565.
void put(SamplePicture& p, int32_t x, int32_t y, Rgb c, bool opaque) {
    if (opaque && toRgb565(channel(c.r), channel(c.g), channel(c.b)) == 0) c.b = 8;
    put(p, x, y, c);
}

// Piecewise linear colour ramp through `stops` spread evenly over 0..1.
Rgb ramp(const Rgb* stops, size_t count, double t) {
    t = std::clamp(t, 0.0, 1.0) * double(count - 1);
    const size_t i = std::min(size_t(t), count - 2);
    return mixRgb(stops[i], stops[i + 1], t - double(i));
}

SamplePicture plasma(const char* name, const Rgb* palette, size_t paletteSize, double twist) {
    SamplePicture p = canvas(name, 160, 120);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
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
    SamplePicture p = canvas("SKY.PCX", 160, 120);
    const Rgb stops[] = {{6, 8, 40}, {40, 20, 90}, {150, 50, 130}, {250, 130, 70}};
    const int32_t horizon = 84;
    uint32_t seed = 12345u;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Rgb c = ramp(stops, std::size(stops), double(y) / horizon);
            const double sx = x - 80.0, sy = y - horizon;
            const double sunDistance = std::sqrt(sx * sx + sy * sy);
            const bool stripe = y > 62 && (y % 6) < (y - 62) / 5;
            if (sunDistance < 34.0 && y <= horizon && !stripe) c = mixRgb({255, 230, 110}, {255, 90, 120}, (y - 50.0) / 34.0);
            if (y > horizon) {
                const double hill = horizon + 6.0 + 5.0 * std::sin(x / 11.0) + 3.0 * std::sin(x / 4.7);
                c = y > hill ? Rgb{30, 12, 44} : mixRgb({120, 40, 110}, {40, 16, 60}, (y - horizon) / 8.0);
            }
            put(p, x, y, c, true);
        }
    }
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

// Two sets of rings that interfere; where they cancel the picture is black and so transparent.
SamplePicture moire() {
    SamplePicture p = canvas("MOIRE.PCX", 320, 240);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double d1 = std::hypot(x - 100.0, y - 110.0), d2 = std::hypot(x - 225.0, y - 135.0);
            const double v = (std::sin(d1 * 0.33) + std::sin(d2 * 0.33)) / 2.0;
            if (v < 0.25) continue;
            const double level = (v - 0.25) / 0.75;
            put(p, x, y, scaled(mixRgb({40, 200, 255}, {255, 60, 220}, double(x) / p.width), level));
        }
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
                    const double depth = 60.0 / (y + sy / 4.0 + 4.0);  // far at the top row, near at the bottom
                    const double u = (x + sx / 4.0 - 160.0) * depth / 12.0;
                    const double v = depth * 2.0;
                    const double fu = u - std::floor(u), fv = v - std::floor(v);
                    lines += (fu < 0.08 || fv < 0.1) ? 1.0 / 16.0 : 0.0;
                }
            }
            const Rgb c = mixRgb({22, 10, 52}, {255, 60, 200}, lines);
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
        const double t = std::sin(PI * ((y % 16) + 0.5) / 16.0);
        const Rgb c = mixRgb(scaled(hues[y / 16], t), {255, 255, 255}, std::pow(t, 8.0) * 0.7);
        for (int32_t x = 0; x < p.width; ++x) put(p, x, y, c, true);
    }
    return p;
}

// Text in the bitmap font, `scale` pixels a font pixel, filled with a vertical gradient, with a
// one-pixel dark outline and a drop shadow, on black.
SamplePicture lettering(const char* name, const std::string& text, int32_t scale, Rgb top, Rgb bottom) {
    const int32_t pad = 1 + scale / 2;
    const int32_t shadow = std::max(1, scale / 2);
    SamplePicture p = canvas(name, textWidth(text) * scale + 2 * pad + shadow, GLYPH_HEIGHT * scale + 2 * pad + shadow);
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
                const double t = double(y - pad) / (GLYPH_HEIGHT * scale);
                Rgb c = mixRgb(top, bottom, t);
                if (std::fabs(t - 0.3) < 0.5 / GLYPH_HEIGHT) c = mixRgb(c, {255, 255, 255}, 0.5);
                put(p, x, y, c, true);
                continue;
            }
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
            const double nx = (x + 0.5 - 32.0) / 31.0, ny = (y + 0.5 - 32.0) / 31.0;
            const double rr = nx * nx + ny * ny;
            if (rr > 1.0) continue;
            const double nz = std::sqrt(1.0 - rr);
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const double specular = std::pow(std::max(0.0, 2.0 * diffuse * nz - lz), 24.0);
            Rgb c = scaled({70, 150, 255}, 0.15 + 0.85 * diffuse);
            c = mixRgb(c, {255, 255, 255}, std::min(1.0, specular));
            put(p, x, y, c, true);
        }
    }
    return p;
}

// A glowing orange ring on black.
SamplePicture ring() {
    SamplePicture p = canvas("RING.PCX", 128, 128);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double d = std::hypot(x + 0.5 - 64.0, y + 0.5 - 64.0);
            const double glow = std::exp(-(d - 54.0) * (d - 54.0) / 18.0);
            if (glow < 0.05) continue;
            put(p, x, y, scaled(mixRgb({255, 120, 30}, {255, 250, 200}, glow * glow), glow));
        }
    }
    return p;
}

// A four-pointed star flare: a bright core with two thin rays, fading to black.
SamplePicture star() {
    SamplePicture p = canvas("STAR.PCX", 96, 96);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const double dx = std::fabs(x + 0.5 - 48.0), dy = std::fabs(y + 0.5 - 48.0);
            const double r = std::hypot(dx, dy);
            const double rays = std::exp(-dx * dy / 6.0) * std::max(0.0, 1.0 - r / 48.0);
            const double core = std::exp(-r * r / 90.0);
            const double level = std::min(1.0, rays + core);
            if (level < 0.04) continue;
            put(p, x, y, scaled(mixRgb({120, 170, 255}, {255, 255, 255}, core), level));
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
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            const bool mark = glyphPixel('?', (x - 8) / 3, (y - 5) / 3) && x >= 8 && y >= 5;
            put(p, x, y, mark ? Rgb{255, 255, 255} : dark ? Rgb{110, 0, 110} : Rgb{230, 0, 230}, true);
        }
    }
    return p;
}

const char* const TEXT_LINES[PIC_TEXT_LAST - PIC_TEXT_FIRST + 1] = {
    "A DEMO IN 320 X 240", "EVERY PIXEL FROM CODE", "MUSIC LOCKED TO TICKS",
    "NO SAMPLES, NO BITMAPS", "GREETINGS TO ALL CODERS", "THANKS FOR WATCHING!",
};

}  // namespace

const char* sampleTextLine(int32_t n) { return TEXT_LINES[n]; }

SamplePicture makeSamplePicture(SamplePictureId id) {
    static const Rgb cool[] = {{10, 20, 80}, {30, 90, 200}, {90, 220, 255}, {200, 120, 255}, {40, 20, 120}};
    static const Rgb warm[] = {{90, 10, 30}, {220, 60, 30}, {255, 180, 40}, {255, 250, 180}, {160, 30, 90}};
    switch (id) {
        case PIC_FALLBACK: return fallback();
        case PIC_PLASMA_COOL: return plasma("PLASMA1.PCX", cool, std::size(cool), 0.0);
        case PIC_PLASMA_WARM: return plasma("PLASMA2.PCX", warm, std::size(warm), 1.7);
        case PIC_SKY: return sky();
        case PIC_MOIRE: return moire();
        case PIC_FLOOR: return floorGrid();
        case PIC_COPPER: return copper();
        case PIC_LOGO: return lettering("LOGO.PCX", "LOCKSTEP", 5, {255, 235, 130}, {235, 70, 40});
        case PIC_BALL: return ball();
        case PIC_RING: return ring();
        case PIC_STAR: return star();
        case PIC_SHADE: return flat("SHADE.PCX", {8, 4, 8});
        case PIC_WHITE: return flat("WHITE.PCX", {255, 255, 255});
        default: break;
    }
    const int32_t line = int32_t(id) - PIC_TEXT_FIRST;
    static const Rgb tops[] = {{140, 255, 255}, {255, 255, 140}, {255, 170, 255}};
    static const Rgb bottoms[] = {{40, 120, 255}, {255, 110, 40}, {140, 60, 255}};
    const std::string name = "TEXT" + std::to_string(line + 1) + ".PCX";
    return lettering(name.c_str(), TEXT_LINES[line], 2, tops[line % 3], bottoms[line % 3]);
}
