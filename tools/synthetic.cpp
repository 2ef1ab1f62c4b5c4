/*
 * Builds pictures procedurally as in-memory pngwrite::Image values for samples and benchmarks.
 * Each function sets the size and format, allocates zeroed pixels, then fills every sample through
 * setSample from a formula of the pixel's position. Colour values are worked out in 0..1, and
 * quantise clamps and rounds them to 8 or 16 bits. photo adds grain from a small generator with a
 * fixed seed, so its output is the same on every run. photo and lineArt also record a pHYs
 * resolution converted from dots per inch.
 */
#include "synthetic.h"

#include <cmath>
#include <cstdlib>

namespace synthetic {

namespace {

// The state wraps modulo 2^32. Bits 8 to 23 are mapped to -0.5..0.5, and the fixed seed gives each
// new Grain the same sequence.
struct Grain {
    unsigned state = 12345;
    double next() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0 - 0.5;
    }
};

double clampUnit(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// At 8 bits, 0.5 gives 127.5+0.5, which is 128. At 16 bits it gives 32768. Values outside 0..1 are
// clamped first.
unsigned quantise(double unit, int bitDepth) {
    const double top = bitDepth == 16 ? 65535 : 255;
    return unsigned(clampUnit(unit) * top + 0.5);
}

// 72 dpi gives 2834.6, rounded to 2835 per metre; 300 dpi gives 11811.
std::uint32_t perMetre(std::uint32_t dpi) {
    return std::uint32_t(std::lround(dpi / 0.0254));
}

} // namespace

// The layers are a sky gradient, then a sun disc or glow, then a hill silhouette, then water below
// v = 0.74; each later layer overrides the earlier ones. The same grain value goes into all three
// channels, so it changes brightness but not hue.
pngwrite::Image photo(std::uint32_t width, std::uint32_t height, bool alpha, bool sixteenBit) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = alpha ? pngwrite::RGBA : pngwrite::RGB;
    img.bitDepth = sixteenBit ? 16 : 8;
    img.allocate();
    img.hasResolution = true;
    img.resX = img.resY = perMetre(72);
    Grain grain;
    const double w = width, h = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        const double v = y / h;
        const double hillBase = 0.60;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / w;
            double r = 0.98 - 0.35 * v, g = 0.67 + 0.15 * v, b = 0.47 + 0.43 * v;
            // The horizontal offset is scaled by width/height so the sun is round in pixels, with
            // a radius of 0.1 of the height.
            const double sun = std::hypot((u - 0.69) * w / h, v - 0.37);
            if (sun < 0.1) {
                r = 1.0, g = 0.89, b = 0.59;
            } else {
                const double glow = std::exp(-sun * 5.5);
                r += 0.24 * glow, g += 0.16 * glow;
            }
            const double hill =
                hillBase + 0.056 * std::sin(u * 11.7) + 0.028 * std::sin(u * 36.9 + 1.3);
            if (v > hill) {
                const double shade = 0.08 * std::sin(u * 68.0 + v * 40.0);
                r = 0.20 + shade, g = 0.33 + shade, b = 0.27;
            }
            if (v > 0.74) {
                const double wave = 0.05 * std::sin(u * 53.0 + v * 106.0);
                // The glint narrows with depth, from 0.06 either side at v = 0.74 to 0.0275 at v =
                // 1.
                const bool glint = std::abs(u - 0.69) < 0.06 - (v - 0.74) / 8;
                r = 0.16 + wave + (glint ? 0.59 : 0);
                g = 0.27 + wave + (glint ? 0.43 : 0);
                b = 0.43 + wave;
            }
            const double n = grain.next() * 0.04;
            img.setSample(x, y, 0, quantise(r + n, img.bitDepth));
            img.setSample(x, y, 1, quantise(g + n, img.bitDepth));
            img.setSample(x, y, 2, quantise(b + n, img.bitDepth));
            if (alpha) {
                // d is 0 at the centre and 1 at the middle of each edge. The alpha 1.6-d is opaque
                // up to d = 0.6 and about 0.19 at the corners, where d ≈ 1.414.
                const double d = std::hypot(u - 0.5, v - 0.5) / 0.5;
                img.setSample(x, y, 3, quantise(1.6 - d, img.bitDepth));
            }
        }
    }
    return img;
}

