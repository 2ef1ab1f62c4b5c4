/*
 * Builds PNG byte streams by hand. chunk() frames data with a big-endian length, the type and a
 * zlib CRC, and operator+ concatenates the pieces. deflate() makes the zlib streams for the IDAT,
 * iCCP and zTXt payloads. filteredPng() applies each row's filter itself before compressing.
 */
#include "support/PngBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes chunk(const char type[4], const Bytes& data) {
    Bytes out;
    const std::uint32_t length = std::uint32_t(data.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(std::uint8_t(length >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, as PNG requires.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    for (int shift : {24, 16, 8, 0})
        out.push_back(std::uint8_t(crc >> shift));
    return out;
}

Bytes withChunk(const Bytes& png, const char type[4], const Bytes& data) {
    // 33 bytes: 8 of signature, then IHDR's length and type (8), its 13 data bytes and its CRC
    // (4).
    const std::size_t afterHeader = 8 + 8 + 13 + 4;
    Bytes out(png.begin(), png.begin() + std::ptrdiff_t(afterHeader));
    const Bytes added = chunk(type, data);
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(afterHeader), png.end());
    return out;
}

Bytes deflate(const Bytes& data) {
    // compressBound gives the worst-case size; the buffer is then shrunk to what compress2 wrote.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

Bytes iccProfile(const char colourSpace[4]) {
    Bytes profile(132, 0);
    profile[3] = 132; // size, big-endian
    std::memcpy(&profile[12], "mntr", 4);
    std::memcpy(&profile[16], colourSpace, 4);
    std::memcpy(&profile[20], "XYZ ", 4);
    std::memcpy(&profile[36], "acsp", 4);
    profile[8] = 2; // version 2.1
    profile[9] = 0x10;
    for (std::size_t i = 128; i < 132; ++i)
        profile[i] = 0;  // no tags
    profile[100] = 0xAB; // something to recognise
    return profile;
}

Bytes iccpData(const Bytes& profile) {
    // The profile name "ICC", its null terminator and compression method 0 come before the zlib
    // stream.
    Bytes data = {'I', 'C', 'C', 0, 0};
    const Bytes packed = deflate(profile);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

Bytes pngHeader(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
                bool interlaced) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift : {24, 16, 8, 0})
            ihdr.push_back(std::uint8_t(v >> shift));
    // Then compression method and filter method, both 0, and the interlace flag, completing IHDR's
    // 13 bytes.
    ihdr.insert(ihdr.end(),
                {std::uint8_t(bitDepth), std::uint8_t(colorType), 0, 0, std::uint8_t(interlaced)});
    return png + chunk("IHDR", ihdr);
}

Bytes pngFile(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
              const Bytes& data) {
    return pngHeader(width, height, colorType, bitDepth) + chunk("IDAT", data) + chunk("IEND", {});
}

Bytes textBomb() {
    // The same layout as iCCP: keyword, null, method 0. The 40u << 20 zero bytes compress to a
    // small stream.
    Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes packed = deflate(Bytes(40u << 20, 0));
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

namespace {

int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    // Picks whichever of left a, above b and upper-left c is nearest to a + b - c, with ties going
    // to a, then b.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

Bytes filteredPng(const FilteredPng& png) {
    // Samples per pixel: RGB 3, grey with alpha 2, RGBA 4, grey or palette 1.
    const int channels = png.colorType == 2   ? 3
                         : png.colorType == 4 ? 2
                         : png.colorType == 6 ? 4
                                              : 1;
    // Rounds bits up to bytes: width 5 at 1 bit gives (5 + 7) / 8 = 1, and width 3 RGB at 8 bits
    // gives 9.
    const std::size_t rowBytes = (std::size_t(png.width) * channels * png.bitDepth + 7) / 8;
    // Byte distance to the left neighbour; it is at least 1 for depths below 8.
    const std::size_t bpp = std::max(1, channels * png.bitDepth / 8);
    Bytes filtered;
    Bytes previous(rowBytes, 0);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const std::uint8_t* row = png.rows.data() + rowBytes * y;
        // rows must hold rowBytes * height bytes, and filters must not be empty.
        const int filter = png.filters[y % png.filters.size()];
        filtered.push_back(std::uint8_t(filter));
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                      c = i >= bpp ? previous[i - bpp] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            // The uint8_t cast takes the difference modulo 256.
            filtered.push_back(std::uint8_t(row[i] - predicted));
        }
        // previous holds the unfiltered row, because predictions use raw bytes; for the first row
        // it is all zeros.
        previous.assign(row, row + rowBytes);
    }
    const Bytes data = deflate(filtered);
    Bytes out = pngHeader(png.width, png.height, png.colorType, png.bitDepth);
    if (!png.palette.empty())
        out = out + chunk("PLTE", png.palette);
    if (!png.trns.empty())
        out = out + chunk("tRNS", png.trns);
    const std::size_t piece = png.idatSize ? png.idatSize : data.size();
    // Splits the data into pieces: 10 bytes with idatSize 4 give chunks of 4, 4 and 2.
    for (std::size_t at = 0; at < data.size(); at += piece)
        out = out + chunk("IDAT",
                          Bytes(data.begin() + std::ptrdiff_t(at),
                                data.begin() + std::ptrdiff_t(std::min(data.size(), at + piece))));
    return out + chunk("IEND", {});
}
