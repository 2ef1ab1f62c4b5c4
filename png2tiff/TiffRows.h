// The TIFF's rows from the decoder's: copied, composited on white, or made
// one-bit, as the plan says.
#pragma once

#include "Pixels.h"
#include "Plan.h"
#include "PngDecoder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace png2tiff {

class TiffRows {
  public:
    TiffRows(PngDecoder& png, const Plan& plan, std::uint32_t width);

    std::size_t rowBytes() const { return m_rowBytes; }
    // Whether a row ends within a byte. libpng keeps the bits past the last
    // pixel as it finds them in the memory it is given, and they must be zero.
    bool endsWithinAByte() const { return m_endsWithinAByte; }

    // Fills rows [y, y + count) of the TIFF into out; rows come in order.
    void make(std::uint32_t y, std::uint32_t count, std::uint8_t* out);

  private:
    PngDecoder& m_png;
    const Plan& m_plan;
    std::uint32_t m_width;
    std::size_t m_rowBytes;
    bool m_endsWithinAByte;
    BilevelRow m_bilevel;
    std::optional<Halftone> m_halftone; // made only when used: its screen takes a while
    std::vector<std::uint8_t> m_scratch;
};

} // namespace png2tiff
