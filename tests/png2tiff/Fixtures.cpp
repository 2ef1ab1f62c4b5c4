/*
 * These are the shared helpers for the converter tests: reading and writing whole files,
 * describing PNG images and filling them with repeatable noise, and running the png2tiff binary
 * with a chosen compression code.
 */
#include "png2tiff/Fixtures.h"
#include "support/Mounts.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

void writeBytes(const std::string& path, const Bytes& bytes) {
    // trunc replaces any earlier contents rather than adding to them.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readBytes(const std::string& path) {
    // A missing or unreadable file gives an empty vector, the same as an empty file.
    return testsupport::readWholeFile(path).value_or(Bytes());
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

pngwrite::Image imageHeader(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
                            bool interlaced) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = colorType;
    img.bitDepth = bitDepth;
    img.interlaced = interlaced;
    return img;
}

pngwrite::Image noiseImage(int colorType, int bitDepth, std::uint32_t width, std::uint32_t height,
                           unsigned seed, bool interlaced) {
    pngwrite::Image img = imageHeader(width, height, colorType, bitDepth, interlaced);
    img.allocate();
    // The seed is scrambled once, then a linear congruential step runs for each byte, and the byte
    // takes bits 16 to 23 of the state. Unsigned overflow wraps, so the same seed always gives the
    // same pixels.
    unsigned state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : img.pixels) {
        state = state * 1103515245u + 12345u;
        byte = std::uint8_t(state >> 16);
    }
    if (colorType == pngwrite::Palette) {
        // The palette has 2^bitDepth entries, for example 16 at depth 4. The products wrap modulo
        // 256 through the uint8_t conversion.
        for (unsigned i = 0; i < (1u << bitDepth); ++i)
            img.palette.push_back(
                {std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 101)});
    }
    return img;
}

testsupport::RunResult convertWith(const std::string& input, int compression, bool halftone) {
    std::vector<std::string> args = {"-out", "tiff", "-c", std::to_string(compression)};
    if (halftone) {
        args.push_back("-binary");
        args.push_back("halft45");
    }
    // The input path goes after all the options.
    args.push_back(input);
    return testsupport::runProgram(PNG2TIFF, args);
}
