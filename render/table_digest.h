// Fingerprints of everything the renderer computes with floating-point library functions: the
// start-up tables, and the per-frame quantities over sweeps of their arguments. Two builds of
// the engine (native and WebAssembly) whose digests agree compute the same tables, so their
// frames can differ only through the kernels, which have their own checks.
#pragma once
#include <string>

// One line per table or sweep, "NAME HASH\n" with a 16-digit hexadecimal 64-bit FNV-1a of its
// entries in order. Builds the process-wide tables (BuildRenderTables) and allocates a renderer
// for the duration of the call; returns an empty string when that allocation fails.
std::string renderTableDigests();
