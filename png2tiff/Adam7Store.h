// An interlaced (Adam7) PNG arrives as seven reduced images, the passes; no
// row of the full image is complete before the last pass. The passes are kept
// as they are decoded, in memory when the image is small and otherwise in an
// unnamed scratch file on a disk, and each band of output rows is put
// together from them with positioned reads, so memory holds about one band.
#pragma once

#include "Limits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace png2tiff {

struct Adam7Pass {
    std::uint32_t xStart, yStart, xStep, yStep;
};
extern const Adam7Pass kAdam7[7];

class Adam7Store {
  public:
    // width and height of the image, bits of one decoded pixel; the scratch
    // file, when one is needed, goes into the first folder of scratchFolders
    // that is on a disk (not in memory, as a tmpfs is) and has room.
    Adam7Store(std::uint32_t width, std::uint32_t height, int bitsPerPixel,
               const std::vector<std::string>& scratchFolders, const Limits& limits);
    ~Adam7Store();
    Adam7Store(const Adam7Store&) = delete;
    Adam7Store& operator=(const Adam7Store&) = delete;

    std::uint32_t passWidth(int pass) const { return m_width[pass]; }
    std::uint32_t passHeight(int pass) const { return m_height[pass]; }
    std::size_t passRowBytes(int pass) const { return m_rowBytes[pass]; }
    bool inFile() const { return m_fd >= 0; }

    // Takes the next decoded row, passes and rows in the order of the file.
    void append(const std::uint8_t* row, std::size_t size);
    // Writes out what is still buffered; call after the last row.
    void finishWriting();
    // Fills rows [y, y + count) of the full image, rowBytes each, into out.
    void assemble(std::uint32_t y, std::uint32_t count, std::size_t rowBytes, std::uint8_t* out);

  private:
    void flush();
    void writeOut(const std::uint8_t* data, std::size_t size);
    // Bytes [from, from + size) of a pass's row.
    const std::uint8_t* passPiece(int pass, std::uint32_t row, std::size_t from, std::size_t size);
    static constexpr std::size_t kPieceBytes = 1u << 20;

    std::uint32_t m_width[7] = {}, m_height[7] = {};
    std::size_t m_rowBytes[7] = {};
    std::uint64_t m_offset[7] = {};
    int m_bitsPerPixel;
    std::uint64_t m_total = 0;

    std::vector<std::uint8_t> m_memory; // the passes, when they are kept in memory
    int m_fd = -1;                      // else the scratch file
    std::string m_folder;
    std::vector<std::uint8_t> m_pending; // rows not yet written to the file
    std::uint64_t m_written = 0;
    std::vector<std::uint8_t> m_band; // a piece of a pass's row read back from the file
};

} // namespace png2tiff
