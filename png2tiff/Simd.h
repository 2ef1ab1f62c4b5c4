// Whether this build may use SSE2 (every x86-64 processor has it), with its
// intrinsics when it may.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define PNG2TIFF_HAVE_SSE2 1
#else
#define PNG2TIFF_HAVE_SSE2 0
#endif
