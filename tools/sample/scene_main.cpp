// samplescene: composes the sample demo's scene on the beats and bars of its soundtrack and
// writes it as a JSON scene for scenetool to compile.
//
// The piece is a row of parts, each a function below that places the same few objects in its own
// setting; PARTS at the bottom lists them with the bars they take (the beat grid itself is in
// arrangement.h). A part sets what it shows from its first tick and writes nothing past its last:
// before it starts, every object is held where the previous part left it and hidden, so a part
// only has to bring in what it uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "tools/sample/arrangement.h"
#include "tools/sample/pictures.h"
#include "tools/sample/tracks.h"
#include "tools/scene_json.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Objects in drawing order, bottom to top. FX (object 6) carries the camera and the whole-frame
// passes and is drawn like the others (as a star flare when a part wants one).
enum ObjectIndex { BACKDROP, FAR, SCENERY, SPRITE_A, SPRITE_B, SPRITE_C, FX, BIG, TEXT, LOGO, FLASH, VEIL, OBJECT_COUNT };
static_assert(FX == 6, "object 6 carries the camera and the whole-frame passes");
const char* const OBJECT_NAMES[OBJECT_COUNT] = {"backdrop", "far",       "scenery", "sprite A", "sprite B", "sprite C",
                                                "fx: star, camera and passes", "big",  "text",    "logo",     "flash",    "veil"};

constexpr int32_t END_TICK = SAMPLE_START_TICK + PLAY_TICKS;
constexpr int32_t ONE_TO_ONE = CAMERA_SCALE_ONE_TO_ONE;
constexpr int32_t PIXEL = 2048;  // camera offsets are in 1/2048 pixel
constexpr int32_t OPAQUE = 63;

using F = KeyframeFieldId;

ComposedObject objects[OBJECT_COUNT];
SamplePicture pictures[PIC_COUNT];

int32_t bar(double n) { return SAMPLE_START_TICK + int32_t(std::lround(n * TICKS_PER_BAR)); }
int32_t beat(int32_t n) { return beatTick(n); }
Track& track(ObjectIndex o, F f) { return objects[o].tracks[size_t(f)]; }
void set(ObjectIndex o, F f, int32_t tick, int32_t value) { key(track(o, f), tick, value); }
void show(ObjectIndex o, int32_t tick, int32_t picture) { set(o, F::imageIndex, tick, picture); }
void showOpaque(ObjectIndex o, int32_t tick, int32_t picture) {
    show(o, tick, picture);
    set(o, F::opacity, tick, OPAQUE);
}

void rect(ObjectIndex o, int32_t tick, int32_t x, int32_t y, int32_t w, int32_t h) {
    set(o, F::x, tick, x);
    set(o, F::y, tick, y);
    set(o, F::width, tick, w);
    set(o, F::height, tick, h);
}

// The picture's rectangle centred on (cx, cy) at `percent` of the picture's size.
void place(ObjectIndex o, int32_t tick, int32_t picture, int32_t cx, int32_t cy, int32_t percent = 100) {
    const int32_t w = pictures[picture].width * percent / 100, h = pictures[picture].height * percent / 100;
    rect(o, tick, cx - w / 2, cy - h / 2, w, h);
}

// A rectangle larger than the frame around its centre, `percent` of 440 x 330: pixels no object
// covers would keep a stale picture, so a backdrop must cover the frame at the camera's widest.
void cover(ObjectIndex o, int32_t tick, int32_t percent = 100, int32_t dx = 0, int32_t dy = 0) {
    const int32_t w = 440 * percent / 100, h = 330 * percent / 100;
    rect(o, tick, 160 + dx - w / 2, 120 + dy - h / 2, w, h);
}

// A value that jumps from `base` to `peak` at `tick` and falls back to `base` over `decay` ticks.
void pulse(ObjectIndex o, F f, int32_t tick, int32_t base, int32_t peak, int32_t decay) {
    set(o, f, tick, base);
    set(o, f, tick, peak);
    set(o, f, tick + decay, base);
}

// Shows the pictures first .. first + count - 1 in turn, one every `every` ticks, from `from` to
// before `to`: a flipbook.
void flipbook(ObjectIndex o, int32_t first, int32_t count, int32_t from, int32_t to, int32_t every) {
    for (int32_t t = from, n = 0; t < to; t += every, ++n) show(o, t, first + n % count);
}

