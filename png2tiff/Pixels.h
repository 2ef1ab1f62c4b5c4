// Row transforms between what libpng delivers and what the TIFF stores.
#pragma once

#include <array>
#include <cstdint>

namespace png2tiff {

// Composites 8-bit grey+alpha or RGBA over white, giving grey or RGB; out may be in.
void compositeOnWhite(const std::uint8_t* in, std::uint32_t width, int channels, std::uint8_t* out);

// One-bit rows, 1 = black (min-is-white), from grey or palette values of the
// given bit depth that are each black or white.
class BilevelRow {
  public:
    BilevelRow(int bitDepth, const std::array<bool, 256>& black);
    void convert(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) const;

  private:
    int m_bitDepth;
    std::array<bool, 256> m_black;
    std::array<std::uint8_t, 256> m_byteMap{}; // for 1-bit input, a whole byte at once
};

// The 45-degree clustered-dot halftone: 8-bit grey, grey+alpha, RGB or RGBA
// rows (alpha composited on white) to one-bit rows, 1 = black.
class Halftone {
  public:
    Halftone();
    void convert(const std::uint8_t* in, int channels, std::uint32_t width, std::uint32_t y,
                 std::uint8_t* out) const;
    std::uint8_t threshold(std::uint32_t x, std::uint32_t y) const {
        return m_threshold[y % 8][x % 8];
    }

  private:
    std::uint8_t m_threshold[8][8];
};

} // namespace png2tiff
