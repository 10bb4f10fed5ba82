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
#include "bench/heavy_frame.h"
#include "display/convert.h"
#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;

// The renderer every benchmark draws with and the heavy frame's pictures, made by
// heavyFrameStart.
HeavyFrameScene bench;

// The map window the frame loop distorts through at effect phase 0 (see DisplacementOffsets).
constexpr int32_t MAP_OFFSET_X = 160;
constexpr int32_t MAP_OFFSET_Y = 144;
constexpr int32_t BUMP_LIGHT_STRENGTH = 40;
constexpr int32_t RADIAL_BLUR_STRENGTH = 63;

// The display surface of a 32-bit 0x00RRGGBB display, which the last step fills.
uint8_t displaySurface[SCREEN_WIDTH * SCREEN_HEIGHT * 4];

// The heavy frame's steps and the conversion of its screen image for a 32-bit display.
constexpr int32_t CONVERT = HEAVY_STEP_COUNT;
constexpr int32_t STEP_COUNT = HEAVY_STEP_COUNT + 1;

void composeFrameForDisplay(double* stepMicroseconds = nullptr) {
    composeHeavyFrame(bench, stepMicroseconds);
    const Clock::time_point start = Clock::now();
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        convertRowRgb32(bench.screen.data() + y * SCREEN_WIDTH, displaySurface + y * SCREEN_WIDTH * 4, SCREEN_WIDTH);
    if (stepMicroseconds)
        stepMicroseconds[CONVERT] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

const char* stepName(int32_t step) { return step == CONVERT ? "convertRowRgb32 (x480)" : HEAVY_STEP_NAMES[step]; }

// ---- Benchmarks of the passes -------------------------------------------------------------

void BM_DrawImage(benchmark::State& state, PictureIndex picture, int32_t width, int32_t height, int32_t opacity) {
    for (auto _ : state) {
        DrawImage(*bench.renderer, bench.renderer->currentFrame, 0, 0, width - 1, height - 1, bench.pictures[picture].picture, opacity);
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
BENCHMARK_CAPTURE(BM_BuildTable, displacement_map, [] { BuildDisplacementMap(bench.renderer->displacement); })
    ->Unit(benchmark::kMicrosecond);

void BM_BuildDisplacementTables(benchmark::State& state) {
    for (auto _ : state) {
        BuildDisplacementTables(bench.renderer->displacement, 20000.0f, 20000.0f);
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
    BuildDisplacementTables(bench.renderer->displacement, 20000.0f, 20000.0f);
    for (auto _ : state) {
        ApplyDisplacement(bench.renderer->kernels, bench.renderer->displacement, bench.renderer->currentFrame, bench.renderer->spareFrame,
                          MAP_OFFSET_X, MAP_OFFSET_Y);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyDisplacement);

void BM_ApplyBumpLight(benchmark::State& state) {
    for (auto _ : state) {
        ApplyBumpLight(bench.renderer->kernels, bench.renderer->currentFrame, bench.renderer->spareFrame, BUMP_LIGHT_STRENGTH,
                       bench.renderer->effectPhase);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyBumpLight);

void BM_ApplyRadialBlur(benchmark::State& state) {
    for (auto _ : state) {
        ApplyRadialBlur(bench.renderer->kernels, bench.renderer->currentFrame, RADIAL_BLUR_STRENGTH);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyRadialBlur);

void BM_HeavyFrame(benchmark::State& state) {
    for (auto _ : state) {
        composeFrameForDisplay();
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
// tables, the displacement map, and the pictures. False when an allocation failed.
bool startRenderer() { return heavyFrameStart(&bench, renderCpuFlags()); }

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
    for (int i = 0; i < 20; ++i) composeFrameForDisplay();  // warm the caches
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        composeFrameForDisplay();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return times;
}

// Median and minimum of every step over `frames` heavy frames.
void printHeavyFrameSteps(int frames) {
    std::vector<double> times[STEP_COUNT];
    for (int i = 0; i < frames; ++i) {
        double stepMicroseconds[STEP_COUNT] = {};
        composeFrameForDisplay(stepMicroseconds);
        for (int step = 0; step < STEP_COUNT; ++step) times[step].push_back(stepMicroseconds[step]);
    }
    std::printf("%-30s %10s %10s\n", "heavy frame step", "median us", "min us");
    for (int step = 0; step < STEP_COUNT; ++step)
        std::printf("%-30s %10.1f %10.1f\n", stepName(step), median(times[step]),
                    *std::min_element(times[step].begin(), times[step].end()));
}

// The frames that callgrind counts (see the head of this file); kept out of line so that its
// name marks them.
[[gnu::noinline]] void measuredHeavyFrames(int frames) {
    for (int i = 0; i < frames; ++i) composeFrameForDisplay();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--heavy-frames") == 0) {
        const int frames = std::atoi(argv[2]);
        if (!startRenderer()) return 1;
        for (int i = 0; i < 3; ++i) composeFrameForDisplay();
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