// Opaque from `tick` on, without fading in from whatever opacity was set before.
void appear(ObjectIndex o, int32_t tick) {
    set(o, F::opacity, tick, 0);
    set(o, F::opacity, tick, OPAQUE);
}

// Opacity from `a` at `from` to `b` at `to`.
void fade(ObjectIndex o, int32_t from, int32_t to, int32_t a, int32_t b) {
    set(o, F::opacity, from, a);
    set(o, F::opacity, to, b);
}

// The camera zooms in by `depth` on every `every`-th beat from bar `fromBar` and springs back.
void punches(double fromBar, double toBar, int32_t every, int32_t depth) {
    for (int32_t n = int32_t(fromBar * BEATS_PER_BAR); n < int32_t(toBar * BEATS_PER_BAR); n += every) {
        pulse(FX, F::cameraScale, beat(n), ONE_TO_ONE, ONE_TO_ONE - depth, 20);
    }
}

// Star flares that sparkle on the beat at spots taken in turn, drawn by `o`.
void sparkles(ObjectIndex o, int32_t fromBeat, int32_t toBeat, int32_t every, int32_t percent, int32_t peak) {
    static const int32_t spots[][2] = {{60, 40}, {250, 60}, {200, 30}, {100, 70}, {290, 24}, {30, 90}, {150, 50}};
    show(o, beat(fromBeat), PIC_STAR);
    for (int32_t n = fromBeat, k = o; n < toBeat; n += every, ++k) {
        const auto& spot = spots[size_t(k) % std::size(spots)];
        const int32_t decay = std::min(TICKS_PER_BEAT * every - 1, beat(toBeat) - beat(n));
        place(o, beat(n), PIC_STAR, spot[0], spot[1], percent);
        place(o, beat(n) + decay, PIC_STAR, spot[0], spot[1], percent);
        pulse(o, F::opacity, beat(n), 0, peak, decay);
    }
}

// A line of text rises from below the frame to `cy`, holds, and sinks again.
void caption(ObjectIndex o, int32_t picture, double fromBar, double toBar, int32_t cy) {
    show(o, bar(fromBar), picture);
    appear(o, bar(fromBar));
    place(o, bar(fromBar), picture, 160, 240 + pictures[picture].height);
    place(o, bar(fromBar) + TICKS_PER_BEAT, picture, 160, cy);
    place(o, bar(toBar) - TICKS_PER_BEAT, picture, 160, cy);
    place(o, bar(toBar), picture, 160, 240 + pictures[picture].height);
}

// The logo arrives at the drops: from far too large and see-through it slams to its size on the
// downbeat, rides the beat for two bars and flies off the top.
void logoSlam(double atBar) {
    const int32_t t = bar(atBar);
    show(LOGO, t, PIC_LOGO);
    place(LOGO, t, PIC_LOGO, 160, 120, 400);
    set(LOGO, F::opacity, t, 0);
    place(LOGO, t + 12, PIC_LOGO, 160, 120, 100);
    set(LOGO, F::opacity, t + 12, OPAQUE);
    for (int32_t n = int32_t(atBar * BEATS_PER_BAR) + 1; n < int32_t((atBar + 2) * BEATS_PER_BAR); ++n) {
        place(LOGO, beat(n), PIC_LOGO, 160, 120, 112);
        place(LOGO, beat(n) + 12, PIC_LOGO, 160, 120, 100);
    }
    place(LOGO, bar(atBar + 2), PIC_LOGO, 160, 120, 100);
    place(LOGO, bar(atBar + 2.5), PIC_LOGO, 160, -60, 60);
    set(LOGO, F::opacity, bar(atBar + 2.5), OPAQUE);
    set(LOGO, F::opacity, bar(atBar + 2.5), 0);
}

// The night sky over the city (placed by the caller): the title, the credits and the ending.
void nightCityBackdrop(double from) {
    showOpaque(BACKDROP, bar(from), PIC_NIGHT);
    cover(BACKDROP, bar(from));
    showOpaque(SCENERY, bar(from), PIC_CITY);
}

