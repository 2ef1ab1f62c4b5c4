// Writes the fuzzer's seed corpus: small PNGs of every colour type, bit
// depth and interlacing, some with ancillary chunks, each behind a selector byte.
// Usage: make_seeds <folder>
#include "pngwrite.h"
#include "support/PngBytes.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void save(const std::string& path, std::uint8_t selector, const Bytes& png) {
    std::ofstream file(path, std::ios::binary);
    file.put(char(selector));
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::pair<int, std::vector<int>> formats[] = {{pngwrite::Gray, {1, 2, 4, 8, 16}},
                                                        {pngwrite::RGB, {8, 16}},
                                                        {pngwrite::Palette, {1, 2, 4, 8}},
                                                        {pngwrite::GrayAlpha, {8, 16}},
                                                        {pngwrite::RGBA, {8, 16}}};
    int n = 0;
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
                    b = std::uint8_t(state >> 16);
                }
                if (type == pngwrite::Palette) {
                    for (int i = 0; i < (1 << depth); ++i)
                        img.palette.push_back(
                            {std::uint8_t(i * 9), std::uint8_t(i * 3), std::uint8_t(255 - i)});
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
                    const Bytes packed = deflate(Bytes(64, 'x'));
                    text.insert(text.end(), packed.begin(), packed.end());
                    const Bytes added = chunk("zTXt", text);
                    png.insert(png.begin() + 33, added.begin(), added.end());
                }
                for (std::uint8_t selector :
                     {std::uint8_t(n % 9), std::uint8_t(0x40 | ((n + 4) % 9)),
                      std::uint8_t(0x25 + n % 3)}) {
                    save(dir + "/seed-" + std::to_string(n) + "-" + std::to_string(selector),
                         selector, png);
                }
                ++n;
            }
    return 0;
}
