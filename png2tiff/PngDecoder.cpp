#include "PngDecoder.h"

#include "Error.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace png2tiff {

namespace {

enum class InflateResult { Ok, TooLarge, Corrupt };

// Inflates a zlib stream, giving up once the output would pass cap.
InflateResult inflateCapped(const std::uint8_t* data, std::size_t size, std::size_t cap,
                            std::vector<std::uint8_t>* out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return InflateResult::Corrupt;
    std::vector<std::uint8_t> scratch(64 * 1024);
    std::size_t total = 0;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    InflateResult result = InflateResult::Corrupt;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = scratch.size() - z.avail_out;
        total += produced;
        if (total > cap) {
            result = InflateResult::TooLarge;
            break;
        }
        if (out)
            out->insert(out->end(), scratch.begin(), scratch.begin() + std::ptrdiff_t(produced));
        if (status == Z_STREAM_END) {
            result = InflateResult::Ok;
            break;
        }
        if (status != Z_OK || (z.avail_in == 0 && produced == 0))
            break;
    }
    inflateEnd(&z);
    return result;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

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

    static void read(png_structp png, png_bytep data, png_size_t size) {
        auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
        // First the IHDR chunk read ahead, then the file.
        while (size > 0 && self->m_headerServed < sizeof self->m_headerChunk) {
            *data++ = self->m_headerChunk[self->m_headerServed++];
            --size;
        }
        if (size == 0)
            return;
        const long got = self->m_source.read(data, size);
        if (got < 0) {
            self->m_readError = "cannot read the file: " + self->m_source.error();
            ownError(png, self, self->m_readError.c_str());
        }
        if (std::size_t(got) != size)
            ownError(png, self, "the file is truncated");
    }

    // iCCP and the compressed text chunks are handled here, so that what they
    // inflate to is capped: a chunk that inflates beyond the cap is a
    // decompression bomb and the file is refused.
    static int chunk(png_structp png, png_unknown_chunkp chunk) {
        auto* self = static_cast<PngDecoder*>(png_get_user_chunk_ptr(png));
        const std::string name(reinterpret_cast<const char*>(chunk->name), 4);
        const std::uint8_t* data = chunk->data;
        const std::size_t size = chunk->size;
        const std::size_t keywordEnd =
            std::find(data, data + size, std::uint8_t(0)) - data; // the keyword's NUL
        const std::size_t cap = self->m_limits.maxInflatedChunk;
        auto refuseBomb = [&] {
            if (self->m_chunkError.empty())
                self->m_chunkError = "the " + name + " chunk inflates beyond " +
                                     std::to_string(cap >> 20) + " MiB (a decompression bomb)";
        };
        if (name == "iCCP") {
            if (keywordEnd + 2 > size || data[keywordEnd + 1] != 0)
                return 1; // malformed: ignored, as libpng would
            std::vector<std::uint8_t> profile;
            const InflateResult r =
                inflateCapped(data + keywordEnd + 2, size - keywordEnd - 2, cap, &profile);
            if (r == InflateResult::TooLarge)
                refuseBomb();
            if (r != InflateResult::Ok || profile.size() < 132 ||
                bigEndian32(profile.data()) != profile.size() ||
                std::memcmp(profile.data() + 36, "acsp", 4) != 0)
                return 1;
            const bool grey = std::memcmp(profile.data() + 16, "GRAY", 4) == 0;
            if (!grey && std::memcmp(profile.data() + 16, "RGB ", 4) != 0)
                return 1;
            self->m_header.iccProfile = std::move(profile);
            self->m_header.iccIsGrey = grey;
        } else if (name == "zTXt") {
            if (keywordEnd + 2 <= size &&
                inflateCapped(data + keywordEnd + 2, size - keywordEnd - 2, cap, nullptr) ==
                    InflateResult::TooLarge)
                refuseBomb();
        } else if (name == "iTXt") {
            if (keywordEnd + 3 <= size && data[keywordEnd + 1] == 1) {
                // Skip the language tag and the translated keyword.
                const std::uint8_t* p = data + keywordEnd + 3;
                const std::uint8_t* end = data + size;
                for (int skip = 0; skip < 2 && p < end; ++skip)
                    p = std::find(p, end, std::uint8_t(0)) + (p < end ? 1 : 0);
                if (p < end &&
                    inflateCapped(p, std::size_t(end - p), cap, nullptr) == InflateResult::TooLarge)
                    refuseBomb();
            }
        }
        return 1;
    }
};

