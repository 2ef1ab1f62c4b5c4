// Undoing PNG's row filters (None, Sub, Up, Average, Paeth). A portable
// version works everywhere; where the processor has SSE2, a faster one does
// the same per pixel in vector registers. Both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png2tiff {

enum class UnfilterPath {
    Scalar, // plain C++
    Sse2,   // SSE2 where the build has it, else the same as Scalar
};

// The fastest path this build has, chosen once; tests may set either.
UnfilterPath unfilterPath();
void setUnfilterPath(UnfilterPath path);
// Whether this build has the SSE2 path at all.
bool haveSse2Unfilter();

// Unfilters one row of bytes: out[i] = in[i] + the filter's predictor,
// which looks at out[i - pixelBytes] (to the left), previous[i] (above) and
// previous[i - pixelBytes]. previous is the row above, unfiltered (zeros
// for the first row). in may be out (unfiltered in place). pixelBytes is
// 1 to 8 (a pixel's bytes, at least 1). Returns false for an unknown filter.
bool unfilterRow(int filter, const std::uint8_t* in, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t bytes, int pixelBytes);

} // namespace png2tiff