// The night city with stars twinkling from bar `starsFrom` (the title and the credits).
void nightCity(double from, double to, double starsFrom) {
    nightCityBackdrop(from);
    for (ObjectIndex star : {SPRITE_A, SPRITE_B, SPRITE_C})
        sparkles(star, int32_t(starsFrom) * BEATS_PER_BAR + star, int32_t(to) * BEATS_PER_BAR, 3, 30, 56);
}

// Night sky over a city, the logo fading in while the camera pulls back from the rooftops.
void title(double from, double to) {
    nightCity(from, to, from + 2);
    rect(SCENERY, bar(from), -20, 170, 360, 112);
    rect(SCENERY, bar(to), -20, 138, 360, 112);

    show(LOGO, bar(from), PIC_LOGO);
    place(LOGO, bar(from), PIC_LOGO, 160, 70, 60);
    fade(LOGO, bar(from + 1), bar(from + 3), 0, OPAQUE);
    place(LOGO, bar(from + 1), PIC_LOGO, 160, 70, 60);
    place(LOGO, bar(from + 4), PIC_LOGO, 160, 80, 100);
    for (int32_t n = int32_t(from + 4) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR; ++n) {
        place(LOGO, beat(n), PIC_LOGO, 160, 80, 106);
        place(LOGO, beat(n) + 14, PIC_LOGO, 160, 80, 100);
    }
    show(TEXT, bar(from), PIC_TEXT_FIRST + TEXT_WELCOME);
    place(TEXT, bar(from), PIC_TEXT_FIRST + TEXT_WELCOME, 160, 122);
    fade(TEXT, bar(from + 4.5), bar(from + 5.5), 0, OPAQUE);
    set(TEXT, F::opacity, bar(to - 0.5), OPAQUE);
    set(TEXT, F::opacity, bar(to), 0);

    set(FX, F::cameraScale, bar(from), 170000);
    set(FX, F::cameraY, bar(from), 60 * PIXEL);
    set(FX, F::cameraScale, bar(from + 5), ONE_TO_ONE);
    set(FX, F::cameraY, bar(from + 5), 0);
}

// Down an endless tunnel: the rings double in size on every other beat, then on every beat as
// the riser climbs, while the camera circles and the radial blur streaks towards the drop.
void tunnel(double from, double to, bool racing) {
    showOpaque(BACKDROP, bar(from), PIC_TUNNEL);
    const int32_t fast = racing ? int32_t(from) : int32_t(to) - 2;
    for (int32_t n = int32_t(from) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR;) {
        const int32_t beats = n >= fast * BEATS_PER_BAR ? 1 : 2;
        cover(BACKDROP, beat(n), 100);
        cover(BACKDROP, beat(n + beats) - 1, 200);
        n += beats;
    }
    cover(BACKDROP, bar(to), 100);
    for (int32_t b = int32_t(from); b <= int32_t(to); ++b) {
        set(FX, F::cameraX, bar(b), int32_t(24 * PIXEL * std::sin(b * PI / 2.0)));
        set(FX, F::cameraY, bar(b), int32_t(16 * PIXEL * std::cos(b * PI / 2.0)));
    }
    if (racing) {
        // The finale: the tunnel warps on the beat and the camera punches.
        for (int32_t n = int32_t(from) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR; ++n) {
            pulse(BACKDROP, F::displacement, beat(n), 0, 9000, TICKS_PER_BEAT - 2);
        }
        for (int32_t b = int32_t(from); b < int32_t(to); ++b) pulse(FX, F::radialBlurAmount, bar(b), 0, 30, TICKS_PER_BEAT + 16);
        punches(from, to, 1, 22000);
        caption(TEXT, PIC_TEXT_FIRST + TEXT_ONE_MORE, from + 0.25, from + 3, 190);
    } else {
        set(FX, F::radialBlurAmount, bar(to - 4), 0);
        set(FX, F::radialBlurAmount, bar(to) - 1, 36);
        // Pushing in with the riser, the camera springs back on the last half beat, so that the
        // drop's first punch lands.
        set(FX, F::cameraScale, bar(from), ONE_TO_ONE);
        set(FX, F::cameraScale, bar(to) - TICKS_PER_BEAT / 2, 220000);
        set(FX, F::cameraScale, bar(to) - 1, ONE_TO_ONE);
        caption(TEXT, PIC_TEXT_FIRST + TEXT_HOLD_ON, to - 4, to - 0.5, 190);
    }
}