// 8-bit grey. The top three fifths hold a ramp from 0 at the left to 255 at the last column; a
// width of 1 divides by 1 instead of 0. Below that are ripples centred at the bottom middle, with
// a period of about 37.7 pixels.
pngwrite::Image greyRamp(std::uint32_t width, std::uint32_t height) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = pngwrite::Gray;
    img.allocate();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            double v = x / double(width > 1 ? width - 1 : 1);
            if (y >= height * 3 / 5)
                v = 0.5 + 0.5 * std::sin(std::hypot(x - width / 2.0, y - double(height)) / 6.0);
            img.setSample(x, y, 0, quantise(v, 8));
        }
    return img;
}

pngwrite::Image poster(std::uint32_t width, std::uint32_t height, int bitDepth,
                       bool withTransparency) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = pngwrite::Palette;
    img.bitDepth = bitDepth;
    // Eight colours. With transparency, entry 7, used for the border, gets alpha 0.
    img.palette = {{0x1d, 0x35, 0x57}, {0xe6, 0x39, 0x46}, {0xf1, 0xfa, 0xee}, {0xa8, 0xda, 0xdc},
                   {0x45, 0x7b, 0x9d}, {0xff, 0xb7, 0x03}, {0x2a, 0x9d, 0x8f}, {0x26, 0x46, 0x53}};
    if (withTransparency)
        img.paletteAlpha = {255, 255, 255, 255, 255, 255, 255, 0};
    img.allocate();
    // The blocks are at least 8 pixels. Indices 0 to 6 cycle diagonally, then the central disc
    // forces 5 and the border forces 7, so the depth must be able to hold 7.
    const std::uint32_t block = std::max<std::uint32_t>(8, width / 8);
    // The border is width/26, at least 1; for a width of 320 it is 12 pixels.
    const std::uint32_t border = std::max<std::uint32_t>(1, width / 26);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            unsigned index = ((x / block) + (y / block)) % 7;
            if (std::hypot(x - width / 2.0, y - height / 2.0) < height / 4.4)
                index = 5;
            if (x < border || y < border || x >= width - border || y >= height - border)
                index = 7;
            img.setSample(x, y, 0, index);
        }
    return img;
}

// A 1-bit grey image where 0 is ink (black) and 1 is paper. It has grid lines every max(10,
// width/8) pixels, rings about 3 pixels thick at 0.1, 0.2 and 0.3 of the width, and the line y =
// 0.75x.
pngwrite::Image lineArt(std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = pngwrite::Gray;
    img.bitDepth = 1;
    img.allocate();
    img.hasResolution = true;
    img.resX = img.resY = perMetre(dpi);
    const double cx = width / 2.0, cy = height / 2.0;
    const std::uint32_t grid = std::max<std::uint32_t>(10, width / 8);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            bool ink = x % grid == 0 || y % grid == 0;
            const double r = std::hypot(x - cx, y - cy);
            for (double ring : {0.1, 0.2, 0.3})
                if (std::abs(r - ring * width) < 1.5)
                    ink = true;
            if (std::abs(double(y) - 0.75 * x) < 1.0)
                ink = true;
            // A block of "text": short dashes in lines.
            if (y > height * 0.8 && y < height * 0.95 && (y / 12) % 2 == 0 && (x / 7) % 5 != 0 &&
                x > width / 10 && x < width * 9 / 10)
                ink = ((x * 7 + y * 3) / 5) % 3 != 0;
            // Inside the dashed text lines the pattern is assigned rather than added, so any grid,
            // ring or diagonal ink there is replaced.
            img.setSample(x, y, 0, ink ? 0 : 1);
        }
    return img;
}

// Geometry is measured in units of size/256, so any size matches the 256-pixel design. Alpha is
// 0.92 within 100 units and falls to 0 at 120, and a ring at 80±6 units brightens red and green.
// For size 256: s = 1, centre 127.5.
pngwrite::Image badge(std::uint32_t size) {
    pngwrite::Image img;
    img.width = img.height = size;
    img.colorType = pngwrite::RGBA;
    img.allocate();
    const double c = (size - 1) / 2.0, s = size / 256.0;
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c) / s;
            const double alpha = d < 100 ? 0.92 : d < 120 ? 0.92 * (120 - d) / 20 : 0;
            const double ring = std::abs(d - 80) < 6 ? 1 : 0;
            img.setSample(x, y, 0, quantise(0.16 + 0.7 * ring + x / (4.0 * 255 * s), 8));
            img.setSample(x, y, 1, quantise(0.47 + 0.4 * ring, 8));
            img.setSample(x, y, 2, quantise(0.78 - y / (3.0 * 255 * s), 8));
            img.setSample(x, y, 3, quantise(alpha, 8));
        }
    return img;
}

} // namespace synthetic
