// The plain versions of the optimised passes, as first written: one pixel at a time, straight
// from their formulas. The tests compare the engine's passes with these on many inputs.
#pragma once
#include <cstdint>

#include "render/render.h"

namespace reference {

void ApplyRadialBlur(uint16_t* frame, int32_t amount);
void ApplyBumpLight(const uint16_t* source, uint16_t* destination, int32_t strength, int32_t effectPhase);
void ApplyDisplacement(const DisplacementState& displacement, const uint16_t* source, uint16_t* destination,
                       int32_t mapOffsetX, int32_t mapOffsetY);
// Visits every position of a reducing rectangle, on-screen or not: use it only where that
// stays small.
void DrawImage(ViewTransform view, uint16_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const Picture& picture, int32_t opacity);

}  // namespace reference
