/*
 * Turns decoded PNG rows into TIFF rows: it composites alpha over white, packs black-and-white
 * samples of any bit depth into one-bit rows, and screens 8-bit rows to one bit with an 8x8
 * threshold tile. Both classes do their table work once in the constructor, so convert runs per
 * row without allocation. Each one-bit output is packed most significant bit first, with 1 meaning
 * black.
 */
#include "Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace png2tiff {

namespace {

// Blends over 255 with rounding. Alpha 255 returns the value unchanged and alpha 0 returns 255;
// value 0 at alpha 128 gives (32385 + 127) / 255 = 127.
inline std::uint8_t overWhite(unsigned value, unsigned alpha) {
    return std::uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The weights sum to 1000 and the 500 rounds, so white stays exactly 255 and black exactly 0.
inline std::uint8_t luma(unsigned r, unsigned g, unsigned b) {
    return std::uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

} // namespace

// In-place use works because each pixel's output is no wider than its input, so writes never
// overtake reads. Channel counts other than 2 and 4 leave out untouched.
void compositeOnWhite(const std::uint8_t* in, std::uint32_t width, int channels,
                      std::uint8_t* out) {
    if (channels == 2) {
        for (std::uint32_t x = 0; x < width; ++x, in += 2)
            *out++ = overWhite(in[0], in[1]);
    } else if (channels == 4) {
        for (std::uint32_t x = 0; x < width; ++x, in += 4) {
            out[0] = overWhite(in[0], in[3]);
            out[1] = overWhite(in[1], in[3]);
            out[2] = overWhite(in[2], in[3]);
            out += 3;
        }
    }
}

// Precomputes, for each input byte of eight 1-bit samples, the output byte. With only value 0
// black, 0x0F maps to 0xF0.
BilevelRow::BilevelRow(int bitDepth, const std::array<bool, 256>& black)
    : m_bitDepth(bitDepth), m_black(black) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint8_t mapped = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (m_black[(byte >> (7 - bit)) & 1])
                mapped |= std::uint8_t(0x80 >> bit);
        m_byteMap[byte] = mapped;
    }
}

void BilevelRow::convert(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) const {
    const std::size_t outBytes = (std::size_t(width) + 7) / 8;
    if (m_bitDepth == 1) {
        for (std::size_t i = 0; i < outBytes; ++i)
            out[i] = m_byteMap[in[i]];
    } else {
        std::memset(out, 0, outBytes);
        const unsigned mask = (1u << m_bitDepth) - 1;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * m_bitDepth;
            // Samples are packed most significant bit first. At depth 4, x = 3 gives bit 12, so it
            // takes the low nibble of in[1].
            const unsigned value = (in[bit / 8] >> (8 - m_bitDepth - bit % 8)) & mask;
            if (m_black[value])
                out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    // The byte map can set the pad bits black, so they are cleared. Width 10 keeps the mask 0xC0.
    if (width % 8) // padding bits stay white
        out[outBytes - 1] &= std::uint8_t(0xff << (8 - width % 8));
}

Halftone::Halftone() {
    // Dots sit on a lattice turned by 45 degrees: (0,0) and (4,4) in every
    // 8x8 tile. Pixels nearest a dot centre turn black first, so the dots
    // grow as the grey darkens; the thresholds lie strictly between 0 and
    // 255, so pure black and pure white stay exact.
    std::vector<std::tuple<double, int, int>> order;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double nearest = 1e9;
            // The candidate centres span the neighbouring tiles, so a pixel near a tile edge finds
            // its nearest dot across the boundary.
            for (int cy = -8; cy <= 16; cy += 4)
                for (int cx = -8; cx <= 16; cx += 4)
                    if (((cx + cy) / 4) % 2 == 0)
                        nearest = std::min(nearest, std::hypot(x + 0.5 - cx, y + 0.5 - cy));
            order.emplace_back(nearest, y, x);
        }
    // Tuples compare on distance, then y, then x, so equal distances still get a fixed order.
    std::sort(order.begin(), order.end());
    for (int rank = 0; rank < 64; ++rank) {
        const auto [distance, y, x] = order[std::size_t(rank)];
        (void)distance;
        // Rank 0 gets 253 and rank 63 gets 2. Grey 255 therefore never turns black, and grey 0
        // always does.
        m_threshold[y][x] = std::uint8_t(std::lround(255.0 - (rank + 0.5) * 255.0 / 64.0));
    }
}

void Halftone::convert(const std::uint8_t* in, int channels, std::uint32_t width, std::uint32_t y,
                       std::uint8_t* out) const {
    std::memset(out, 0, (std::size_t(width) + 7) / 8);
    const std::uint8_t* thresholds = m_threshold[y % 8];
    for (std::uint32_t x = 0; x < width; ++x, in += channels) {
        unsigned grey;
        switch (channels) {
        case 1:
            grey = in[0];
            break;
        case 2:
            grey = overWhite(in[0], in[1]);
            break;
        case 3:
            grey = luma(in[0], in[1], in[2]);
            break;
        // Any other channel count is read as RGBA.
        default:
            grey = luma(overWhite(in[0], in[3]), overWhite(in[1], in[3]), overWhite(in[2], in[3]));
        }
        if (grey < thresholds[x % 8])
            out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
}

} // namespace png2tiff