// The first drop: a chequered floor spins and zooms under the camera (a flipbook of turned
// tiles), rippling on every bar; the logo slams in on the downbeat.
void turningTiles(double from, double to) {
    set(BACKDROP, F::opacity, bar(from), OPAQUE);
    flipbook(BACKDROP, PIC_TILES_FIRST, TILE_PHASES, bar(from), bar(to), TICKS_PER_BEAT / TILE_PHASES);
    for (int32_t t = bar(from); t <= bar(to); t += 8) {
        const double phase = double(t - bar(from)) / (2 * TICKS_PER_BAR);
        cover(BACKDROP, t, 120 + int32_t(45.0 * std::sin(2.0 * PI * phase)), int32_t(20.0 * std::cos(2.0 * PI * phase)));
    }
    for (double b = from; b < to; ++b) pulse(BACKDROP, F::displacement, bar(b), 0, 12000, TICKS_PER_BAR / 2);
    logoSlam(from);
    pulse(FX, F::radialBlurAmount, bar(from), 0, 36, 2 * TICKS_PER_BEAT);
    punches(from, to, 1, 18000);
    sparkles(FX, int32_t(from + 3) * BEATS_PER_BAR + 1, int32_t(to) * BEATS_PER_BAR, 2, 60, 50);
}

// Copper bars swing in front of a cool plasma, crossing on the beat; three shaded balls orbit.
void copperAndPlasma(double from, double to) {
    showOpaque(BACKDROP, bar(from), PIC_PLASMA_COOL);
    for (int32_t b = int32_t(from); b <= int32_t(to); b += 2) cover(BACKDROP, bar(b), 100, int32_t(16 * std::sin(b * 0.7)), int32_t(12 * std::cos(b * 0.5)));
    for (double b = from; b < to; ++b) pulse(BACKDROP, F::displacement, bar(b), 2000, 16000, TICKS_PER_BAR - 1);
    const ObjectIndex bars[2] = {SCENERY, FAR};
    for (int i = 0; i < 2; ++i) {
        showOpaque(bars[i], bar(from), PIC_COPPER);
        for (int32_t t = bar(from); t <= bar(to); t += 4) {
            const double swing = std::sin(PI * (t - bar(from)) / TICKS_PER_BEAT / 2.0 + i * PI);
            rect(bars[i], t, -20, 96 + int32_t(90.0 * swing), 360, 48);
        }
    }
    const ObjectIndex balls[3] = {SPRITE_A, SPRITE_B, SPRITE_C};
    for (int i = 0; i < 3; ++i) {
        showOpaque(balls[i], bar(from), PIC_BALL);
        for (int32_t t = bar(from); t <= bar(to); t += 8) {
            const double entering = std::min(1.0, double(t - bar(from)) / TICKS_PER_BAR);
            const double leaving = std::min(1.0, double(bar(to) - t) / TICKS_PER_BAR);
            const double radius = 100.0 + 240.0 * (1.0 - std::min(entering, leaving));
            const double angle = 2.0 * PI * (t - bar(from)) / (2.0 * TICKS_PER_BAR) + i * 2.0 * PI / 3.0;
            const int32_t size = int32_t(44.0 + 20.0 * std::sin(angle));
            rect(balls[i], t, int32_t(160.0 + radius * std::cos(angle)) - size / 2, int32_t(120.0 + radius * 0.4 * std::sin(angle)) - size / 2,
                 size, size);
        }
    }
    punches(from, to, 1, 18000);
}

