// The rows of a PNG that is not interlaced, decoded without libpng: the
// image data inflated, each row unfiltered against the one above and put in
// the form the mode asks for. Memory: the stored row and the one above it,
// and for rows up to a size, a buffer of inflated rows ahead.
#pragma once

#include "ImageDataReader.h"
#include "RowExpander.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace png2tiff {

class RowDecoder {
  public:
    // firstLength: the data length of the first IDAT chunk, whose header has
    // been read.
    RowDecoder(ByteSource& source, std::uint32_t firstLength, const RowExpander& expander,
               std::uint32_t height);

    // The next count rows, expander.rowBytes() each; after the last row the
    // rest of the image data is checked.
    void readRows(std::uint8_t* data, std::uint32_t count);

  private:
    // The next stored row, unfiltered, into target.
    void decodeRow(std::uint8_t* target, const std::uint8_t* previous);

    ImageDataReader m_reader;
    RowExpander m_expander;
    std::uint32_t m_height, m_row = 0;
    std::size_t m_storedBytes;
    // The bits past the last pixel in a row's last byte: libpng leaves them
    // in the caller's row as they were, and so do we.
    std::uint8_t m_keepMask = 0;
    std::vector<std::uint8_t> m_previous, m_current; // stored rows, unfiltered
    // Inflated bytes ahead, [m_start, m_end), when rows are narrow enough.
    std::unique_ptr<std::uint8_t[]> m_inflated;
    std::size_t m_capacity = 0, m_start = 0, m_end = 0;
};

} // namespace png2tiff
