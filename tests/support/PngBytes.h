// Hand-made PNG bytes for tests of bad and unusual input: chunks with their
// CRC, a chunk slipped in after IHDR, whole files from a header and image
// data, zlib streams and ICC profiles.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);

// A PNG chunk (length, type, data, CRC).
Bytes chunk(const char type[4], const Bytes& data);
// The encoded PNG with a chunk added right after IHDR.
Bytes withChunk(const Bytes& png, const char type[4], const Bytes& data);
Bytes deflate(const Bytes& data);
// A minimal well-formed ICC profile header of the given colour space ("RGB " or "GRAY").
Bytes iccProfile(const char colourSpace[4]);
// The data of an iCCP chunk holding the profile.
Bytes iccpData(const Bytes& profile);
// The signature and an IHDR chunk declaring an image of this size and format
// (8-bit RGB unless told), and nothing more.
Bytes pngHeader(std::uint32_t width, std::uint32_t height, int colorType = 2, int bitDepth = 8,
                bool interlaced = false);
// A whole PNG: the header, one IDAT chunk holding data, and IEND.
Bytes pngFile(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
              const Bytes& data);
// The data of a zTXt chunk whose text inflates to 40 MiB.
Bytes textBomb();

// A PNG made from rows as stored (packed, samples big-endian), row y
// filtered with filters[y % filters.size()] (0 None, 1 Sub, 2 Up, 3 Average,
// 4 Paeth), behind PLTE and tRNS chunks when their data is given, the image
// data in IDAT chunks of at most idatSize bytes (0: one chunk).
struct FilteredPng {
    std::uint32_t width = 1, height = 1;
    int colorType = 2, bitDepth = 8;
    Bytes rows;
    std::vector<int> filters = {0, 1, 2, 3, 4};
    Bytes palette; // PLTE data
    Bytes trns;    // tRNS data
    std::size_t idatSize = 0;
};
Bytes filteredPng(const FilteredPng& png);
