// The capture's PNG frames: written as DIR/frame_NNNNNN.png by writer threads, one per core,
// while the loop composes the next frames. The main thread hands over the source picture; the
// writers enlarge it into the frame's layout, encode and write it. Nothing is allocated per
// frame.
#pragma once
#include <cstdint>
#include <string>

struct CaptureLayout;

// "DIR/frame_NNNNNN.png" for frame `index`.
std::string pngFramePath(const std::string& dir, int64_t index);

// Starts the writers for frames of `layout`, written into `dir`.
void startPngWriters(const std::string& dir, const CaptureLayout& layout);

// Copies the source picture (layout.sourceWidth x sourceHeight pixels, 0x00RRGGBB) into a free
// slot (waiting for one) for the writers; `index` names the file. Returns false once a file
// could not be written (a full disk): the frame is then not queued.
bool queuePngFrame(const uint32_t* source, int64_t index);

// Waits until every queued frame is written and stops the writers. Returns false when any file
// could not be written. Does nothing (returns true) when the writers were not started.
bool finishPngWriters();

// Turns the source picture into the layout's RGB frame (width x height x 3 bytes): every source
// pixel a factor x factor block at (x, y), black elsewhere.
void layoutToRgb(const CaptureLayout& layout, const uint32_t* source, uint8_t* rgb);
