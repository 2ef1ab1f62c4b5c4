#include "PngDecoder.h"

#include "Error.h"
#include "KnownChunks.h"
#include "RowDecoder.h"
#include "RowExpander.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace png2tiff {

namespace {

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // grey, palette
    }
}

// deflate codes at most 258 bytes in two bits.
constexpr std::uint64_t kMaxInflateRatio = 1032;

} // namespace

// The C callbacks libpng calls; they reach the decoder through png_get_*_ptr.
struct PngCallbacks {
    static void error(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngDecoder*>(png_get_error_ptr(png));
        if (self->m_error.empty())
            self->m_error = message;
        png_longjmp(png, 1);
    }
    static void ownError(png_structp png, PngDecoder* self, const char* cause) {
        self->m_error = cause;
        self->m_ownError = true;
        png_error(png, cause);
    }
    static void warning(png_structp, png_const_charp) {}

    // First the IHDR chunk read ahead, then the chunks libpng is given, in
    // the order of the file; the others are passed over.
    static void read(png_structp png, png_bytep data, png_size_t size) {
        auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
        while (size > 0 && self->m_headerServed < sizeof self->m_headerChunk) {
            *data++ = self->m_headerChunk[self->m_headerServed++];
            --size;
        }
        while (size > 0) {
            if (self->m_chunkLeft == 0) {
                if (const char* cause = self->nextChunk())
                    ownError(png, self, cause);
            }
            std::size_t n = 0;
            if (self->m_chunkHeaderServed < sizeof self->m_chunkHeader) {
                n = std::min(size, sizeof self->m_chunkHeader - self->m_chunkHeaderServed);
                std::memcpy(data, self->m_chunkHeader + self->m_chunkHeaderServed, n);
                self->m_chunkHeaderServed += n;
            } else {
                n = std::size_t(std::min<std::uint64_t>(size, self->m_chunkLeft));
                const long got = self->m_source.read(data, n);
                if (got < 0) {
                    self->m_readError = "cannot read the file: " + self->m_source.error();
                    ownError(png, self, self->m_readError.c_str());
                }
                if (std::size_t(got) != n)
                    ownError(png, self, "the file is truncated");
            }
            data += n;
            size -= n;
            self->m_chunkLeft -= n;
        }
    }
};

const char* PngDecoder::nextChunk() {
    for (;;) {
        const long got = m_source.read(m_chunkHeader, sizeof m_chunkHeader);
        if (got < 0) {
            m_readError = "cannot read the file: " + m_source.error();
            return m_readError.c_str();
        }
        if (std::size_t(got) != sizeof m_chunkHeader)
            return "the file is truncated";
        const std::uint32_t length = bigEndian32(m_chunkHeader);
        // A length out of range goes to libpng, which names the damage.
        if (length <= kMaxChunkLength && !libpngReads(m_chunkHeader + 4, length)) {
            if (!m_source.skip(std::uint64_t(length) + 4))
                return "the file is truncated";
            continue;
        }
        m_chunkHeaderServed = 0;
        m_chunkLeft = sizeof m_chunkHeader + std::uint64_t(length) + 4;
        return nullptr;
    }
}

PngDecoder::PngDecoder(ByteSource& source, const Limits& limits,
                       std::vector<std::string> scratchFolders)
    : m_source(source), m_limits(limits), m_scratchFolders(std::move(scratchFolders)) {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, PngCallbacks::error,
                                   PngCallbacks::warning);
    if (!m_png)
        throw ConvertError("out of memory");
    m_info = png_create_info_struct(m_png);
    if (!m_info) {
        png_destroy_read_struct(&m_png, nullptr, nullptr);
        throw ConvertError("out of memory");
    }
}

PngDecoder::~PngDecoder() {
    png_destroy_read_struct(&m_png, &m_info, nullptr);
}

template <class F> void PngDecoder::guarded(F&& f) {
    // libpng reports failures by jumping back here; f must hold no objects
    // with destructors, since the jump skips them.
    if (setjmp(png_jmpbuf(m_png))) {
        // The read callback names its own causes; libpng's are about the data.
        throw ConvertError(m_error.empty() ? std::string("the PNG data is damaged")
                           : m_ownError    ? m_error
                                           : "the PNG data is damaged (" + m_error + ")");
    }
    f();
}

