// Streaming PNG reader on libpng: the header first, then rows in the form
// the chosen mode asks for. Every libpng failure becomes a ConvertError.
#pragma once

#include "ByteSource.h"

#include <cstdint>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace png2tiff {

struct Limits {
    std::uint64_t maxPixels = 1ull << 30;
    std::uint32_t maxDimension = 1000000;
    // Compressed ancillary chunk data libpng may hold, and what one chunk may
    // inflate to (iCCP, zTXt, iTXt) before it counts as a decompression bomb.
    std::size_t maxChunkBytes = 16u << 20;
    std::size_t maxInflatedChunk = 16u << 20;
    // Decoded bytes an interlaced image, which is read whole, may take.
    std::uint64_t maxWholeImageBytes = 4ull << 30;
};

struct PngColour {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colorType = 0; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    bool hasTransparency = false;           // a tRNS chunk
    std::vector<PngColour> palette;
    std::vector<std::uint8_t> paletteAlpha; // tRNS of a palette image
    unsigned transparentGrey = 0;           // tRNS of a grey image
    bool hasResolution = false;
    std::uint32_t resX = 0, resY = 0;
    bool resolutionInMetres = false;
    std::vector<std::uint8_t> iccProfile; // a valid iCCP profile, or empty
    bool iccIsGrey = false;
};

class PngDecoder {
public:
    enum class Mode {
        Raw,                // samples as stored (16-bit in host order)
        ExpandTransparency, // tRNS as an alpha channel, palette as RGB, low-bit grey as 8-bit
        EightBit,           // 8-bit grey, grey+alpha, RGB or RGBA
    };

    PngDecoder(ByteSource& source, const Limits& limits);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads and checks everything up to the image data.
    void readHeader();
    const PngHeader& header() const { return m_header; }

    void start(Mode mode);
    int channels() const { return m_channels; }
    int bitDepth() const { return m_bitDepth; }
    std::size_t rowBytes() const { return m_rowBytes; }
    // Reads the next count rows, rowBytes() each, into data.
    void readRows(std::uint8_t* data, std::uint32_t count);

private:
    friend struct PngCallbacks;
    template <class F> void guarded(F&& f);
    void readWholeImage();

    ByteSource& m_source;
    Limits m_limits;
    png_struct_def* m_png = nullptr;
    png_info_def* m_info = nullptr;
    PngHeader m_header;
    std::string m_error;     // set by libpng's error callback before it jumps
    bool m_ownError = false; // m_error names a cause of ours, not libpng's
    std::string m_readError;
    std::string m_chunkError; // a chunk that had to be refused
    int m_channels = 0, m_bitDepth = 0;
    std::size_t m_rowBytes = 0;
    std::uint32_t m_nextRow = 0;
    std::vector<std::uint8_t> m_whole; // an interlaced image, decoded whole
    // The IHDR chunk, read ahead to check the size before libpng starts.
    std::uint8_t m_headerChunk[25] = {};
    std::size_t m_headerServed = sizeof m_headerChunk;
};

} // namespace png2tiff
