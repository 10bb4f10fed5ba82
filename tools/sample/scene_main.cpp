// samplescene: composes the sample demo's scene on the beats and bars of its soundtrack and
// writes it as a JSON scene for scenetool to compile.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "tools/sample/arrangement.h"
#include "tools/sample/pictures.h"
#include "tools/sample/tracks.h"
#include "tools/scene_json.h"

namespace {

constexpr double PI = 3.14159265358979323846;

enum ObjectIndex { BACKDROP, FLOOR, MOIRE, COPPER, RING, BALL_A, STAR, BALL_B, BALL_C, LOGO, TEXT, FLASH, VEIL, OBJECT_COUNT };
static_assert(STAR == 6, "object 6 carries the camera and the whole-frame passes");
const char* const OBJECT_NAMES[OBJECT_COUNT] = {"backdrop", "floor", "moire", "copper bars", "ring",   "ball A", "star and camera",
                                                "ball B",   "ball C", "logo", "text",        "flash", "veil"};
// Bottom to top: backdrop, floor, moire, copper, ring, balls, logo, text, star, flash, veil.
const int32_t LAYERS[OBJECT_COUNT] = {0, 1, 2, 3, 4, 5, 10, 6, 7, 8, 9, 11, 12};

constexpr int32_t END_TICK = SAMPLE_START_TICK + PLAY_TICKS;
constexpr int32_t ONE_TO_ONE = CAMERA_SCALE_ONE_TO_ONE;
constexpr int32_t PIXEL = 2048;  // camera offsets are in 1/2048 pixel

ComposedObject objects[OBJECT_COUNT];
SamplePicture pictures[PIC_COUNT];

int32_t bar(double n) { return SAMPLE_START_TICK + int32_t(std::lround(n * TICKS_PER_BAR)); }
int32_t beat(int32_t n) { return beatTick(n); }
Track& track(ObjectIndex o, KeyframeFieldId f) { return objects[o].tracks[size_t(f)]; }
void set(ObjectIndex o, KeyframeFieldId f, int32_t tick, int32_t value) { key(track(o, f), tick, value); }

// The picture's rectangle centred on (cx, cy) at `percent` of the picture's size.
void place(ObjectIndex o, int32_t tick, SamplePictureId picture, int32_t cx, int32_t cy, int32_t percent = 100) {
    const int32_t w = pictures[picture].width * percent / 100, h = pictures[picture].height * percent / 100;
    set(o, KeyframeFieldId::x, tick, cx - w / 2);
    set(o, KeyframeFieldId::y, tick, cy - h / 2);
    set(o, KeyframeFieldId::width, tick, w);
    set(o, KeyframeFieldId::height, tick, h);
}

void rect(ObjectIndex o, int32_t tick, int32_t x, int32_t y, int32_t w, int32_t h) {
    set(o, KeyframeFieldId::x, tick, x);
    set(o, KeyframeFieldId::y, tick, y);
    set(o, KeyframeFieldId::width, tick, w);
    set(o, KeyframeFieldId::height, tick, h);
}

void show(ObjectIndex o, int32_t tick, SamplePictureId picture) { set(o, KeyframeFieldId::imageIndex, tick, picture); }

// A value that jumps from `base` to `peak` at `tick` and falls back to `base` over `decay` ticks.
void pulse(ObjectIndex o, KeyframeFieldId f, int32_t tick, int32_t base, int32_t peak, int32_t decay) {
    set(o, f, tick, base);
    set(o, f, tick, peak);
    set(o, f, tick + decay, base);
}

// Full-frame pictures are larger than the frame, so that camera zoom and pan never uncover
// its edge: pixels no object covers would keep a stale picture.
void backdrop() {
    for (int32_t b = 0; b <= SONG_BARS; b += 2) {
        rect(BACKDROP, bar(b), -60 + int32_t(10.0 * std::sin(b * 0.7)), -45 + int32_t(10.0 * std::cos(b * 0.5)), 440, 330);
    }
    const SamplePictureId bySection[SECTION_COUNT] = {PIC_PLASMA_COOL, PIC_PLASMA_COOL, PIC_PLASMA_COOL, PIC_SKY, PIC_SKY,
                                                      PIC_PLASMA_WARM, PIC_PLASMA_COOL, PIC_PLASMA_WARM, PIC_SKY};
    for (int s = 0; s < SECTION_COUNT; ++s) show(BACKDROP, bar(sectionStartBar(SongSection(s))), bySection[s]);
    for (int32_t b = 56; b < 64; b += 4) show(BACKDROP, bar(b + 2), PIC_PLASMA_COOL), show(BACKDROP, bar(b + 4), PIC_PLASMA_WARM);
    for (int32_t b = 72; b < 88; b += 2) show(BACKDROP, bar(b), (b / 2) % 2 ? PIC_PLASMA_COOL : PIC_PLASMA_WARM);

    // Rippling glass: a wave on every bar of the drop, wobbling through the break, on every
    // beat of the finale.
    set(BACKDROP, KeyframeFieldId::displacement, bar(0), 0);
    set(BACKDROP, KeyframeFieldId::displacement, bar(48), 0);
    for (int32_t b = 48; b < 64; ++b) pulse(BACKDROP, KeyframeFieldId::displacement, bar(b), 4000, 24000, TICKS_PER_BAR - 1);
    for (int32_t n = 64 * 4; n < 72 * 4; ++n) set(BACKDROP, KeyframeFieldId::displacement, beat(n), n % 2 ? 9000 : 30000);
    set(BACKDROP, KeyframeFieldId::displacement, bar(72) - 1, 9000);
    for (int32_t n = 72 * 4; n < 88 * 4; ++n) pulse(BACKDROP, KeyframeFieldId::displacement, beat(n), 2000, 16000, TICKS_PER_BEAT - 1);
    set(BACKDROP, KeyframeFieldId::displacement, bar(88), 0);
}

// The grid floor rises from below the frame in the breakdown, the break and the outro.
void floorGrid() {
    show(FLOOR, bar(0), PIC_FLOOR);
    const int32_t hidden = 240, shown = 144;
    const double spans[3][2] = {{32, 46}, {64, 71.5}, {88, 0}};
    rect(FLOOR, bar(0), -20, hidden, 360, 96);
    for (const auto& span : spans) {
        rect(FLOOR, bar(span[0]), -20, hidden, 360, 96);
        rect(FLOOR, bar(span[0] + 1), -20, shown, 360, 96);
        if (span[1] == 0) continue;
        rect(FLOOR, bar(span[1]), -20, shown, 360, 96);
        rect(FLOOR, bar(span[1] + 0.5), -20, hidden, 360, 96);
    }
}

// The interference rings drift over the backdrop, see-through.
void moire() {
    show(MOIRE, bar(0), PIC_MOIRE);
    set(MOIRE, KeyframeFieldId::opacity, bar(0), 0);
    rect(MOIRE, bar(8), -440, -30, 400, 300);
    set(MOIRE, KeyframeFieldId::opacity, bar(8), 0);
    set(MOIRE, KeyframeFieldId::opacity, bar(9), 26);
    for (int32_t b = 10; b < 32; b += 2) rect(MOIRE, bar(b), -40 - 30 * (b % 4) / 2, -30, 400, 300);
    set(MOIRE, KeyframeFieldId::opacity, bar(32), 26);
    set(MOIRE, KeyframeFieldId::opacity, bar(33), 0);
    set(MOIRE, KeyframeFieldId::opacity, bar(48), 0);
    set(MOIRE, KeyframeFieldId::opacity, bar(48), 30);
    for (int32_t b = 48; b < 64; b += 2) rect(MOIRE, bar(b), -40 - 30 * (b % 4) / 2, -30 - 10 * (b % 4) / 2, 400, 300);
    set(MOIRE, KeyframeFieldId::opacity, bar(64), 30);
    set(MOIRE, KeyframeFieldId::opacity, bar(64), 0);
    set(MOIRE, KeyframeFieldId::opacity, bar(72), 0);
    set(MOIRE, KeyframeFieldId::opacity, bar(72), 30);
    for (int32_t b = 72; b <= 88; b += 2) rect(MOIRE, bar(b), -40 - 30 * (b % 4) / 2, -30, 400, 300);
    set(MOIRE, KeyframeFieldId::opacity, bar(88), 30);
    set(MOIRE, KeyframeFieldId::opacity, bar(90), 0);
}

// Copper bars swing between the top and the bottom of the frame on every beat.
void copper() {
    show(COPPER, bar(0), PIC_COPPER);
    set(COPPER, KeyframeFieldId::opacity, bar(0), 40);
    rect(COPPER, bar(0), -20, -60, 360, 48);
    const int32_t spans[3][2] = {{16, 32}, {48, 64}, {72, 88}};
    for (const auto& span : spans) {
        rect(COPPER, bar(span[0]), -20, -60, 360, 48);
        for (int32_t n = span[0] * 4 + 1; n < span[1] * 4; ++n) rect(COPPER, beat(n), -20, n % 2 ? 170 : 20, 360, 48);
        rect(COPPER, bar(span[1]), -20, -60, 360, 48);
    }
}

// A ring bursts out of the centre on every bar of the groove and every other beat of the drop
// and the finale: shrunk below its size at first, enlarged past it as it fades.
void ring() {
    show(RING, bar(0), PIC_RING);
    set(RING, KeyframeFieldId::opacity, bar(0), 0);
    place(RING, bar(0), PIC_RING, 160, 120, 12);
    auto burst = [](int32_t tick) {
        place(RING, tick, PIC_RING, 160, 120, 280);
        set(RING, KeyframeFieldId::opacity, tick, 0);
        place(RING, tick, PIC_RING, 160, 120, 12);
        set(RING, KeyframeFieldId::opacity, tick, 56);
        place(RING, tick + 44, PIC_RING, 160, 120, 280);
        set(RING, KeyframeFieldId::opacity, tick + 44, 0);
    };
    for (int32_t b = 16; b < 32; ++b) burst(bar(b));
    for (int32_t n = 48 * 4; n < 64 * 4; n += 2) burst(beat(n));
    for (int32_t n = 72 * 4; n < 88 * 4; n += 2) burst(beat(n));
}

// Three balls circle the logo, drawn larger when they swing to the front; they fly in from
// beyond the frame edge and out again. In the break they bounce on the floor.
void balls() {
    const ObjectIndex ball[3] = {BALL_A, BALL_B, BALL_C};
    for (int i = 0; i < 3; ++i) {
        show(ball[i], bar(0), PIC_BALL);
        set(ball[i], KeyframeFieldId::opacity, bar(0), 0);
        place(ball[i], bar(0), PIC_BALL, 160, -100);
    }
    const int32_t spans[3][2] = {{12, 33}, {48, 64}, {72, 90}};
    for (const auto& span : spans) {
        const int32_t start = bar(span[0]), end = bar(span[1]);
        for (int i = 0; i < 3; ++i) {
            set(ball[i], KeyframeFieldId::opacity, start, 0);
            set(ball[i], KeyframeFieldId::opacity, start, 63);
            for (int32_t t = start; t <= end; t += 8) {
                const double entering = std::min(1.0, double(t - start) / TICKS_PER_BAR);
                const double leaving = std::min(1.0, double(end - t) / TICKS_PER_BAR);
                const double radius = 110.0 + 220.0 * (1.0 - std::min(entering, leaving));
                const double angle = 2.0 * PI * (t - start) / (2.0 * TICKS_PER_BAR) + i * 2.0 * PI / 3.0;
                const int32_t size = int32_t(64.0 + 28.0 * std::sin(angle));
                set(ball[i], KeyframeFieldId::x, t, int32_t(160.0 + radius * std::cos(angle)) - size / 2);
                set(ball[i], KeyframeFieldId::y, t, int32_t(110.0 + radius * 0.45 * std::sin(angle)) - size / 2);
                set(ball[i], KeyframeFieldId::width, t, size);
                set(ball[i], KeyframeFieldId::height, t, size);
            }
            set(ball[i], KeyframeFieldId::opacity, end, 63);
            set(ball[i], KeyframeFieldId::opacity, end, 0);
        }
    }
    // The break: each ball lands on the floor on the beat, squashed for a moment, and bounces.
    for (int i = 0; i < 3; ++i) {
        const int32_t cx = 70 + 90 * i;
        set(ball[i], KeyframeFieldId::opacity, bar(64), 0);
        set(ball[i], KeyframeFieldId::opacity, bar(64), 63);
        rect(ball[i], bar(64), cx - 24, -60, 48, 48);
        for (int32_t n = 64 * 4 + 1; n < 72 * 4; ++n) {
            const int32_t t = beat(n);
            rect(ball[i], t, cx - 28, 214 - 40, 56, 40);
            for (int q = 1; q < 4; ++q) {
                const double p = q / 4.0;
                const int32_t height = int32_t(110.0 * 4.0 * p * (1.0 - p)) + (i == 1 ? 20 : 0);
                rect(ball[i], t + q * TICKS_PER_BEAT / 4, cx - 24, 214 - 48 - height, 48, 48);
            }
        }
        set(ball[i], KeyframeFieldId::opacity, bar(72) - 1, 63);
        set(ball[i], KeyframeFieldId::opacity, bar(72) - 1, 0);
    }
}

// The logo drops in, bounces on the beat, grows in the calm, bursts at the end of the build,
// rides small at the top through the drop and the break, and settles large for the outro.
void logo() {
    show(LOGO, bar(0), PIC_LOGO);
    set(LOGO, KeyframeFieldId::opacity, bar(0), 63);
    place(LOGO, bar(0), PIC_LOGO, 160, -60);
    place(LOGO, bar(2), PIC_LOGO, 160, -60);
    place(LOGO, bar(2) + 48, PIC_LOGO, 160, 112);
    place(LOGO, bar(2) + 64, PIC_LOGO, 160, 92);
    place(LOGO, bar(2) + 80, PIC_LOGO, 160, 100);
    auto beatPulses = [](int32_t fromBar, int32_t toBar, int32_t cy, int32_t percent, int32_t peak) {
        for (int32_t n = fromBar * 4; n < toBar * 4; ++n) {
            place(LOGO, beat(n), PIC_LOGO, 160, cy, percent);
            place(LOGO, beat(n), PIC_LOGO, 160, cy, peak);
            place(LOGO, beat(n) + 14, PIC_LOGO, 160, cy, percent);
        }
    };
    beatPulses(4, 8, 100, 100, 106);
    place(LOGO, bar(8), PIC_LOGO, 160, 100);
    beatPulses(9, 32, 36, 100, 108);
    place(LOGO, bar(32), PIC_LOGO, 160, 36);
    place(LOGO, bar(33), PIC_LOGO, 160, 80);
    place(LOGO, bar(46), PIC_LOGO, 160, 80, 130);
    for (int32_t n = 46 * 16; n < 47 * 16 + 12; ++n) place(LOGO, SAMPLE_START_TICK + n * 8, PIC_LOGO, 160 + (n % 2 ? 3 : -3), 80, 130);
    place(LOGO, bar(47.75), PIC_LOGO, 160, 80, 130);
    set(LOGO, KeyframeFieldId::opacity, bar(47.75), 63);
    place(LOGO, bar(48) - 1, PIC_LOGO, 160, 80, 240);
    set(LOGO, KeyframeFieldId::opacity, bar(48) - 1, 0);
    set(LOGO, KeyframeFieldId::opacity, bar(48), 63);
    beatPulses(48, 72, 22, 60, 66);
    beatPulses(72, 88, 40, 100, 110);
    place(LOGO, bar(88), PIC_LOGO, 160, 40);
    place(LOGO, bar(90), PIC_LOGO, 160, 96, 120);
    place(LOGO, bar(98), PIC_LOGO, 160, 96, 150);
}

// Lines of text slide in from the right, hold, and slide out to the left; the last one rises
// from below and stays.
void text() {
    struct Line {
        int32_t text;
        double from, to;
        int32_t cy;
    };
    const Line lines[] = {{0, 10, 14, 200}, {1, 18, 22, 204}, {2, 26, 30, 204}, {3, 34, 39, 206},
                         {4, 56, 62, 204}, {2, 76, 80, 204}, {1, 82, 86, 204}};
    set(TEXT, KeyframeFieldId::opacity, bar(0), 63);
    // Between two lines the text waits out of sight and then jumps to where the next enters.
    SamplePictureId waiting = PIC_TEXT_FIRST;
    int32_t waitX = 160, waitY = 300;
    place(TEXT, bar(0), waiting, waitX, waitY);
    for (const Line& line : lines) {
        const SamplePictureId picture = SamplePictureId(PIC_TEXT_FIRST + line.text);
        const int32_t w = pictures[picture].width;
        show(TEXT, bar(line.from), picture);
        place(TEXT, bar(line.from), waiting, waitX, waitY);
        place(TEXT, bar(line.from), picture, 320 + w / 2 + 4, line.cy);
        waiting = picture, waitX = -w / 2 - 4, waitY = line.cy;
        place(TEXT, bar(line.from) + TICKS_PER_BEAT, picture, 160, line.cy);
        place(TEXT, bar(line.to) - TICKS_PER_BEAT, picture, 160, line.cy);
        place(TEXT, bar(line.to), picture, -w / 2 - 4, line.cy);
    }
    const SamplePictureId last = PIC_TEXT_LAST;
    show(TEXT, bar(91), last);
    place(TEXT, bar(91), waiting, waitX, waitY);
    place(TEXT, bar(91), last, 160, 260);
    place(TEXT, bar(92), last, 160, 196);
}

// Object 6: a star flare that sparkles on the beat, and the camera and whole-frame passes.
void starAndCamera() {
    show(STAR, bar(0), PIC_STAR);
    set(STAR, KeyframeFieldId::opacity, bar(0), 0);
    place(STAR, bar(0), PIC_STAR, 270, 86);
    for (int32_t n = 6 * 4; n < 8 * 4; ++n) pulse(STAR, KeyframeFieldId::opacity, beat(n), 0, 50, 16);
    place(STAR, bar(8), PIC_STAR, 270, 86);
    place(STAR, bar(32), PIC_STAR, 160, 118);
    for (int32_t n = 32 * 4; n < 46 * 4; ++n) pulse(STAR, KeyframeFieldId::opacity, beat(n), 8, 36, 24);
    place(STAR, bar(46), PIC_STAR, 160, 118);
    set(STAR, KeyframeFieldId::opacity, bar(46), 20);
    place(STAR, bar(48) - 1, PIC_STAR, 160, 118, 340);
    set(STAR, KeyframeFieldId::opacity, bar(48) - 1, 63);
    set(STAR, KeyframeFieldId::opacity, bar(48), 0);
    const int32_t spots[][2] = {{60, 60}, {250, 170}, {270, 50}, {90, 180}, {160, 110}, {40, 140}, {210, 80}};
    for (int32_t n = 72 * 4; n < 88 * 4; ++n) {
        const auto& spot = spots[size_t(n) % std::size(spots)];
        place(STAR, beat(n), PIC_STAR, spot[0], spot[1]);
        pulse(STAR, KeyframeFieldId::opacity, beat(n), 0, 48, 16);
    }

    // Zoom: in close at the start, out to 1:1 over the intro; a punch on the beat wherever the
    // kick plays; a slow push in through the build; a slow pull back over the outro.
    set(STAR, KeyframeFieldId::cameraScale, bar(0), 200000);
    set(STAR, KeyframeFieldId::cameraScale, bar(8), ONE_TO_ONE);
    auto punches = [](int32_t fromBar, int32_t toBar, int32_t every, int32_t depth) {
        for (int32_t n = fromBar * 4; n < toBar * 4; n += every) pulse(STAR, KeyframeFieldId::cameraScale, beat(n), ONE_TO_ONE, ONE_TO_ONE - depth, 20);
    };
    punches(16, 32, 1, 18000);
    set(STAR, KeyframeFieldId::cameraScale, bar(40), 250000);
    set(STAR, KeyframeFieldId::cameraScale, bar(48) - 1, 196000);
    punches(48, 64, 1, 24000);
    punches(64, 72, 2, 14000);
    punches(72, 88, 1, 26000);
    set(STAR, KeyframeFieldId::cameraScale, bar(88), ONE_TO_ONE);
    set(STAR, KeyframeFieldId::cameraScale, bar(99), 290000);

    // Pan: drifting in from the side in the intro, swaying with the bars in the busy parts.
    set(STAR, KeyframeFieldId::cameraX, bar(0), -30 * PIXEL);
    set(STAR, KeyframeFieldId::cameraY, bar(0), 20 * PIXEL);
    set(STAR, KeyframeFieldId::cameraX, bar(8), 0);
    set(STAR, KeyframeFieldId::cameraY, bar(8), 0);
    for (int32_t b = 16; b <= 88; ++b) {
        const SongSection s = sectionOfBar(b);
        const bool sway = s == GROOVE || s == DROP || s == BREAK || s == FINALE;
        const int32_t reach = s == BREAK ? 14 : 8;
        set(STAR, KeyframeFieldId::cameraX, bar(b), sway ? int32_t(reach * PIXEL * std::sin(b * PI / 2.0)) : 0);
        set(STAR, KeyframeFieldId::cameraY, bar(b), s == BREAKDOWN ? int32_t(6 * PIXEL * std::sin(b * PI / 4.0)) : 0);
    }

    // Radial blur: swells in the breakdown, climbing through the build, a hit on the bar later.
    set(STAR, KeyframeFieldId::radialBlurAmount, bar(0), 0);
    for (int32_t b = 32; b < 40; b += 2) {
        set(STAR, KeyframeFieldId::radialBlurAmount, bar(b), 0);
        set(STAR, KeyframeFieldId::radialBlurAmount, bar(b + 1), 26);
        set(STAR, KeyframeFieldId::radialBlurAmount, bar(b + 2), 0);
    }
    set(STAR, KeyframeFieldId::radialBlurAmount, bar(48) - 1, 48);
    set(STAR, KeyframeFieldId::radialBlurAmount, bar(48), 0);
    for (int32_t b = 48; b < 64; b += 2) pulse(STAR, KeyframeFieldId::radialBlurAmount, bar(b), 0, 24, TICKS_PER_BEAT);
    for (int32_t b = 72; b < 88; ++b) pulse(STAR, KeyframeFieldId::radialBlurAmount, bar(b), 0, 30, TICKS_PER_BEAT + 16);

    // Bump lighting: flashes on the beat in the drop and the finale, a steady glow over the floor
    // in the break.
    set(STAR, KeyframeFieldId::bumpLightAmount, bar(0), 0);
    set(STAR, KeyframeFieldId::bumpLightAmount, bar(48), 0);
    for (int32_t n = 48 * 4; n < 64 * 4; ++n) pulse(STAR, KeyframeFieldId::bumpLightAmount, beat(n), 0, 20, 20);
    set(STAR, KeyframeFieldId::bumpLightAmount, bar(64), 0);
    for (int32_t n = 64 * 4; n < 72 * 4; ++n) pulse(STAR, KeyframeFieldId::bumpLightAmount, beat(n), 22, n % 2 ? 28 : 36, 24);
    set(STAR, KeyframeFieldId::bumpLightAmount, bar(72), 0);
    for (int32_t n = 72 * 4; n < 88 * 4; ++n) pulse(STAR, KeyframeFieldId::bumpLightAmount, beat(n), 0, 18, 20);
    set(STAR, KeyframeFieldId::bumpLightAmount, bar(88), 0);
}

// A white flash on the first beat of the big sections; the veil fades the piece in and out.
void flashAndVeil() {
    show(FLASH, bar(0), PIC_WHITE);
    set(FLASH, KeyframeFieldId::opacity, bar(0), 0);
    rect(FLASH, bar(0), -20, -20, 360, 280);
    for (int32_t b : {16, 32, 48, 64, 72, 88}) pulse(FLASH, KeyframeFieldId::opacity, bar(b), 0, 54, 24);

    show(VEIL, bar(0), PIC_SHADE);
    rect(VEIL, bar(0), -20, -20, 360, 280);
    set(VEIL, KeyframeFieldId::opacity, bar(0), 63);
    set(VEIL, KeyframeFieldId::opacity, bar(4), 0);
    set(VEIL, KeyframeFieldId::opacity, bar(47.5), 0);
    set(VEIL, KeyframeFieldId::opacity, bar(48) - 1, 36);
    set(VEIL, KeyframeFieldId::opacity, bar(48), 0);
    set(VEIL, KeyframeFieldId::opacity, bar(96), 0);
    set(VEIL, KeyframeFieldId::opacity, END_TICK - 16, 63);
}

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
        objects[o].layer = LAYERS[o];
        objects[o].tracks[size_t(KeyframeFieldId::imageIndex)].stepped = true;
    }
    backdrop();
    floorGrid();
    moire();
    copper();
    ring();
    balls();
    logo();
    text();
    starAndCamera();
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
    const std::string text = sceneToJson(script, "The sample demo LOCKSTEP, composed by samplescene on the beats of its soundtrack "
                                                 "(32 ticks a beat, 128 a bar, from tick 1000). Compile with: scenetool compile",
                                         names);
    if (!writeFileBytes(argv[1], std::vector<uint8_t>(text.begin(), text.end()))) {
        fprintf(stderr, "samplescene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