// The breakdown: a sunset over a grid floor that rises from below, in a slow heat haze.
void sunset(double from, double to) {
    showOpaque(BACKDROP, bar(from), PIC_SKY);
    cover(BACKDROP, bar(from), 100, 0, 20);
    cover(BACKDROP, bar(to), 104, 0, 10);
    showOpaque(SCENERY, bar(from), PIC_FLOOR);
    rect(SCENERY, bar(from), -20, 240, 360, 96);
    rect(SCENERY, bar(from + 1), -20, 150, 360, 96);
    for (double b = from + 1; b <= to; b += 2) set(SCENERY, F::displacement, bar(b), b == from + 1 ? 0 : 5000);
    for (double b = from + 2; b < to; b += 2) set(SCENERY, F::displacement, bar(b), 1500);
    show(BIG, bar(from), PIC_TEXT_FIRST + TEXT_BREATHE);
    place(BIG, bar(from), PIC_TEXT_FIRST + TEXT_BREATHE, 160, 70, 90);
    fade(BIG, bar(from + 2), bar(from + 3), 0, OPAQUE);
    place(BIG, bar(from + 2), PIC_TEXT_FIRST + TEXT_BREATHE, 160, 70, 90);
    place(BIG, bar(to - 2), PIC_TEXT_FIRST + TEXT_BREATHE, 160, 70, 110);
    fade(BIG, bar(to - 2), bar(to - 1), OPAQUE, 0);
    sparkles(FX, int32_t(from + 1) * BEATS_PER_BAR, int32_t(to) * BEATS_PER_BAR, 4, 40, 40);
    set(FX, F::cameraScale, bar(from), 240000);
    set(FX, F::cameraScale, bar(to), 270000);
    for (int32_t b = int32_t(from); b <= int32_t(to); b += 2) set(FX, F::cameraX, bar(b), int32_t(12 * PIXEL * std::sin(b * PI / 4.0)));
}

// The build: a sunburst turns ever faster behind a count from four to one, the camera pushes in
// and the radial blur climbs to the drop.
void countdown(double from, double to) {
    set(BACKDROP, F::opacity, bar(from), OPAQUE);
    cover(BACKDROP, bar(from));
    flipbook(BACKDROP, PIC_SUNBURST_FIRST, SUNBURST_PHASES, bar(from), bar(to - 4), 6);
    flipbook(BACKDROP, PIC_SUNBURST_FIRST, SUNBURST_PHASES, bar(to - 4), bar(to), 3);
    for (int32_t digit = 0; digit < 4; ++digit) {
        const double at = from + 2 * digit;
        const int32_t picture = PIC_DIGIT_FIRST + digit;
        show(BIG, bar(at), picture);
        place(BIG, bar(at), picture, 160, 116, 220);
        set(BIG, F::opacity, bar(at), 0);
        place(BIG, bar(at) + TICKS_PER_BEAT, picture, 160, 116, 100);
        set(BIG, F::opacity, bar(at) + TICKS_PER_BEAT, OPAQUE);
        place(BIG, bar(at + 2) - TICKS_PER_BEAT, picture, 160, 116, 120);
        set(BIG, F::opacity, bar(at + 2) - TICKS_PER_BEAT, OPAQUE);
        place(BIG, bar(at + 2) - 1, picture, 160, 116, 40);
        set(BIG, F::opacity, bar(at + 2) - 1, 0);
    }
    set(FX, F::cameraScale, bar(from), ONE_TO_ONE);
    set(FX, F::cameraScale, bar(to) - 1, 196000);
    set(FX, F::radialBlurAmount, bar(from), 0);
    set(FX, F::radialBlurAmount, bar(to - 2), 0);
    set(FX, F::radialBlurAmount, bar(to) - 1, 40);
}

// The second drop: the logo slams in again over molten metal, a warm plasma embossed by the bump
// light on every beat and rippling on every bar.
void moltenMetal(double from, double to) {
    showOpaque(BACKDROP, bar(from), PIC_PLASMA_WARM);
    for (int32_t b = int32_t(from); b <= int32_t(to); b += 2) cover(BACKDROP, bar(b), 110, int32_t(20 * std::sin(b * 0.9)), int32_t(14 * std::cos(b * 0.6)));
    for (double b = from; b < to; ++b) pulse(BACKDROP, F::displacement, bar(b), 3000, 20000, TICKS_PER_BAR - 1);
    for (int32_t n = int32_t(from) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR; ++n) {
        pulse(FX, F::bumpLightAmount, beat(n), 14, 30, TICKS_PER_BEAT - 2);
    }
    logoSlam(from);
    pulse(FX, F::radialBlurAmount, bar(from), 0, 32, 2 * TICKS_PER_BEAT);
    punches(from, to, 1, 24000);
    caption(TEXT, PIC_TEXT_FIRST + TEXT_HERE_WE_GO, from + 3, from + 7, 120);
}

