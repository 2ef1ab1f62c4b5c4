// Hand-made PNG pieces for tests of bad input: chunks with their CRC, a chunk
// slipped in after IHDR, zlib streams and ICC profiles.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A PNG chunk (length, type, data, CRC).
Bytes chunk(const char type[4], const Bytes& data);
// The encoded PNG with a chunk added right after IHDR.
Bytes withChunk(const Bytes& png, const char type[4], const Bytes& data);
Bytes deflate(const Bytes& data);
// A minimal well-formed ICC profile header of the given colour space ("RGB " or "GRAY").
Bytes iccProfile(const char colourSpace[4]);
// The data of an iCCP chunk holding the profile.
Bytes iccpData(const Bytes& profile);
// The signature and an IHDR chunk declaring an 8-bit RGB image of this size, and nothing more.
Bytes pngHeader(std::uint32_t width, std::uint32_t height);
// The data of a zTXt chunk whose text inflates to 40 MiB.
Bytes textBomb();
