// Keyframe tracks for composing a scene in code: every animated field of an object is a list of
// (tick, value) points joined by straight lines, like the player's own interpolation. Two points
// at one tick make a jump. An object's keyframes are taken at every tick where any of its tracks
// has a point, so the player reproduces each track exactly (to the truncation of its integer
// arithmetic).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/keyframe_fields.h"

struct Track {
    std::vector<std::pair<int32_t, int32_t>> points;  // sorted by tick; equal ticks in the order given
    bool stepped = false;                              // holds each value until the next point (image index)
};

struct ComposedObject {
    std::string name;
    int32_t layer = 0;
    Track tracks[KEYFRAME_FIELD_COUNT];
};

// Adds a point; points at the same tick keep the order in which they were added.
void key(Track& track, int32_t tick, int32_t value);

// Value of the track at `tick`; `fallback` when the track is empty.
int32_t valueAt(const Track& track, int32_t tick, int32_t fallback);

// The object's keyframes from `startTick` on: one at startTick and one at every point of every
// track, plus one a tick before every jump of a smooth track.
std::vector<KeyframeRecord> keyframesOf(const ComposedObject& object, int32_t startTick);