// Stars rush out of the middle of deep space, one every quarter beat, streaked by the radial blur.
void warp(double from, double to) {
    showOpaque(BACKDROP, bar(from), PIC_SPACE);
    cover(BACKDROP, bar(from));
    const ObjectIndex stars[] = {FAR, SCENERY, SPRITE_A, SPRITE_B, SPRITE_C, FX};
    for (ObjectIndex star : stars) show(star, bar(from), PIC_STAR);
    const int32_t flight = 3 * TICKS_PER_BEAT / 2, every = TICKS_PER_BEAT / 4;
    for (int32_t t = bar(from), n = 0; t + flight <= bar(to); t += every, ++n) {
        const ObjectIndex star = stars[size_t(n) % std::size(stars)];
        const double angle = (n * 137.5 + 20.0) * PI / 180.0;
        const int32_t cx = 160 + int32_t(30 * std::cos(angle)), cy = 120 + int32_t(22 * std::sin(angle));
        place(star, t, PIC_STAR, cx, cy, 10);
        appear(star, t);
        place(star, t + flight - 1, PIC_STAR, 160 + int32_t(240 * std::cos(angle)), 120 + int32_t(180 * std::sin(angle)), 260);
        set(star, F::opacity, t + flight - 1, OPAQUE);
        set(star, F::opacity, t + flight - 1, 0);
    }
    set(FX, F::radialBlurAmount, bar(from), 20);
    set(FX, F::radialBlurAmount, bar(to - 3), 20);
    set(FX, F::radialBlurAmount, bar(to - 3) + TICKS_PER_BEAT, 0);
    for (int32_t b = int32_t(from); b <= int32_t(to); ++b) set(FX, F::cameraX, bar(b), int32_t(10 * PIXEL * std::sin(b * PI / 2.0)));
    punches(from, to, 2, 14000);
    caption(BIG, PIC_TEXT_FIRST + TEXT_STARS, to - 3, to - 0.5, 206);
}

// The filtered break: a moon rises over hills at dusk, the bump light carving their ridges and
// glowing a little brighter on the beat, the camera panning slowly along.
void moonlitHills(double from, double to) {
    showOpaque(BACKDROP, bar(from), PIC_DUSK);
    cover(BACKDROP, bar(from));
    showOpaque(FAR, bar(from), PIC_MOON);
    place(FAR, bar(from), PIC_MOON, 240, 120);
    place(FAR, bar(to), PIC_MOON, 230, 56, 110);
    showOpaque(SCENERY, bar(from), PIC_HILLS);
    rect(SCENERY, bar(from), -60, 130, 440, 140);
    rect(SCENERY, bar(to), -40, 120, 440, 150);
    for (int32_t n = int32_t(from) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR; ++n) {
        pulse(FX, F::bumpLightAmount, beat(n), 20, n % 2 ? 24 : 30, TICKS_PER_BEAT - 2);
    }
    set(FX, F::cameraX, bar(from), -24 * PIXEL);
    set(FX, F::cameraX, bar(to), 24 * PIXEL);
    set(FX, F::cameraScale, bar(from), 236000);
    set(FX, F::cameraScale, bar(to), 250000);
}

// The finale's second half: balls bounce along a checkered plane racing towards the viewer, the
// bump light flashing on the beat.
void checkeredPlane(double from, double to) {
    set(BACKDROP, F::opacity, bar(from), OPAQUE);
    cover(BACKDROP, bar(from));
    flipbook(BACKDROP, PIC_CHECKERS_FIRST, CHECKER_PHASES, bar(from), bar(to), 4);
    const ObjectIndex balls[3] = {SPRITE_A, SPRITE_B, SPRITE_C};
    for (int i = 0; i < 3; ++i) {
        const int32_t cx = 70 + 90 * i, ground = 200 - 14 * (i % 2);
        showOpaque(balls[i], bar(from), PIC_BALL);
        rect(balls[i], bar(from), cx - 24, -60, 48, 48);
        for (int32_t n = int32_t(from) * BEATS_PER_BAR + 1; n < int32_t(to) * BEATS_PER_BAR; ++n) {
            const int32_t t = beat(n);
            rect(balls[i], t, cx - 28, ground - 40, 56, 40);
            for (int q = 1; q < 4; ++q) {
                const double p = q / 4.0;
                const int32_t height = int32_t(100.0 * 4.0 * p * (1.0 - p)) + (i == 1 ? 20 : 0);
                rect(balls[i], t + q * TICKS_PER_BEAT / 4, cx - 24, ground - 48 - height, 48, 48);
            }
        }
        rect(balls[i], bar(to), cx - 24, -60, 48, 48);
    }
    for (int32_t n = int32_t(from) * BEATS_PER_BAR; n < int32_t(to) * BEATS_PER_BAR; ++n) {
        pulse(FX, F::bumpLightAmount, beat(n), 0, 22, 20);
    }
    punches(from, to, 1, 20000);
    sparkles(FX, int32_t(from) * BEATS_PER_BAR + 1, int32_t(to) * BEATS_PER_BAR, 2, 50, 48);
}

