// Writes a large PNG row by row, in little memory: a smooth landscape-like
// picture of any size, format and interlacing, for benchmarks and for
// trying the converter's memory bounds.
// Usage: bigpng <out.png> <width> <height> <grey8|rgb8|rgba8|rgba16> [--interlaced]
#include "pngwrite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Exits with 2 for bad arguments and 1 when writing fails. The picture is drawn row by row inside
// writeStreamed, so memory grows with the width rather than the height.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bigpng <out.png> <width> <height> <grey8|rgb8|rgba8|rgba16> "
                             "[--interlaced]\n");
        return 2;
    }
    pngwrite::Image image;
    // strtoul gives 0 for text that is not a number, so bad sizes are caught by the zero check
    // below.
    image.width = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    image.height = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
    const std::string format = argv[4];
    // Any name that is not grey8 or rgb8 maps to RGBA here. Unknown names are only rejected by the
    // check that follows.
    image.colorType = format == "grey8"  ? pngwrite::Gray
                      : format == "rgb8" ? pngwrite::RGB
                                         : pngwrite::RGBA;
    image.bitDepth = format == "rgba16" ? 16 : 8;
    image.interlaced = argc > 5 && std::string(argv[5]) == "--interlaced";
    if (image.width == 0 || image.height == 0 ||
        (format != "grey8" && format != "rgb8" && format != "rgba8" && format != "rgba16")) {
        std::fprintf(stderr, "bigpng: bad size or format\n");
        return 2;
    }
    const int channels = image.channels();
    // top is the full-scale sample value, so every channel value in 0..1 maps onto the whole
    // sample range.
    const unsigned top = image.bitDepth == 16 ? 65535 : 255;
    // What depends on the column alone is worked out once.
    std::vector<double> u(image.width), hill(image.width), dx2(image.width);
    for (std::uint32_t x = 0; x < image.width; ++x) {
        u[x] = double(x) / image.width;
        hill[x] = 0.6 + 0.08 * std::sin(u[x] * 9.0) + 0.04 * std::sin(u[x] * 23.0 + 1.0);
        dx2[x] = (u[x] - 0.5) * (u[x] - 0.5);
    }
    // writeStreamed calls draw for each row it needs. u, hill and dx2 come from the per-column
    // tables, and v and dy2 are worked out once per row.
    auto draw = [&](std::uint32_t y, std::uint8_t* row) {
        const double v = double(y) / image.height;
        const double dy2 = (v - 0.5) * (v - 0.5);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const bool ground = v > hill[x];
            const double r = ground ? 0.20 + 0.2 * u[x] : 0.35 + 0.4 * v;
            const double g = ground ? 0.45 - 0.2 * (v - hill[x]) : 0.55 + 0.3 * v;
            const double b = ground ? 0.15 : 0.95 - 0.2 * v;
            // Alpha falls with the distance d from the centre. 1.6-2.4d is clamped to 0..1, so
            // pixels are opaque up to d = 0.25 and fully transparent from d ≈ 0.667.
            const double alpha = std::min(1.0, std::max(0.0, 1.6 - 2.4 * std::sqrt(dx2[x] + dy2)));
            // Grey uses luma weights 0.3/0.59/0.11 in slot 0. RGB takes the first three slots, and
            // RGBA adds alpha as the fourth.
            const double values[4] = {channels == 1 ? 0.3 * r + 0.59 * g + 0.11 * b : r, g, b,
                                      alpha};
            for (int c = 0; c < channels; ++c) {
                // Adding 0.5 before truncation rounds to the nearest value. For example, 0.5 at 8
                // bits gives 128.
                const unsigned sample = unsigned(values[c] * top + 0.5);
                const std::size_t at = std::size_t(x) * channels + c;
                // 16-bit samples go high byte first, as PNG stores them.
                if (image.bitDepth == 16) {
                    row[at * 2] = std::uint8_t(sample >> 8);
                    row[at * 2 + 1] = std::uint8_t(sample);
                } else {
                    row[at] = std::uint8_t(sample);
                }
            }
        }
    };
    try {
        // Compression level 6, with filtering left on.
        pngwrite::writeStreamed(argv[1], image, draw, 6);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bigpng: %s\n", e.what());
        return 1;
    }
    return 0;
}
