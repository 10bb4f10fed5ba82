// The fingerprint of a frame that player_capture --hashes prints and the browser build's check
// mode reports, so that any two builds can be compared frame by frame.
#pragma once
#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a over the composed 320x240 frame's 16-bit pixels, each little-endian.
uint64_t frameHash(const uint16_t* frame);

// 64-bit FNV-1a over the 640x480 screen image's 32-bit 0x00RRGGBB pixels, each little-endian.
uint64_t screenHash(const uint32_t* screen);