void PngDecoder::readHeader() {
    std::uint8_t signature[8];
    const long got = m_source.read(signature, 8);
    if (got < 0)
        throw ConvertError("cannot read the file: " + m_source.error());
    if (got == 0)
        throw ConvertError("the file is empty");
    if (got < 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw ConvertError("not a PNG image");
    // Read the IHDR chunk ahead, so an absurd size is refused before libpng
    // looks any further.
    const long headerGot = m_source.read(m_headerChunk, sizeof m_headerChunk);
    if (headerGot < 0)
        throw ConvertError("cannot read the file: " + m_source.error());
    if (std::size_t(headerGot) < sizeof m_headerChunk)
        throw ConvertError("the file is truncated");
    if (bigEndian32(m_headerChunk) != 13 || std::memcmp(m_headerChunk + 4, "IHDR", 4) != 0)
        throw ConvertError("the PNG data is damaged (no image header)");
    const std::uint64_t declaredPixels =
        std::uint64_t(bigEndian32(m_headerChunk + 8)) * bigEndian32(m_headerChunk + 12);
    if (declaredPixels > m_limits.maxPixels)
        throw ConvertError(
            "the image is too large: " + std::to_string(bigEndian32(m_headerChunk + 8)) + " x " +
            std::to_string(bigEndian32(m_headerChunk + 12)) + " pixels (the limit is " +
            std::to_string(m_limits.maxPixels) + " pixels)");
    m_headerServed = 0;

    // Everything but the image data, read by offset: a refusal comes before
    // any work, and the texts after the image data are known before the TIFF
    // is begun.
    ChunkScan scan = scanChunks(m_source, 8 + sizeof m_headerChunk, m_limits);
    if (!scan.refusal.empty())
        throw ConvertError(scan.refusal);

    guarded([this] {
        png_set_read_fn(m_png, this, PngCallbacks::read);
        png_set_sig_bytes(m_png, 8);
        png_set_user_limits(m_png, m_limits.maxDimension, m_limits.maxDimension);
        // libpng is given only chunks of a few bytes besides the image data.
        png_set_chunk_malloc_max(m_png, 64 * 1024);
        png_set_chunk_cache_max(m_png, 1000);
        png_set_benign_errors(m_png, 1);
        // A 32 KiB window whatever the zlib header declares, as RowDecoder
        // reads it: an image is not refused by one and taken by the other.
        png_set_option(m_png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
        png_read_info(m_png, m_info);
    });

    PngHeader& h = m_header;
    h.width = png_get_image_width(m_png, m_info);
    h.height = png_get_image_height(m_png, m_info);
    h.bitDepth = png_get_bit_depth(m_png, m_info);
    h.colorType = png_get_color_type(m_png, m_info);
    h.interlaced = png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE;
    checkImageData(scan.imageDataBytes);
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (!png_get_PLTE(m_png, m_info, &colours, &count))
            throw ConvertError("the palette image has no palette");
        for (int i = 0; i < count; ++i)
            h.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS)) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        png_get_tRNS(m_png, m_info, &alpha, &count, &colour);
        h.hasTransparency = true;
        if (h.colorType == PNG_COLOR_TYPE_PALETTE && alpha)
            h.paletteAlpha.assign(alpha, alpha + count);
        else if (colour)
            h.transparentGrey = colour->gray;
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(m_png, m_info, &x, &y, &unit) && x > 0 && y > 0) {
        h.hasResolution = true;
        h.resX = x;
        h.resY = y;
        h.resolutionInMetres = unit == PNG_RESOLUTION_METER;
    }
    h.iccProfile = std::move(scan.iccProfile);
    h.iccIsGrey = scan.iccIsGrey;
    h.text = std::move(scan.text);
}

// A file that declares a huge image but holds little data is refused before
// anything is allocated for it: deflate cannot expand its input more than
// kMaxInflateRatio times.
void PngDecoder::checkImageData(std::uint64_t compressedBytes) const {
    const PngHeader& h = m_header;
    const int bits = channelsOf(h.colorType) * h.bitDepth;
    std::uint64_t filtered = 0; // each row is one filter byte and the row's bytes
    if (h.interlaced) {
        for (const Adam7Pass& p : kAdam7) {
            const std::uint64_t w =
                h.width > p.xStart ? (h.width - p.xStart + p.xStep - 1) / p.xStep : 0;
            const std::uint64_t rows =
                h.height > p.yStart ? (h.height - p.yStart + p.yStep - 1) / p.yStep : 0;
            if (w > 0)
                filtered += rows * ((w * bits + 7) / 8 + 1);
        }
    } else {
        filtered = std::uint64_t(h.height) * ((std::uint64_t(h.width) * bits + 7) / 8 + 1);
    }
    if (filtered > compressedBytes * kMaxInflateRatio)
        throw ConvertError("the image data is too short: " + std::to_string(h.width) + " x " +
                           std::to_string(h.height) + " pixels need at least " +
                           std::to_string((filtered + kMaxInflateRatio - 1) / kMaxInflateRatio) +
                           " bytes of compressed data, the file has " +
                           std::to_string(compressedBytes) + " (it is truncated or damaged)");
}

void PngDecoder::releaseTexts() {
    // Moving out takes the memory along; assigning an empty text would keep it.
    const PngText gone = std::move(m_header.text);
    m_header.text = PngText{};
}

