// What a frame costs: each rendering pass on its own, a standard heavy frame composed from the
// renderer's calls on generated pictures as the frame loop composes one, and the table start-up
// in a fresh process.
// Ends with the heavy frame's cost per step and one summary line:
//   heavy frame: <median> us (min <min> us); start-up tables: <median> ms
// `render_bench --heavy-frames N` only composes N heavy frames after a short warm-up, inside
// measuredHeavyFrames, for instruction counts:
//   valgrind --tool=callgrind --toggle-collect='*measuredHeavyFrames*' ./render_bench --heavy-frames 10
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/portable_math.h"
#include "display/convert.h"
#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;

// The renderer every benchmark draws with, created by startRenderer.
Renderer* renderer = nullptr;

// ---- Generated pictures ------------------------------------------------------------------

struct GeneratedPicture {
    std::vector<uint16_t> pixels;
    Picture picture;
};

// A colour gradient on an ellipse, black (transparent) outside it, as a sprite is cut out.
GeneratedPicture makePicture(int32_t width, int32_t height, uint32_t seed) {
    GeneratedPicture result;
    result.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double u = (2.0 * x + 1 - width) / width;
            const double v = (2.0 * y + 1 - height) / height;
            const bool outside = u * u + v * v > 1.0;
            const uint32_t red = uint32_t(x * 31 / width);
            const uint32_t green = uint32_t(y * 63 / height);
            const uint32_t blue = (seed + uint32_t(x + y)) & 0x1F;
            result.pixels[size_t(y) * size_t(width) + size_t(x)] =
                outside ? 0 : uint16_t((red << 11) | (green << 5) | blue | 1);
        }
    }
    result.picture = Picture{width, height, result.pixels.data()};
    return result;
}

std::vector<GeneratedPicture> pictures;
enum PictureIndex { FULL_FRAME, QUARTER, SMALL, LARGE };

void makePictures() {
    pictures.push_back(makePicture(320, 240, 1));  // the frame's size: drawn unscaled or reduced
    pictures.push_back(makePicture(160, 120, 2));  // enlarged
    pictures.push_back(makePicture(64, 48, 3));    // enlarged a lot
    pictures.push_back(makePicture(640, 480, 4));  // twice the frame: the costliest reduction
}

// ---- The standard heavy frame --------------------------------------------------------------

struct HeavyObject {
    int32_t x, y, width, height;
    PictureIndex picture;
    int32_t opacity;
    int32_t displacement;
};

// Unscaled, enlarged, reduced and translucent objects; three of them distort the frame. The
// pictures are at most the frame's size, as the scene's pictures are.
constexpr HeavyObject HEAVY_FRAME_OBJECTS[] = {
    {0, 0, 320, 240, FULL_FRAME, 63, 0},
    {20, 10, 280, 210, QUARTER, 63, 20000},
    {100, 60, 160, 120, FULL_FRAME, 63, 0},
    {-40, -30, 320, 240, FULL_FRAME, 32, 5000},
    {30, 40, 240, 180, SMALL, 40, 0},
    {60, 20, 200, 150, FULL_FRAME, 20, 12000},
    {80, 60, 160, 120, QUARTER, 63, 0},  // object 6: carries the frame's bump lighting and radial blur
    {0, 0, 320, 240, QUARTER, 50, 0},
};
constexpr int32_t HEAVY_FRAME_BUMP_LIGHT = 40;
constexpr int32_t HEAVY_FRAME_RADIAL_BLUR = 63;
// The map window the frame loop distorts through at effect phase 0 (see DisplacementOffsets).
constexpr int32_t MAP_OFFSET_X = 160;
constexpr int32_t MAP_OFFSET_Y = 144;

// The screen image and the display surface of a 32-bit 0x00RRGGBB display, which the last two
// steps fill.
uint32_t screenImage[SCREEN_PIXELS];
uint8_t displaySurface[SCREEN_WIDTH * SCREEN_HEIGHT * 4];


// The steps of a frame, timed one by one for the per-step table.
enum HeavyStep { DRAW, DISPLACEMENT_TABLES, DISPLACEMENT, BUMP_LIGHT, RADIAL_BLUR, SCALE, CONVERT, STEP_COUNT };
constexpr const char* HEAVY_STEP_NAMES[STEP_COUNT] = {
    "DrawImage (8 objects)", "BuildDisplacementTablesForMap (x3)", "ApplyDisplacement (x3)", "ApplyBumpLight",
    "ApplyRadialBlur (x2)",  "scaleToScreen",                "convertRowRgb32 (x480)",
};
static_assert(std::size(HEAVY_STEP_NAMES) == STEP_COUNT);

