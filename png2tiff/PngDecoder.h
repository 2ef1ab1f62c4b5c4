// Streaming PNG reader: the header first (read by libpng), then rows in the
// form the chosen mode asks for. The rows of an image that is not interlaced
// are decoded by our own RowDecoder, those of an interlaced one by libpng.
// Every failure becomes a ConvertError.
#pragma once

#include "Adam7Store.h"
#include "ByteSource.h"
#include "Limits.h"
#include "PngChunks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace png2tiff {

class RowDecoder;

struct PngColour {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colorType = 0; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    bool hasTransparency = false; // a tRNS chunk
    std::vector<PngColour> palette;
    std::vector<std::uint8_t> paletteAlpha; // tRNS of a palette image
    unsigned transparentGrey = 0;           // tRNS of a grey image
    bool hasResolution = false;
    std::uint32_t resX = 0, resY = 0;
    bool resolutionInMetres = false;
    std::vector<std::uint8_t> iccProfile; // a valid iCCP profile, or empty
    bool iccIsGrey = false;
    PngText text; // what the TIFF keeps of the texts, tIME and XMP
};

class PngDecoder {
  public:
    enum class Mode {
        Raw,                // samples as stored (16-bit in host order)
        ExpandTransparency, // tRNS as an alpha channel, palette as RGB, low-bit grey as 8-bit
        EightBit,           // 8-bit grey, grey+alpha, RGB or RGBA
    };

    // scratchFolders: where an interlaced image too large for memory may keep
    // its passes, in order of preference.
    PngDecoder(ByteSource& source, const Limits& limits,
               std::vector<std::string> scratchFolders = {});
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads and checks everything up to the image data, and the chunks that
    // follow it.
    void readHeader();
    const PngHeader& header() const { return m_header; }
    // Free the texts and the profile once the TIFF has its own copies.
    void releaseTexts();
    void releaseProfile();

    // Who decodes the rows: RowDecoder where it can (the default), or
    // libpng for every image, to compare the two. Set before start().
    enum class Decoding { Fast, Libpng };
    void setDecoding(Decoding decoding) { m_decoding = decoding; }

    void start(Mode mode);
    int channels() const { return m_channels; }
    int bitDepth() const { return m_bitDepth; }
    std::size_t rowBytes() const { return m_rowBytes; }
    // Reads the next count rows, rowBytes() each, into data.
    void readRows(std::uint8_t* data, std::uint32_t count);

  private:
    friend struct PngCallbacks;
    template <class F> void guarded(F&& f);
    void checkImageData(std::uint64_t compressedBytes) const;
    void checkRowSize(Mode mode) const;
    void readPasses(std::uint8_t* rowData);
    // Reads the header of the next chunk libpng is given; returns a cause on failure.
    const char* nextChunk();

    ByteSource& m_source;
    Limits m_limits;
    std::vector<std::string> m_scratchFolders;
    png_struct_def* m_png = nullptr;
    png_info_def* m_info = nullptr;
    PngHeader m_header;
    std::string m_error;     // set by libpng's error callback before it jumps
    bool m_ownError = false; // m_error names a cause of ours, not libpng's
    std::string m_readError;
    int m_channels = 0, m_bitDepth = 0;
    std::size_t m_rowBytes = 0;
    std::uint32_t m_nextRow = 0;
    std::unique_ptr<Adam7Store> m_passes; // an interlaced image's passes
    Decoding m_decoding = Decoding::Fast;
    std::unique_ptr<RowDecoder> m_rows; // rows decoded without libpng
    // The IHDR chunk, read ahead to check the size before libpng starts.
    std::uint8_t m_headerChunk[25] = {};
    std::size_t m_headerServed = sizeof m_headerChunk;
    // The chunk libpng is reading: its header, then what is left of it.
    std::uint8_t m_chunkHeader[8] = {};
    std::size_t m_chunkHeaderServed = sizeof m_chunkHeader;
    std::uint64_t m_chunkLeft = 0;
};

} // namespace png2tiff
