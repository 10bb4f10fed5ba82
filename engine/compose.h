// The composition of one frame from the scene at a tick.
#pragma once
#include <cstdint>

struct Renderer;
struct Scene;

// Composes the frame at `tick` into renderer.currentFrame: the scene evaluated and its draw
// order rebuilt, object 6's camera and effect strengths taken, the objects drawn in layer order
// each followed by its displacement, then bump lighting and two radial blurs; the view and the
// strengths are reset afterwards.
void composeFrame(Renderer& renderer, Scene& scene, int32_t tick);
