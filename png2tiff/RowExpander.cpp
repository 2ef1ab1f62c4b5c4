/*
 * Turns one unfiltered PNG row into the form a decoder mode asks for. The constructor works out
 * two layouts from the header: the stored row (pngRowBytes, pngPixelBytes) and the result row
 * (channels, bitDepth, rowBytes). From the two it picks the Work a caller must do. For a palette
 * image being expanded it also builds a 256-entry RGBA table once, so that convert() is a table
 * lookup per pixel. convert() handles Work::Convert in four cases, tried in order: palette, grey
 * below 8 bits, 8-bit samples and 16-bit samples.
 */
#include "RowExpander.h"

#include "PngDecoder.h"

#include <algorithm>
#include <cstring>

namespace png2tiff {

namespace {

// Samples per stored pixel by PNG colour type: 2 is RGB, 4 is grey with alpha and 6 is RGBA.
int storedChannels(int colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1; // grey, palette
    }
}

// libpng's rounding of a 16-bit sample to 8 bits: round(v * 255 / 65535).
inline std::uint8_t scaleTo8(unsigned high, unsigned low) {
    const int v = int(high);
    // For example high 0x00 and low 0xff: (255 + 128) * 65535 >> 24 is 1, so the result is 1,
    // which matches round(255 * 255 / 65535).
    return std::uint8_t(v + (((int(low) - v + 128) * 65535) >> 24));
}

} // namespace

RowExpander::RowExpander(const PngHeader& h, const TransparentColour& colour, bool expand,
                         bool eightBit)
    : m_width(h.width), m_colorType(h.colorType), m_pngBitDepth(h.bitDepth),
      m_transparency(h.hasTransparency), m_eightBit(eightBit), m_colour(colour) {
    const int stored = storedChannels(h.colorType);
    // Rounded up to whole bytes: a 5-pixel, 1-bit grey row takes (5 + 7) / 8 = 1 byte.
    m_pngRowBytes = (std::size_t(h.width) * stored * h.bitDepth + 7) / 8;
    // Depths below 8 give 0 here, so the max keeps it at 1; 16-bit RGB gives 6.
    m_pngPixelBytes = std::max(1, stored * h.bitDepth / 8);
    m_channels = stored;
    m_bitDepth = h.bitDepth;
    if (expand) {
        if (h.colorType == 3) {
            m_channels = h.hasTransparency ? 4 : 3;
            m_bitDepth = 8;
            // libpng's palette has 256 entries, black past the file's; an
            // index past the tRNS entries is opaque.
            m_paletteRgba.assign(256 * 4, 0);
            for (std::size_t i = 0; i < 256; ++i) {
                if (i < h.palette.size()) {
                    m_paletteRgba[i * 4] = h.palette[i].red;
                    m_paletteRgba[i * 4 + 1] = h.palette[i].green;
                    m_paletteRgba[i * 4 + 2] = h.palette[i].blue;
                }
                m_paletteRgba[i * 4 + 3] = i < h.paletteAlpha.size() ? h.paletteAlpha[i] : 255;
            }
        } else {
            // Grey of 1, 2 or 4 bits becomes 8 bits, while 16 bits stay 16 unless eightBit lowers
            // them below.
            m_bitDepth = std::max(8, h.bitDepth);
            // libpng takes a tRNS colour only for grey and RGB.
            m_transparency = h.hasTransparency && (h.colorType == 0 || h.colorType == 2);
            if (m_transparency)
                m_channels += 1;
        }
    } else {
        // Without expand no alpha channel is added, so the tRNS tests in convert() never fire.
        m_transparency = false;
    }
    if (eightBit)
        m_bitDepth = 8;
    m_rowBytes = (std::size_t(h.width) * m_channels * m_bitDepth + 7) / 8;
    const bool sameForm = m_channels == stored && m_bitDepth == h.bitDepth;
    // A 16-bit row in the same form still needs each sample's bytes swapped, because PNG stores
    // the high byte first.
    m_work = !sameForm ? Work::Convert : m_bitDepth == 16 ? Work::Swap : Work::None;
}

void RowExpander::swapBytes(std::uint8_t* row, std::size_t bytes) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const std::uint8_t t = row[i];
        row[i] = row[i + 1];
        row[i + 1] = t;
    }
}

void RowExpander::convert(const std::uint8_t* png, std::uint8_t* out) const {
    const std::uint32_t width = m_width;
    const int depth = m_pngBitDepth;
    if (m_colorType == 3) {
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        const std::uint8_t* rgba = m_paletteRgba.data();
        const bool alpha = m_channels == 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the high bits: at depth 2, pixel 5 is in byte 1, shifted
            // right by 8 - 2 * 2 = 4.
            const unsigned index =
                depth == 8 ? png[x]
                           : (png[x / perByte] >> (8 - depth * (int(x % perByte) + 1))) & mask;
            std::memcpy(out, rgba + index * 4, 3);
            if (alpha)
                out[3] = rgba[index * 4 + 3];
            out += m_channels;
        }
        return;
    }
    if (depth < 8) { // grey of 1, 2 or 4 bits
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        // Spreads the levels over 0 to 255: depth 2 gives 85, so 3 maps to 255; depth 4 gives 17.
        const unsigned scale = 255 / mask;
        const unsigned transparent = m_colour.grey & mask;
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned v = (png[x / perByte] >> (8 - depth * (int(x % perByte) + 1))) & mask;
            *out++ = std::uint8_t(v * scale);
            if (m_transparency)
                *out++ = v == transparent ? 0 : 255;
        }
        return;
    }
    const int stored = storedChannels(m_colorType);
    if (depth == 8) {
        // Only a tRNS colour changes 8-bit samples.
        const std::uint8_t key[3] = {std::uint8_t(stored == 1 ? m_colour.grey : m_colour.red),
                                     std::uint8_t(m_colour.green), std::uint8_t(m_colour.blue)};
        for (std::uint32_t x = 0; x < width; ++x) {
            std::memcpy(out, png, std::size_t(stored));
            out += stored;
            if (m_transparency)
                *out++ = std::memcmp(png, key, std::size_t(stored)) == 0 ? 0 : 255;
            png += stored;
        }
        return;
    }
    // 16 bits: scaled to 8, or kept in host order, with an alpha from the tRNS colour.
    const std::uint16_t key[3] = {stored == 1 ? m_colour.grey : m_colour.red, m_colour.green,
                                  m_colour.blue};
    for (std::uint32_t x = 0; x < width; ++x) {
        // Starts false when there is no alpha, so it stays false; otherwise every channel must
        // equal the key.
        bool match = m_transparency;
        for (int c = 0; c < stored; ++c) {
            const unsigned high = png[2 * c], low = png[2 * c + 1];
            match = match && (high << 8 | low) == key[c];
            // Unscaled samples are written low byte first.
            if (m_eightBit) {
                *out++ = scaleTo8(high, low);
            } else {
                *out++ = std::uint8_t(low);
                *out++ = std::uint8_t(high);
            }
        }
        if (m_transparency) {
            const std::uint8_t alpha = match ? 0 : 255;
            *out++ = alpha;
            // A 16-bit alpha is two equal bytes, either 0x0000 or 0xffff.
            if (!m_eightBit)
                *out++ = alpha;
        }
        png += 2 * stored;
    }
}

} // namespace png2tiff
