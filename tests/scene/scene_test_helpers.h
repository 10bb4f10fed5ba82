// A scene owned by one test, at its start-up presets with a 3 x 2 fallback picture in slot 0.
#pragma once
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "scene/scene.h"

class TestScene {
public:
    TestScene() { reset(); }
    ~TestScene() { destroyScene(scene_); }
    TestScene(const TestScene&) = delete;
    TestScene& operator=(const TestScene&) = delete;

    // Drops the scene and starts again from a fresh one.
    void reset() {
        destroyScene(scene_);
        scene_ = createScene();
        if (!scene_) throw std::bad_alloc();
        presetScene(*scene_);
        scene_->imageCount = 1;
        // The scene frees slot 0's pixels with the rest, so they are allocated as a loaded picture's.
        uint16_t* pixels = static_cast<uint16_t*>(malloc(6 * sizeof(uint16_t)));
        if (!pixels) throw std::bad_alloc();
        for (uint16_t k = 0; k < 6; ++k) pixels[k] = uint16_t(k + 1);
        scene_->images[0].picture = Picture{3, 2, pixels};
    }

    Scene& operator*() { return *scene_; }
    Scene* operator->() { return scene_; }

private:
    Scene* scene_ = nullptr;
};
