// The image data of a PNG that is not interlaced: the run of IDAT chunks
// after the header, read in order with each chunk's CRC checked, inflated
// with zlib with its Adler-32 checked. Damage is a ConvertError, in the
// words libpng uses for it.
#pragma once

#include "ByteSource.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png2tiff {

class ImageDataReader {
  public:
    // The first IDAT chunk's header has been read: length bytes of its data
    // follow, then its CRC.
    ImageDataReader(ByteSource& source, std::uint32_t firstLength);
    ~ImageDataReader();
    ImageDataReader(const ImageDataReader&) = delete;
    ImageDataReader& operator=(const ImageDataReader&) = delete;

    // Inflates up to size bytes into out; returns how many, at least one.
    std::size_t inflateSome(std::uint8_t* out, std::size_t size);
    // Inflates exactly size bytes into out.
    void inflateAll(std::uint8_t* out, std::size_t size);
    // Once the image's bytes are in: inflates the rest of the stream, passing
    // over what it holds beyond the image, to check its end and Adler-32,
    // and checks the CRC of the chunk it ends in.
    void finish();

  private:
    // Refills the compressed bytes; false at the end of the run of chunks.
    bool readCompressed();
    // Reads what fits in m_in of the current chunk's data, into its CRC.
    std::size_t readChunkPiece();
    void endChunk();
    [[noreturn]] void readFailed(long got) const;

    ByteSource& m_source;
    z_stream m_zlib{};
    bool m_zlibReady = false, m_ended = false, m_runOver = false;
    std::vector<std::uint8_t> m_in;
    std::uint64_t m_chunkLeft;
    bool m_crcPending = true; // the current chunk's CRC is still to be read
    uLong m_crc;
};

} // namespace png2tiff
