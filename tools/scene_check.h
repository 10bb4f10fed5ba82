// The rules a scene must keep for the player to show it as its author meant, checked with
// messages in the author's terms (objects, keyframes, layers, image slots).
#pragma once
#include <string>
#include <vector>

#include "tools/script_data.h"

struct Problem {
    std::string path;  // where it lies in the JSON form ("objects[3].keyframes[5].time"), for line numbers
    std::string text;
};

// Every broken rule of `script`: counts over the capacity, image slots without a usable file
// name (none, unterminated, absolute, or with a ".." that climbs out of the demo directory), keyframes out of time order or away from the start tick, layers that are not a
// permutation, image indices outside the table, opacities and object 6's effect strengths out
// of range, and steps too large for the player's 32-bit interpolation.
std::vector<Problem> checkScene(const ScriptData& script);
