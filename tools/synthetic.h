// Synthetic images of every kind, drawn procedurally: the installed samples,
// the benchmark corpus and the test fixtures all come from here.
#pragma once

#include "pngwrite.h"

namespace synthetic {

// A photo-like landscape: sky gradient, sun, hills, water and a little grain.
// With alpha, a soft-edged vignette of transparency; with sixteenBit, 16-bit samples.
pngwrite::Image photo(std::uint32_t width, std::uint32_t height, bool alpha = false,
                      bool sixteenBit = false);
// 8-bit grey: a ramp over the top and ripples below.
pngwrite::Image greyRamp(std::uint32_t width, std::uint32_t height);
// A 4- or 8-bit palette poster of flat colour blocks; the border colour is
// transparent when withTransparency.
pngwrite::Image poster(std::uint32_t width, std::uint32_t height, int bitDepth,
                       bool withTransparency);
// A black-and-white page: ruled grid, circles and lines, one bit per pixel.
pngwrite::Image lineArt(std::uint32_t width, std::uint32_t height, std::uint32_t dpi);
// A glassy RGBA badge with a soft transparent edge.
pngwrite::Image badge(std::uint32_t size);

} // namespace synthetic
