// The record icon, drawn from code at any size: a vinyl record seen from above. A near-black
// disc with lighter groove rings, an orange label with a darker ring at its edge, and the spindle
// hole in the middle; everything outside the disc and the hole are transparent. No SDL, so the
// build-time tool that writes the icon theme's PNG files draws it with the window icon's code.
#pragma once
#include <cstdint>
#include <vector>

// The window icon's size; the geometry is laid out on this grid and scaled to any other size.
constexpr int RECORD_ICON_BASE_SIZE = 32;

// The record drawn size x size, row after row, as 0xAARRGGBB with straight (not premultiplied)
// alpha. Each pixel is the average of samples x samples points spread evenly over it, which
// smooths the edges of large icons; 1 sample gives the hard-edged pixels of the window icon.
std::vector<uint32_t> drawRecordIcon(int size, int samples);
