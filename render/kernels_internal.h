// Inside render/ only: how the kernel files compile their instruction-set versions and hand
// them to renderKernelsInit. One build runs on every x86-64: the AVX2 kernels are compiled for
// AVX2 function by function and only put in the table when the processor has it; a
// WebAssembly module built with SIMD has its 128-bit kernels compiled in throughout.
#pragma once
#include <cstdint>

#include "render/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define RENDER_HAVE_AVX2_KERNELS 1
// Compiles one function for AVX2 without changing the rest of the file.
#define RENDER_AVX2 __attribute__((target("avx2")))
#else
#define RENDER_HAVE_AVX2_KERNELS 0
#endif

// The WebAssembly SIMD kernels exist only in a module compiled with -msimd128.
#if defined(__wasm_simd128__)
#define RENDER_HAVE_WASM_SIMD_KERNELS 1
#else
#define RENDER_HAVE_WASM_SIMD_KERNELS 0
#endif

// Each kernel file fills its entries: the plain ones always, then those of every feature set
// in `cpuFlags` (already limited to this processor's).
void initBlitKernels(RenderKernels* kernels, uint32_t cpuFlags);
void initDisplacementKernels(RenderKernels* kernels, uint32_t cpuFlags);
void initBumpKernels(RenderKernels* kernels, uint32_t cpuFlags);
void initRadialKernels(RenderKernels* kernels, uint32_t cpuFlags);
