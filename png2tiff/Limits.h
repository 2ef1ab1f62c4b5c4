// The converter's limits: what it refuses, and how much it keeps in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png2tiff {

struct Limits {
    std::uint64_t maxPixels = 1ull << 30;
    // PNG's own limit on a side; the other limits come first in practice.
    std::uint32_t maxDimension = 0x7fffffff;
    // Decoded bytes of one row. A file holds at most three decoded rows at
    // once: the decoder's row and the one before it, which it unfilters
    // against, and the row being converted.
    std::size_t maxRowBytes = 64u << 20;
    // What one chunk may inflate to (iCCP, zTXt, iTXt): a profile beyond it
    // is a decompression bomb and refuses the file, a text is passed over.
    std::size_t maxInflatedChunk = 16u << 20;
    // The texts kept for the TIFF together (description, author, copyright,
    // XMP); a text that would pass this is passed over.
    std::size_t maxKeptText = 8u << 20;
    // An interlaced image is gathered pass by pass before its rows can be
    // put together; up to this many decoded bytes that happens in memory,
    // beyond it in an unnamed scratch file.
    std::uint64_t maxInterlacedInMemory = 8u << 20;
    // Besides its decoded rows, a file holds about this much: strips being
    // compressed and written, the codecs' state, the texts and the profile.
    std::uint64_t fileMemoryBesidesRows = 16u << 20;
    // A batch starts a file only while the files converting at once, each
    // counted at three decoded rows and the above, stay within this (one
    // file always runs).
    std::uint64_t batchMemory = 512u << 20;
};

} // namespace png2tiff
