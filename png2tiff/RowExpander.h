// What the decoder's modes make of an unfiltered PNG row, as libpng's
// transforms do: palette indices to colours, grey of 1, 2 or 4 bits to 8
// bits, a tRNS colour to an alpha channel, 16-bit samples scaled to 8 bits
// or put in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png2tiff {

struct PngHeader;

// The tRNS colour of a grey or RGB image, as stored.
struct TransparentColour {
    std::uint16_t grey = 0, red = 0, green = 0, blue = 0;
};

class RowExpander {
  public:
    // expand: as libpng's png_set_expand; eightBit: as png_set_scale_16 too;
    // neither: the samples as stored, 16-bit ones in host order.
    RowExpander(const PngHeader& header, const TransparentColour& colour, bool expand,
                bool eightBit);

    std::uint32_t width() const { return m_width; }
    int channels() const { return m_channels; }
    int bitDepth() const { return m_bitDepth; }
    std::size_t rowBytes() const { return m_rowBytes; }
    // The stored row's bytes, and of one pixel (at least one).
    std::size_t pngRowBytes() const { return m_pngRowBytes; }
    int pngPixelBytes() const { return m_pngPixelBytes; }

    enum class Work {
        None,    // the stored row is the result
        Swap,    // the stored row with each 16-bit sample's bytes swapped
        Convert, // another form: convert() makes it
    };
    Work work() const { return m_work; }
    // Swaps the bytes of each 16-bit sample, in place.
    static void swapBytes(std::uint8_t* row, std::size_t bytes);
    // Makes the result of one stored row (Work::Convert).
    void convert(const std::uint8_t* png, std::uint8_t* out) const;

  private:
    std::uint32_t m_width;
    int m_colorType, m_pngBitDepth;
    bool m_transparency, m_eightBit;
    TransparentColour m_colour;
    std::vector<std::uint8_t> m_paletteRgba; // 256 entries of 4 bytes
    int m_channels = 0, m_bitDepth = 0;
    std::size_t m_rowBytes = 0, m_pngRowBytes = 0;
    int m_pngPixelBytes = 1;
    Work m_work = Work::None;
};

} // namespace png2tiff