void PngDecoder::releaseProfile() {
    std::vector<std::uint8_t>().swap(m_header.iccProfile);
}

// libpng hands over whole rows: one row of the decoded image must fit the
// limit, checked before libpng allocates its row buffers.
void PngDecoder::checkRowSize(Mode mode) const {
    const PngHeader& h = m_header;
    int channels = channelsOf(h.colorType);
    int depth = h.bitDepth;
    if (mode != Mode::Raw) {
        if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
            channels = h.hasTransparency ? 4 : 3;
            depth = 8;
        } else {
            depth = std::max(depth, 8);
            if (h.hasTransparency)
                channels += 1;
        }
    }
    if (mode == Mode::EightBit)
        depth = 8;
    const std::uint64_t bytes = (std::uint64_t(h.width) * channels * depth + 7) / 8;
    if (bytes > m_limits.maxRowBytes)
        throw ConvertError("the image is too wide: one row of " + std::to_string(h.width) +
                           " pixels takes " + mib(bytes) + " decoded (the limit is " +
                           mib(m_limits.maxRowBytes) + " a row)");
}

void PngDecoder::start(Mode mode) {
    const PngHeader& h = m_header;
    checkRowSize(mode);
    if (m_decoding == Decoding::Fast && !h.interlaced) {
        // libpng has read the header of the first IDAT chunk; the rest is ours.
        if (m_chunkHeaderServed != sizeof m_chunkHeader ||
            std::memcmp(m_chunkHeader + 4, "IDAT", 4) != 0 || m_chunkLeft < 4)
            throw ConvertError("internal error: the image data is not where it was expected");
        TransparentColour colour;
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p trns = nullptr;
        if (png_get_tRNS(m_png, m_info, &alpha, &count, &trns) && trns)
            colour = {trns->gray, trns->red, trns->green, trns->blue};
        const RowExpander expander(h, colour, mode != Mode::Raw, mode == Mode::EightBit);
        m_channels = expander.channels();
        m_bitDepth = expander.bitDepth();
        m_rowBytes = expander.rowBytes();
        if (m_rowBytes > m_limits.maxRowBytes)
            throw ConvertError("internal error: decoded rows are larger than foreseen");
        // libpng's part is done: its memory goes before the rows take theirs.
        png_destroy_read_struct(&m_png, &m_info, nullptr);
        m_rows = std::make_unique<RowDecoder>(m_source, std::uint32_t(m_chunkLeft - 4), expander,
                                              h.height);
        return;
    }
    // An interlaced image's passes are read one by one, each as rows of its
    // own width, without libpng's interlace handling.
    guarded([this, mode, &h] {
        if (mode != Mode::Raw)
            png_set_expand(m_png);
        if (mode == Mode::EightBit)
            png_set_scale_16(m_png);
        else if (h.bitDepth == 16)
            png_set_swap(m_png); // TIFF samples in the host's byte order
        png_read_update_info(m_png, m_info);
    });
    m_channels = png_get_channels(m_png, m_info);
    m_bitDepth = png_get_bit_depth(m_png, m_info);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    if (m_rowBytes > m_limits.maxRowBytes)
        throw ConvertError("internal error: decoded rows are larger than foreseen");
}

void PngDecoder::readPasses(std::uint8_t* rowData) {
    const PngHeader& h = m_header;
    m_passes = std::make_unique<Adam7Store>(h.width, h.height, m_channels * m_bitDepth,
                                            m_scratchFolders, m_limits);
    for (int pass = 0; pass < 7; ++pass) {
        for (std::uint32_t y = 0; y < m_passes->passHeight(pass); ++y) {
            guarded([this, rowData] { png_read_row(m_png, rowData, nullptr); });
            m_passes->append(rowData, m_passes->passRowBytes(pass));
        }
    }
    m_passes->finishWriting();
    // Every row is in the passes now: libpng's two rows go before the first
    // band is put together.
    png_destroy_read_struct(&m_png, &m_info, nullptr);
}

void PngDecoder::readRows(std::uint8_t* data, std::uint32_t count) {
    if (count > m_header.height - m_nextRow)
        throw ConvertError("internal error: reading past the last row");
    if (m_rows) {
        m_rows->readRows(data, count);
    } else if (m_header.interlaced) {
        // The passes are read at the first rows, once the TIFF has taken
        // the profile and texts and they are freed.
        if (!m_passes)
            readPasses(data); // data has room for a row: it takes each pass's rows in turn
        m_passes->assemble(m_nextRow, count, m_rowBytes, data);
    } else {
        const std::size_t rowBytes = m_rowBytes;
        guarded([this, data, count, rowBytes] {
            for (std::uint32_t i = 0; i < count; ++i)
                png_read_row(m_png, data + std::size_t(i) * rowBytes, nullptr);
        });
    }
    m_nextRow += count;
}

} // namespace png2tiff
