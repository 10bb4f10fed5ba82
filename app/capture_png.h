// The capture's PNG frames: written as DIR/frame_NNNNNN.png by writer threads while the loop
// composes the next frames. The main thread hands frames over; nothing is allocated per frame.
#pragma once
#include <cstdint>
#include <string>

// Starts the writers for frames of width x height 8-bit RGB pixels, written into `dir`.
void startPngWriters(const std::string& dir, int32_t width, int32_t height);

// Copies the frame into a free slot (waiting for one) for the writers; `index` names the file.
void queuePngFrame(const uint8_t* rgb, int64_t index);

// Waits until every queued frame is written and stops the writers. Returns false when any file
// could not be written. Does nothing (returns true) when the writers were not started.
bool finishPngWriters();
