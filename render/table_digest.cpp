#include "render/table_digest.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fnv1a.h"
#include "render/render.h"

namespace {

// Appends "name hash" for the bytes of a table (every table here holds single bytes or
// little-endian integers on both builds).
void line(std::string& out, const char* name, const Fnv1a& digest) {
    char text[96];
    snprintf(text, sizeof text, "%s %016llx\n", name, static_cast<unsigned long long>(digest.hash));
    out += text;
}

void table(std::string& out, const char* name, const void* data, size_t bytes) {
    Fnv1a digest;
    digest.addBytes(data, bytes);
    line(out, name, digest);
}

// Arguments that reach the far ends of the functions' ranges as well as the usual ones.
constexpr int32_t EXTREMES[] = {INT32_MIN, INT32_MIN + 1, -1000000007, -65536, 65536, 1000000007, INT32_MAX - 1,
                                INT32_MAX};

// A frame of every colour in a varied pattern, as bump lighting's input.
void fillTestFrame(uint16_t* frame) {
    uint32_t state = 12345;
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        state = state * 1103515245u + 12345u;
        frame[i] = uint16_t(state >> 16);
    }
}

}  // namespace

std::string renderTableDigests() {
    BuildRenderTables();
    Renderer* renderer = new Renderer();
    if (!rendererCreate(renderer, 0, nullptr, nullptr)) {
        delete renderer;
        return std::string();
    }
    std::string out;
    table(out, "blend.mix_blue", MixBlue, sizeof MixBlue);
    table(out, "blend.mix_green", MixGreen, sizeof MixGreen);
    table(out, "blend.mix_red", MixRed, sizeof MixRed);
    table(out, "blend.tri_mix_blue", TriMixBlue, sizeof TriMixBlue);
    table(out, "blend.tri_mix_green", TriMixGreen, sizeof TriMixGreen);
    table(out, "blend.tri_mix_red", TriMixRed, sizeof TriMixRed);
    table(out, "bump.gray", GrayTable, sizeof GrayTable);
    table(out, "bump.light_map", LightMap, sizeof LightMap);
    table(out, "radial.self", RadialSelf, sizeof RadialSelf);
    table(out, "radial.inner1", RadialInner1, sizeof RadialInner1);
    table(out, "radial.inner2", RadialInner2, sizeof RadialInner2);

    DisplacementState& d = renderer->displacement;
    BuildDisplacementMap(d);
    table(out, "displacement.map", d.map, sizeof(uint16_t) * DISPLACEMENT_MAP_WIDTH * DISPLACEMENT_MAP_HEIGHT);

    // The tables for amplitudes and periods as scripts give them, from tiny to huge.
    Fnv1a tables;
    const float values[] = {0.0f, 1e-30f, 0.001f, 0.5f, 1.0f, 7.25f, 10.0f, 333.0f, 5000.0f, 12000.0f, 20000.0f,
                            65535.0f, 1e6f, 3.4e38f, -1.0f, -20000.0f, -3.4e38f};
    for (float amplitude : values) {
        for (float period : values) {
            BuildDisplacementTables(d, amplitude, period);
            tables.addBytes(d.displaceX, sizeof d.displaceX);
            tables.addBytes(d.displaceY, sizeof d.displaceY);
        }
    }
    line(out, "displacement.tables", tables);

    Fnv1a offsets;
    std::vector<int32_t> phases;
    for (int32_t phase = -4096; phase < 65536; ++phase) phases.push_back(phase);
    phases.insert(phases.end(), std::begin(EXTREMES), std::end(EXTREMES));
    for (int32_t phase : phases) {
        int32_t x = 0, y = 0;
        DisplacementOffsets(phase, &x, &y);
        offsets.addLittleEndian(uint32_t(x));
        offsets.addLittleEndian(uint32_t(y));
    }
    line(out, "displacement.offsets", offsets);

    Fnv1a strengths;
    std::vector<int32_t> amounts;
    for (int32_t amount = -70000; amount <= 70000; ++amount) amounts.push_back(amount);
    amounts.insert(amounts.end(), std::begin(EXTREMES), std::end(EXTREMES));
    for (int32_t amount : amounts) strengths.addLittleEndian(uint32_t(RadialStrength(amount)));
    line(out, "radial.strength", strengths);

    // The lights' positions enter only through the lit frame: light a test frame at phases
    // spread over the range.
    Fnv1a lit;
    fillTestFrame(renderer->currentFrame);
    std::vector<int32_t> litPhases;
    for (int32_t phase = 0; phase < 720; phase += 7) litPhases.push_back(phase);
    litPhases.insert(litPhases.end(), std::begin(EXTREMES), std::end(EXTREMES));
    for (int32_t phase : litPhases) {
        ApplyBumpLight(renderer->kernels, renderer->currentFrame, renderer->spareFrame, 63, phase);
        lit.addBytes(renderer->spareFrame, sizeof(uint16_t) * FRAME_PIXELS);
    }
    line(out, "bump.lit_frames", lit);

    rendererDestroy(renderer);
    delete renderer;
    return out;
}
