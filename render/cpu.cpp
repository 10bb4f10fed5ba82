#include "render/cpu.h"

bool CpuHasAvx2() {
#if RENDER_HAVE_AVX2_KERNELS
    // Also runs from static initialisation, possibly before the runtime's own CPU probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool RenderUseAvx2 = CpuHasAvx2();