// Runs `step`, adding its time to stepMicroseconds[which] when that is given.
template <typename Step>
void runStep(double* stepMicroseconds, HeavyStep which, Step step) {
    if (stepMicroseconds == nullptr) {
        step();
        return;
    }
    const Clock::time_point start = Clock::now();
    step();
    stepMicroseconds[which] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The frame loop's composition on the renderer's three work frames: object 6's effects taken,
// the objects drawn in order, each displacement right after its object, bump lighting into the
// spare frame, the radial blur twice, the view and effects reset; then the doubling into the
// screen image and its conversion for a 32-bit display.
void composeHeavyFrame(double* stepMicroseconds = nullptr) {
    Renderer& r = *renderer;
    std::swap(r.currentFrame, r.backFrame);
    r.view = ViewTransform{};  // object 6's camera: the 1:1 view
    r.bumpLightStrength = HEAVY_FRAME_BUMP_LIGHT;
    r.radialBlurStrength = HEAVY_FRAME_RADIAL_BLUR;
    for (const HeavyObject& object : HEAVY_FRAME_OBJECTS) {
        runStep(stepMicroseconds, DRAW, [&] {
            DrawImage(r, r.currentFrame, object.x, object.y, object.x + object.width - 1, object.y + object.height - 1,
                      pictures[object.picture].picture, object.opacity);
        });
        if (object.displacement > 0) {
            runStep(stepMicroseconds, DISPLACEMENT_TABLES, [&] {
                BuildDisplacementTablesForMap(r.displacement, float(object.displacement), float(object.displacement));
            });
            runStep(stepMicroseconds, DISPLACEMENT, [&] {
                int32_t offsetX, offsetY;
                DisplacementOffsets(r.effectPhase, &offsetX, &offsetY);
                ApplyDisplacement(r.kernels, r.displacement, r.currentFrame, r.spareFrame, offsetX, offsetY);
            });
            std::swap(r.currentFrame, r.spareFrame);
        }
    }
    if (r.bumpLightStrength > 0) {
        runStep(stepMicroseconds, BUMP_LIGHT,
                [&] { ApplyBumpLight(r.kernels, r.currentFrame, r.spareFrame, r.bumpLightStrength, r.effectPhase); });
        std::swap(r.currentFrame, r.spareFrame);
    }
    if (r.radialBlurStrength > 0) {
        runStep(stepMicroseconds, RADIAL_BLUR, [&] {
            ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
            ApplyRadialBlur(r.kernels, r.currentFrame, r.radialBlurStrength);
        });
    }
    r.view = ViewTransform{};
    r.radialBlurStrength = 0;
    r.bumpLightStrength = 0;
    runStep(stepMicroseconds, SCALE, [&] { scaleToScreen(screenImage, r.currentFrame); });
    runStep(stepMicroseconds, CONVERT, [] {
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
            convertRowRgb32(screenImage + y * SCREEN_WIDTH, displaySurface + y * SCREEN_WIDTH * 4, SCREEN_WIDTH);
    });
}

// ---- Benchmarks of the passes -------------------------------------------------------------

void BM_DrawImage(benchmark::State& state, PictureIndex picture, int32_t width, int32_t height, int32_t opacity) {
    for (auto _ : state) {
        DrawImage(*renderer, renderer->currentFrame, 0, 0, width - 1, height - 1, pictures[picture].picture, opacity);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_DrawImage, unscaled_opaque, FULL_FRAME, 320, 240, 63);
BENCHMARK_CAPTURE(BM_DrawImage, unscaled_translucent, FULL_FRAME, 320, 240, 32);
BENCHMARK_CAPTURE(BM_DrawImage, enlarged_opaque, QUARTER, 320, 240, 63);
BENCHMARK_CAPTURE(BM_DrawImage, enlarged_translucent, QUARTER, 320, 240, 32);
BENCHMARK_CAPTURE(BM_DrawImage, reduced_opaque, FULL_FRAME, 160, 120, 63);
BENCHMARK_CAPTURE(BM_DrawImage, reduced_translucent, FULL_FRAME, 160, 120, 32);
BENCHMARK_CAPTURE(BM_DrawImage, reduced_from_twice_the_frame, LARGE, 320, 240, 63);

// The start-up builders, in this process (the fresh-process figure is in the summary line).
void BM_BuildTable(benchmark::State& state, void (*build)()) {
    for (auto _ : state) {
        build();
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_BuildTable, radial, BuildRadialTables)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTable, light_map, BuildLightMap)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTable, gray, BuildGrayTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTable, blend, BuildBlendTables)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTable, displacement_map, [] { BuildDisplacementMap(renderer->displacement); })
    ->Unit(benchmark::kMicrosecond);

