// Puts the global scene back to its start-up presets with a 3 x 2 fallback picture in slot 0.
#pragma once
#include <cstdlib>
#include <cstring>

#include "scene/scene.h"

inline void resetSceneForTest() {
    static uint16_t fallbackPixels[6] = {1, 2, 3, 4, 5, 6};
    for (int32_t k = 0; k < SCENE_CAPACITY; ++k) scene.firstKeyframe[k] = nullptr;
    presetScene();
    scene.imageCount = 1;
    memset(scene.images[0].fileName, 0, sizeof scene.images[0].fileName);
    scene.images[0].picture = Picture{3, 2, fallbackPixels};
    memset(drawOrder, 0, sizeof drawOrder);
}
