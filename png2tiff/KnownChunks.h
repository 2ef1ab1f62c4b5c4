// The chunk types png2tiff reads, and what reads each: libpng, which is
// given a chunk only by the decoder's walk over the file, or the chunk scan,
// which reads the texts, the profile and the time by offset before decoding.
// Both walks go by this one list. A type on neither side is passed over
// unread, except that an unknown critical chunk still goes to libpng, which
// refuses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace png2tiff {

// The longest chunk data a PNG may declare; a longer one is damage, which
// libpng names when it gets there.
inline constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;

// A chunk's length and CRC, stored most significant byte first.
inline std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

enum class ChunkUse {
    Libpng,  // given to libpng when its length is in range
    Text,    // tEXt, zTXt, iTXt: read by the chunk scan
    Profile, // iCCP: read by the chunk scan
    Time,    // tIME: read by the chunk scan
};

struct KnownChunk {
    char type[5];
    ChunkUse use;
    // For libpng: the data lengths it is given; a chunk of another length is
    // passed over (its tables are a few bytes; a longer one is damage).
    std::uint32_t minLength = 0;
    std::uint32_t maxLength = kMaxChunkLength;
};

inline constexpr KnownChunk kKnownChunks[] = {
    // Critical: the image header, palette, data and end.
    {"IHDR", ChunkUse::Libpng},
    {"PLTE", ChunkUse::Libpng},
    {"IDAT", ChunkUse::Libpng},
    {"IEND", ChunkUse::Libpng},
    // Ancillary, decoded by libpng: transparency and the resolution.
    {"tRNS", ChunkUse::Libpng, 0, 256},
    {"pHYs", ChunkUse::Libpng, 9, 9},
    // Ancillary, read by the scan and never given to libpng.
    {"tEXt", ChunkUse::Text},
    {"zTXt", ChunkUse::Text},
    {"iTXt", ChunkUse::Text},
    {"iCCP", ChunkUse::Profile},
    {"tIME", ChunkUse::Time},
};

// A critical chunk's type starts with an upper-case letter (bit 5 clear).
constexpr bool isCriticalChunk(unsigned char first) {
    return (first & 0x20) == 0;
}

// The list's entry for a chunk type, or nullptr.
inline const KnownChunk* knownChunk(const std::uint8_t type[4]) {
    for (const KnownChunk& chunk : kKnownChunks)
        if (std::memcmp(chunk.type, type, 4) == 0)
            return &chunk;
    return nullptr;
}

// Every critical chunk goes to libpng, whatever the list says of it: the scan
// may read only ancillary ones, or libpng would see them as well. And no type
// may be listed twice.
constexpr bool knownChunksAgree() {
    for (std::size_t i = 0; i < std::size(kKnownChunks); ++i) {
        const KnownChunk& chunk = kKnownChunks[i];
        if (isCriticalChunk(chunk.type[0]) && chunk.use != ChunkUse::Libpng)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = same && kKnownChunks[j].type[k] == chunk.type[k];
            if (same)
                return false;
        }
    }
    return true;
}
static_assert(knownChunksAgree(), "a chunk the scan reads would also reach libpng");

} // namespace png2tiff