// The outro calls back the title: the city at night again, with the credits rising.
void credits(double from, double to) {
    nightCity(from, to, from);
    rect(SCENERY, bar(from), -20, 138, 360, 112);
    caption(TEXT, PIC_TEXT_FIRST + TEXT_CREDITS_CODE, from, from + 3, 90);
    caption(BIG, PIC_TEXT_FIRST + TEXT_CREDITS_MUSIC, from + 2.5, from + 5.5, 90);
    caption(TEXT, PIC_TEXT_FIRST + TEXT_CREDITS_PICTURES, from + 5, to, 90);
    set(FX, F::cameraScale, bar(from), 230000);
    set(FX, F::cameraScale, bar(to), ONE_TO_ONE);
    set(FX, F::cameraY, bar(from), 20 * PIXEL);
    set(FX, F::cameraY, bar(to), 0);
}

// The end: the logo and a last line settle over the city and hold still to the last tick.
void ending(double from, double /*to: the piece's end*/) {
    const int32_t still = bar(from + 1);
    nightCityBackdrop(from);
    rect(SCENERY, bar(from), -20, 138, 360, 112);
    const ObjectIndex stars[3] = {SPRITE_A, SPRITE_B, SPRITE_C};
    const int32_t spots[3][2] = {{50, 36}, {262, 50}, {196, 24}};
    for (int i = 0; i < 3; ++i) {
        show(stars[i], bar(from), PIC_STAR);
        place(stars[i], bar(from), PIC_STAR, spots[i][0], spots[i][1], 30 + 10 * i);
        fade(stars[i], bar(from), still, 0, 44);
    }
    show(LOGO, bar(from), PIC_LOGO);
    place(LOGO, bar(from), PIC_LOGO, 160, 72, 70);
    fade(LOGO, bar(from), still, 0, OPAQUE);
    place(LOGO, still, PIC_LOGO, 160, 80, 100);
    show(TEXT, bar(from), PIC_TEXT_FIRST + TEXT_THANKS);
    place(TEXT, bar(from), PIC_TEXT_FIRST + TEXT_THANKS, 160, 122);
    fade(TEXT, bar(from + 0.5), still, 0, OPAQUE);
}

// A white flash on the downbeat of the drops and the finale; the veil fades the piece in.
void flashAndVeil() {
    show(FLASH, bar(0), PIC_WHITE);
    set(FLASH, F::opacity, bar(0), 0);
    rect(FLASH, bar(0), -20, -20, 360, 280);
    for (SongSection s : {GROOVE, DROP, FINALE}) pulse(FLASH, F::opacity, bar(sectionStartBar(s)), 0, 48, 24);

    show(VEIL, bar(0), PIC_SHADE);
    rect(VEIL, bar(0), -20, -20, 360, 280);
    fade(VEIL, bar(0), bar(1.5), OPAQUE, 0);
}

// Every object is held where it is at `tick` and hidden from there, with the camera and the
// passes back at rest; the flash and the veil run across the parts and are left alone.
void beginPart(int32_t tick) {
    for (int o = 0; o < OBJECT_COUNT; ++o) {
        if (o == FLASH || o == VEIL) continue;
        for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
            Track& t = objects[o].tracks[f];
            if (!t.points.empty() && t.points.back().first > tick) {
                fprintf(stderr, "samplescene: %s has a key at tick %d, past the end of its part at %d\n", OBJECT_NAMES[o],
                        t.points.back().first, tick);
                std::exit(1);
            }
            if (!t.points.empty() && !t.stepped) key(t, tick, valueAt(t, tick, 0));
        }
        set(ObjectIndex(o), F::opacity, tick, 0);
        set(ObjectIndex(o), F::displacement, tick, 0);
    }
    set(FX, F::cameraScale, tick, ONE_TO_ONE);
    set(FX, F::cameraX, tick, 0);
    set(FX, F::cameraY, tick, 0);
    set(FX, F::radialBlurAmount, tick, 0);
    set(FX, F::bumpLightAmount, tick, 0);
}

