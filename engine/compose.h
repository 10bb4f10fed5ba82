// The composition of one frame from the scene at a tick.
#pragma once
#include <cstdint>

struct Renderer;
struct Scene;

// Asked between two objects of a frame; true stops the frame there (see composeFrame).
struct FrameInterrupt {
    bool (*requested)(void* context);
    void* context;
};

// Composes the frame at `tick` into renderer.currentFrame: the scene evaluated and its draw
// order rebuilt, object 6's camera and effect strengths taken, the objects drawn in layer order
// each followed by its displacement, then bump lighting and two radial blurs; the view and the
// strengths are reset afterwards. When `interrupt` is given and says so after an object, the
// remaining objects and passes are left out and false is returned: the frame is incomplete, for
// a run that is ending. True for a whole frame.
bool composeFrame(Renderer& renderer, Scene& scene, int32_t tick, const FrameInterrupt* interrupt = nullptr);
