/*
 * Finds which kernel instruction sets this processor supports, then fills the kernel table,
 * keeping only the requested flags the processor actually has, before each kernel file sets its
 * entries.
 */
#include "render/kernels.h"

#include "render/kernels_internal.h"

uint32_t renderCpuFlags() {
    uint32_t flags = 0;
#if RENDER_HAVE_AVX2_KERNELS
    // May run before the runtime's own processor probe (from static initialisation).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) flags |= RENDER_CPU_AVX2;
#endif
#if RENDER_HAVE_WASM_SIMD_KERNELS
    flags |= RENDER_CPU_WASM_SIMD128;
#endif
    return flags;
}

void renderKernelsInit(RenderKernels* kernels, uint32_t cpuFlags) {
    // Flags the processor lacks are dropped here, so asking for AVX2 without it gives the plain
    // kernels.
    cpuFlags &= renderCpuFlags();
    initBlitKernels(kernels, cpuFlags);
    initDisplacementKernels(kernels, cpuFlags);
    initBumpKernels(kernels, cpuFlags);
    initRadialKernels(kernels, cpuFlags);
}
