// A small libpng writer for every PNG colour type and bit depth, used to make
// the sample images and the test fixtures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pngwrite {

enum ColorType : int { Gray = 0, RGB = 2, Palette = 3, GrayAlpha = 4, RGBA = 6 };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows packed exactly as PNG stores them: samples big-endian, sub-byte
    // samples packed from the most significant bit.
    std::vector<std::uint8_t> pixels;

    std::vector<Rgb> palette;
    std::vector<std::uint8_t> paletteAlpha;      // tRNS for palette images
    std::vector<std::uint16_t> transparentColor; // tRNS for grey (1 value) or RGB (3)

    bool hasResolution = false; // pHYs
    std::uint32_t resX = 0, resY = 0;
    bool resInMetres = true;

    std::string iccName;
    std::vector<std::uint8_t> iccProfile; // iCCP when not empty

    int channels() const;
    std::size_t rowBytes() const;
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * rowBytes(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * rowBytes(); }

    // Allocates zeroed pixels for the current size and format.
    void allocate();
    // Sets one sample (channel c of pixel x in row y) to v, whatever the bit depth.
    void setSample(std::uint32_t x, std::uint32_t y, int c, unsigned v);
    unsigned sample(std::uint32_t x, std::uint32_t y, int c) const;
};

// Encodes the image as PNG. Throws std::runtime_error on a libpng error.
std::vector<std::uint8_t> encode(const Image& image);
// Writes a PNG of the image's size, format and chunks (its pixels are not
// used) to a file, drawing each row as it is needed: images of any size in
// little memory. draw(y, row) fills row y, packed as Image::pixels is.
// Without filtering (all rows filter type None) it is written much faster.
using RowSource = std::function<void(std::uint32_t y, std::uint8_t* row)>;
void writeStreamed(const std::string& path, const Image& image, const RowSource& draw,
                   int level = 6, bool filtered = true);
// Writes the encoded image to a file. Throws std::runtime_error on failure.
void writeFile(const std::string& path, const Image& image);

} // namespace pngwrite
