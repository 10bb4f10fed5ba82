// Which instruction set the whole-frame passes use. One build runs on every x86-64: the AVX2
// kernels are compiled for AVX2 function by function and only called when the processor has it.
#pragma once

// True when the AVX2 kernels run; set at load time from the processor's features. The tests
// clear it to run the portable code on the same machine; setting it where the processor lacks
// AVX2 would crash.
extern bool RenderUseAvx2;

// Whether this processor (and the operating system) supports AVX2.
bool CpuHasAvx2();

#if defined(__x86_64__) || defined(__i386__)
#define RENDER_HAVE_AVX2_KERNELS 1
// Compiles one function for AVX2 without changing the rest of the file.
#define RENDER_AVX2 __attribute__((target("avx2")))
#else
#define RENDER_HAVE_AVX2_KERNELS 0
#endif