PngDecoder::PngDecoder(ByteSource& source, const Limits& limits)
    : m_source(source), m_limits(limits) {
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

PngDecoder::~PngDecoder() { png_destroy_read_struct(&m_png, &m_info, nullptr); }

template <class F> void PngDecoder::guarded(F&& f) {
    // libpng reports failures by jumping back here; f must hold no objects
    // with destructors, since the jump skips them.
    if (setjmp(png_jmpbuf(m_png))) {
        // The read callback names its own causes; libpng's are about the data.
        throw ConvertError(m_error.empty() ? std::string("the PNG data is damaged")
                           : m_ownError   ? m_error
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
        throw ConvertError("the image is too large: " + std::to_string(bigEndian32(m_headerChunk + 8)) +
                           " x " + std::to_string(bigEndian32(m_headerChunk + 12)) +
                           " pixels (the limit is " + std::to_string(m_limits.maxPixels) + " pixels)");
    m_headerServed = 0;

    static const png_byte handled[] = {'i', 'C', 'C', 'P', 0, 'z', 'T', 'X', 't', 0,
                                       'i', 'T', 'X', 't', 0, 't', 'E', 'X', 't', 0};
    guarded([this] {
        png_set_read_fn(m_png, this, PngCallbacks::read);
        png_set_sig_bytes(m_png, 8);
        png_set_user_limits(m_png, m_limits.maxDimension, m_limits.maxDimension);
        png_set_chunk_malloc_max(m_png, m_limits.maxChunkBytes);
        png_set_chunk_cache_max(m_png, 1000);
        png_set_benign_errors(m_png, 1);
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, handled, 4);
        png_set_read_user_chunk_fn(m_png, this, PngCallbacks::chunk);
        png_read_info(m_png, m_info);
    });
    if (!m_chunkError.empty())
        throw ConvertError(m_chunkError);

    PngHeader& h = m_header;
    h.width = png_get_image_width(m_png, m_info);
    h.height = png_get_image_height(m_png, m_info);
    h.bitDepth = png_get_bit_depth(m_png, m_info);
    h.colorType = png_get_color_type(m_png, m_info);
    h.interlaced = png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE;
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
}

void PngDecoder::start(Mode mode) {
    const PngHeader& h = m_header;
    guarded([this, mode, &h] {
        if (mode != Mode::Raw)
            png_set_expand(m_png);
        if (mode == Mode::EightBit)
            png_set_scale_16(m_png);
        else if (h.bitDepth == 16)
            png_set_swap(m_png); // TIFF samples in the host's byte order
        if (h.interlaced)
            png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);
    });
    m_channels = png_get_channels(m_png, m_info);
    m_bitDepth = png_get_bit_depth(m_png, m_info);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    if (h.interlaced)
        readWholeImage();
}

void PngDecoder::readWholeImage() {
    const std::uint64_t bytes = std::uint64_t(m_rowBytes) * m_header.height;
    if (bytes > m_limits.maxWholeImageBytes)
        throw ConvertError("the interlaced image is too large to decode (" +
                           std::to_string(bytes >> 20) + " MiB)");
    m_whole.resize(std::size_t(bytes));
    std::vector<png_bytep> rows(m_header.height);
    for (std::uint32_t y = 0; y < m_header.height; ++y)
        rows[y] = m_whole.data() + std::size_t(y) * m_rowBytes;
    png_bytepp rowPointers = rows.data();
    guarded([this, rowPointers] { png_read_image(m_png, rowPointers); });
}

void PngDecoder::readRows(std::uint8_t* data, std::uint32_t count) {
    if (count > m_header.height - m_nextRow)
        throw ConvertError("internal error: reading past the last row");
    if (m_header.interlaced) {
        std::memcpy(data, m_whole.data() + std::size_t(m_nextRow) * m_rowBytes,
                    std::size_t(count) * m_rowBytes);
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