void BM_BuildDisplacementTables(benchmark::State& state) {
    for (auto _ : state) {
        BuildDisplacementTables(renderer->displacement, 20000.0f, 20000.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildDisplacementTables);

// One sine, the portable one and the C library's: 256 arguments of the tables' range
// (to 36 radians) or the huge ones a tiny period gives (to 2^40), walked in turn.
void BM_Sine(benchmark::State& state, double (*sine)(double), double largest) {
    double arguments[256];
    for (int32_t i = 0; i < 256; ++i) arguments[i] = largest * (i + 0.5) / 256;
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sine(arguments[i++ & 255]));
}
double librarySin(double x) {
    return std::sin(x);
}
BENCHMARK_CAPTURE(BM_Sine, portable, portableSin, 36.0);
BENCHMARK_CAPTURE(BM_Sine, library, librarySin, 36.0);
BENCHMARK_CAPTURE(BM_Sine, portable_huge, portableSin, 0x1p40);
BENCHMARK_CAPTURE(BM_Sine, library_huge, librarySin, 0x1p40);

void BM_ApplyDisplacement(benchmark::State& state) {
    BuildDisplacementTables(renderer->displacement, 20000.0f, 20000.0f);
    for (auto _ : state) {
        ApplyDisplacement(renderer->kernels, renderer->displacement, renderer->currentFrame, renderer->spareFrame,
                          MAP_OFFSET_X, MAP_OFFSET_Y);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyDisplacement);

void BM_ApplyBumpLight(benchmark::State& state) {
    for (auto _ : state) {
        ApplyBumpLight(renderer->kernels, renderer->currentFrame, renderer->spareFrame, HEAVY_FRAME_BUMP_LIGHT,
                       renderer->effectPhase);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyBumpLight);

void BM_ApplyRadialBlur(benchmark::State& state) {
    for (auto _ : state) {
        ApplyRadialBlur(renderer->kernels, renderer->currentFrame, HEAVY_FRAME_RADIAL_BLUR);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyRadialBlur);

void BM_HeavyFrame(benchmark::State& state) {
    for (auto _ : state) {
        composeHeavyFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HeavyFrame)->Unit(benchmark::kMicrosecond);

// ---- Summary measurements -----------------------------------------------------------------

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The engine's renderer start-up: the process-wide tables, a renderer with its buffers and
// tables, and the displacement map. False when an allocation failed.
bool startRenderer() {
    BuildRenderTables();
    renderer = new Renderer();
    const char* what = nullptr;
    size_t bytes = 0;
    if (!rendererCreate(renderer, renderCpuFlags(), &what, &bytes)) {
        std::fprintf(stderr, "render_bench: cannot allocate the %s (%zu bytes)\n", what, bytes);
        return false;
    }
    BuildDisplacementMap(renderer->displacement);
    return true;
}

// Runs the whole table start-up (startRenderer) in a forked child whose tables were never
// touched, as in a freshly started program. Returns milliseconds, or -1 if the child failed.
double startupMillisecondsInFreshProcess() {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(channel[0]);
        const Clock::time_point start = Clock::now();
        if (!startRenderer()) _exit(1);
        const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const bool sent = write(channel[1], &milliseconds, sizeof milliseconds) == ssize_t(sizeof milliseconds);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    double milliseconds = -1;
    if (read(channel[0], &milliseconds, sizeof milliseconds) != ssize_t(sizeof milliseconds)) milliseconds = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return milliseconds;
}

std::vector<double> heavyFrameMicroseconds(int frames) {
    for (int i = 0; i < 20; ++i) composeHeavyFrame();  // warm the caches
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        composeHeavyFrame();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return times;
}

// Median and minimum of every step over `frames` heavy frames.
void printHeavyFrameSteps(int frames) {
    std::vector<double> times[STEP_COUNT];
    for (int i = 0; i < frames; ++i) {
        double stepMicroseconds[STEP_COUNT] = {};
        composeHeavyFrame(stepMicroseconds);
        for (int step = 0; step < STEP_COUNT; ++step) times[step].push_back(stepMicroseconds[step]);
    }
    std::printf("%-30s %10s %10s\n", "heavy frame step", "median us", "min us");
    for (int step = 0; step < STEP_COUNT; ++step)
        std::printf("%-30s %10.1f %10.1f\n", HEAVY_STEP_NAMES[step], median(times[step]),
                    *std::min_element(times[step].begin(), times[step].end()));
}

// The frames that callgrind counts (see the head of this file); kept out of line so that its
// name marks them.
[[gnu::noinline]] void measuredHeavyFrames(int frames) {
    for (int i = 0; i < frames; ++i) composeHeavyFrame();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--heavy-frames") == 0) {
        const int frames = std::atoi(argv[2]);
        if (!startRenderer()) return 1;
        makePictures();
        for (int i = 0; i < 3; ++i) composeHeavyFrame();
        const Clock::time_point start = Clock::now();
        measuredHeavyFrames(frames);
        const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        std::printf("%d heavy frames: %.0f us each\n", frames, frames > 0 ? total / frames : 0.0);
        return 0;
    }

    // First, while this process has not touched any table, so every child starts cold.
    constexpr int STARTUP_RUNS = 15;
    std::vector<double> startupTimes;
    for (int i = 0; i < STARTUP_RUNS; ++i) {
        const double milliseconds = startupMillisecondsInFreshProcess();
        if (milliseconds < 0) {
            std::fprintf(stderr, "render_bench: the start-up child process failed\n");
            return 1;
        }
        startupTimes.push_back(milliseconds);
    }

    if (!startRenderer()) return 1;  // its work frames start black
    makePictures();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printHeavyFrameSteps(500);
    const std::vector<double> frameTimes = heavyFrameMicroseconds(500);
    std::printf("heavy frame: %.0f us (min %.0f us); start-up tables: %.1f ms\n", median(frameTimes),
                *std::min_element(frameTimes.begin(), frameTimes.end()), median(startupTimes));
    return 0;
}
