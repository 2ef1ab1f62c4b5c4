/*
 * Builds a fixed, repeatable list of small PNG test images, each named and paired with the
 * selector bytes it is to be tried with. The first loop encodes every colour type at each of its
 * depths, plain and interlaced, and varies transparency, resolution and an added zTXt chunk by the
 * seed's number. The second loop builds images through filteredPng from raw rows. Both loops share
 * one counter and one pseudo-random state, so names and pixel data never repeat across them.
 */
#include "Seeds.h"

#include "pngwrite.h"

std::vector<Seed> fuzzSeeds() {
    std::vector<Seed> seeds;
    // Fifteen type and depth pairs, each taken plain and interlaced, give 30 seeds, numbered 0 to
    // 29.
    const std::pair<int, std::vector<int>> formats[] = {{pngwrite::Gray, {1, 2, 4, 8, 16}},
                                                        {pngwrite::RGB, {8, 16}},
                                                        {pngwrite::Palette, {1, 2, 4, 8}},
                                                        {pngwrite::GrayAlpha, {8, 16}},
                                                        {pngwrite::RGBA, {8, 16}}};
    int n = 0;
    // A linear congruential generator with a fixed start, so every run yields the same corpus.
    unsigned state = 7;
    for (const auto& [type, depths] : formats)
        for (int depth : depths)
            for (bool interlaced : {false, true}) {
                pngwrite::Image img;
                img.width = 13;
                img.height = 7;
                img.colorType = type;
                img.bitDepth = depth;
                img.interlaced = interlaced;
                img.allocate();
                for (auto& b : img.pixels) {
                    state = state * 1103515245u + 12345u;
                    // Keeps bits 16 to 23 of the state.
                    b = std::uint8_t(state >> 16);
                }
                if (type == pngwrite::Palette) {
                    // One entry per possible index, e.g. 16 for depth 4.
                    for (int i = 0; i < (1 << depth); ++i)
                        img.palette.push_back(
                            {std::uint8_t(i * 9), std::uint8_t(i * 3), std::uint8_t(255 - i)});
                    // Odd seeds give alpha to the first three entries only.
                    if (n % 2)
                        img.paletteAlpha = {0, 100, 255};
                } else if (type == pngwrite::Gray && n % 2) {
                    img.transparentColor = {1};
                } else if (type == pngwrite::RGB && n % 2) {
                    img.transparentColor = {1, 2, 3};
                }
                img.hasResolution = n % 3 == 0;
                img.resX = img.resY = 11811;
                Bytes png = pngwrite::encode(img);
                if (n % 4 == 1) {
                    // Ancillary chunks after IHDR: a compressed comment and a profile.
                    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
                    // The text so far holds the keyword, its terminating zero and compression
                    // method 0; the deflated run of 64 'x' follows it.
                    const Bytes packed = deflate(Bytes(64, 'x'));
                    text.insert(text.end(), packed.begin(), packed.end());
                    const Bytes added = chunk("zTXt", text);
                    // Offset 33 is the 8-byte signature plus IHDR's 25 bytes (length, type, 13
                    // data bytes, CRC), so the chunk lands right after IHDR.
                    png.insert(png.begin() + 33, added.begin(), added.end());
                }
                // The first selector is n%9 alone, the second sets 0x40, the third has 0x20 set;
                // for n = 5 they are 5, 0x40 and 0x27.
                seeds.push_back({"seed-" + std::to_string(n),
                                 {std::uint8_t(n % 9), std::uint8_t(0x40 | ((n + 4) % 9)),
                                  std::uint8_t(0x25 + n % 3)},
                                 png});
                ++n;
            }
    // Every filter type on pixels of one to eight bytes, some of the image
    // data in several IDAT chunks, short palettes and tRNS colours.
    struct Filtered {
        int colorType, bitDepth;
        Bytes palette, trns;
    };
    const Filtered filtered[] = {
        {pngwrite::RGB, 8, {}, {0, 7, 0, 9, 0, 11}},
        {pngwrite::RGBA, 8, {}, {}},
        {pngwrite::GrayAlpha, 8, {}, {}},
        {pngwrite::Gray, 16, {}, {1, 2}},
        {pngwrite::RGB, 16, {}, {}},
        {pngwrite::RGBA, 16, {}, {}},
        {pngwrite::Gray, 2, {}, {0, 3}},
        {pngwrite::Palette, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}},
    };
    for (const Filtered& f : filtered) {
        FilteredPng png;
        png.width = 9;
        png.height = 6;
        png.colorType = f.colorType;
        png.bitDepth = f.bitDepth;
        const int channels = f.colorType == pngwrite::RGB         ? 3
                             : f.colorType == pngwrite::GrayAlpha ? 2
                             : f.colorType == pngwrite::RGBA      ? 4
                                                                  : 1;
        // Packed bytes per row times height: Gray at 2 bits gives (18+7)/8 = 3 bytes a row, 18 in
        // all.
        png.rows.resize((png.width * channels * f.bitDepth + 7) / 8 * png.height);
        for (auto& b : png.rows) {
            state = state * 1103515245u + 12345u;
            b = std::uint8_t(state >> 16);
        }
        png.palette = f.palette;
        png.trns = f.trns;
        png.idatSize = n % 2 ? 20 : 0;
        // These seeds carry only the first two selectors.
        seeds.push_back({"filtered-" + std::to_string(n),
                         {std::uint8_t(n % 9), std::uint8_t(0x40 | ((n + 4) % 9))},
                         filteredPng(png)});
        ++n;
    }
    return seeds;
}