void finaleTunnel(double from, double to) { tunnel(from, to, true); }
void riseTunnel(double from, double to) { tunnel(from, to, false); }

// The parts in order, with the bars they take: the song's sections, the longer ones halved.
struct Part {
    const char* name;
    double fromBar, toBar;
    void (*compose)(double fromBar, double toBar);
};
double at(SongSection s) { return sectionStartBar(s); }
const double END_BAR = double(PLAY_TICKS) / TICKS_PER_BAR;
const Part PARTS[] = {
    {"title", at(INTRO), at(RISE), title},
    {"tunnel", at(RISE), at(GROOVE), riseTunnel},
    {"turning tiles", at(GROOVE), at(GROOVE) + 8, turningTiles},
    {"copper and plasma", at(GROOVE) + 8, at(BREAKDOWN), copperAndPlasma},
    {"sunset", at(BREAKDOWN), at(BUILD), sunset},
    {"countdown", at(BUILD), at(DROP), countdown},
    {"molten metal", at(DROP), at(DROP) + 8, moltenMetal},
    {"warp", at(DROP) + 8, at(BREAK), warp},
    {"moonlit hills", at(BREAK), at(FINALE), moonlitHills},
    {"the tunnel again", at(FINALE), at(FINALE) + 8, finaleTunnel},
    {"checkered plane", at(FINALE) + 8, at(OUTRO), checkeredPlane},
    {"credits", at(OUTRO), at(OUTRO) + 8, credits},
    {"the end", at(OUTRO) + 8, END_BAR, ending},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        fprintf(stderr, "usage: samplescene SCENE.json\n"
                        "Writes the sample demo's scene, composed on the soundtrack's beats, as JSON.\n");
        return argc == 2 ? 0 : 2;
    }
    for (int id = 0; id < PIC_COUNT; ++id) pictures[id] = makeSamplePicture(SamplePictureId(id));
    for (int o = 0; o < OBJECT_COUNT; ++o) {
        objects[o].name = OBJECT_NAMES[o];
        objects[o].layer = o;
        objects[o].tracks[size_t(F::imageIndex)].stepped = true;
    }
    for (const Part& part : PARTS) {
        beginPart(bar(part.fromBar));
        part.compose(part.fromBar, part.toBar);
    }
    flashAndVeil();

    ScriptData script;
    script.startTick = SAMPLE_START_TICK;
    script.endTick = END_TICK;
    script.currentTick = SAMPLE_START_TICK;
    script.length = END_TICK - SAMPLE_START_TICK + 1;
    script.markStart = script.markEnd = SAMPLE_START_TICK;
    script.imageCount = PIC_COUNT;
    for (int id = 0; id < PIC_COUNT; ++id) {
        const std::string path = "DATA/PCX/" + pictures[id].fileName;
        std::copy(path.begin(), path.end(), script.images[size_t(id)].fileName);
    }
    std::vector<std::string> names;
    script.objectCount = OBJECT_COUNT;
    for (const ComposedObject& object : objects) {
        script.objects.push_back(keyframesOf(object, SAMPLE_START_TICK));
        names.push_back(object.name);
    }
    std::string comment = "The sample demo LOCKSTEP, composed by samplescene on the beats of its soundtrack "
                          "(32 ticks a beat, 128 a bar, from tick 1000). Parts by bar:";
    for (const Part& part : PARTS) {
        char line[96];
        snprintf(line, sizeof line, " %g-%g %s;", part.fromBar, part.toBar, part.name);
        comment += line;
    }
    comment += " Compile with: scenetool compile";
    const std::string text = sceneToJson(script, comment, names);
    if (!writeFileBytes(argv[1], std::vector<uint8_t>(text.begin(), text.end()))) {
        fprintf(stderr, "samplescene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
