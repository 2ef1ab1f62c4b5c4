// libFuzzer target: arbitrary bytes through png2tiff's whole decode and
// encode path, in memory. The first byte picks the compression (0 to 8), the
// halftone and whether strips are compressed on worker threads, and with
// its top bit the portable unfiltering; the rest is the PNG.
//
// Then our row decoder and libpng decode the PNG in every mode, and must
// agree: the same rows, or both refuse. libpng stops reading the image data
// once it has its rows, where ours reads on to the end of the zlib stream and
// checks it; so libpng's side counts as refused too when its image data
// is not whole (imageDataWhole). A disagreement aborts.
#include "ByteSource.h"
#include "Converter.h"
#include "Error.h"
#include "KnownChunks.h"
#include "PngChunks.h"
#include "PngDecoder.h"
#include "Unfilter.h"
#include "WorkerPool.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using png2tiff::PngDecoder;

// Tighter than the converter's own limits, so a run stays fast and small;
// within them every input must convert or be refused cleanly.
png2tiff::Limits fuzzLimits() {
    png2tiff::Limits limits;
    limits.maxPixels = 1u << 22;
    limits.maxDimension = 1u << 16;
    limits.maxInflatedChunk = 1u << 20;
    limits.maxKeptText = 1u << 20;
    limits.maxInterlacedInMemory = 64u << 20;
    return limits;
}

struct Decoded {
    bool ok = false;
    bool interlaced = false;
    std::uint64_t filteredBytes = 0; // what the image data must inflate to at least
    int channels = 0, bitDepth = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> rows;
};

Decoded decode(const std::uint8_t* data, std::size_t size, PngDecoder::Mode mode,
               PngDecoder::Decoding decoding) {
    Decoded d;
    try {
        png2tiff::MemorySource source(data, size);
        PngDecoder decoder(source, fuzzLimits());
        decoder.setDecoding(decoding);
        decoder.readHeader();
        const png2tiff::PngHeader& h = decoder.header();
        d.interlaced = h.interlaced;
        const int stored = h.colorType == 2 ? 3 : h.colorType == 4 ? 2 : h.colorType == 6 ? 4 : 1;
        d.filteredBytes =
            std::uint64_t(h.height) * ((std::uint64_t(h.width) * stored * h.bitDepth + 7) / 8 + 1);
        decoder.start(mode);
        d.channels = decoder.channels();
        d.bitDepth = decoder.bitDepth();
        d.rowBytes = decoder.rowBytes();
        d.rows.assign(d.rowBytes * h.height, 0x5a);
        // Rows one, then two, ... at a time.
        std::uint32_t y = 0;
        for (std::uint32_t count = 1; y < h.height; ++count) {
            const std::uint32_t n = std::min(count, h.height - y);
            decoder.readRows(d.rows.data() + d.rowBytes * y, n);
            y += n;
        }
        d.ok = true;
    } catch (const png2tiff::ConvertError&) {
    }
    return d;
}

// Whether the PNG (whose header libpng took) holds its image data whole: a
// zlib stream in the run of IDAT chunks (chunks libpng is not given may lie
// between them) that ends with a good Adler-32 before the run does and
// inflates to at least need bytes, every chunk it touches with a good CRC.
bool imageDataWhole(const std::uint8_t* data, std::size_t size, std::uint64_t need) {
    std::size_t at = 8;
    bool inRun = false;
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        return false;
    std::vector<std::uint8_t> out(64 * 1024);
    std::uint64_t inflated = 0;
    bool whole = false;
    while (at + 8 <= size) {
        const std::uint32_t length = png2tiff::bigEndian32(data + at);
        const std::uint8_t* type = data + at + 4;
        if (length > png2tiff::kMaxChunkLength)
            break;
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (inRun && !idat && png2tiff::libpngReads(type, length))
            break; // the run is over
        if (at + 12 + std::uint64_t(length) > size)
            break; // cut off
        if (idat) {
            inRun = true;
            if (crc32(0, type, 4 + length) != png2tiff::bigEndian32(data + at + 8 + length))
                break;
            z.next_in = const_cast<std::uint8_t*>(data + at + 8);
            z.avail_in = length;
            int status = Z_OK;
            while (z.avail_in > 0 && status == Z_OK) {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                status = inflate(&z, Z_NO_FLUSH);
                inflated += out.size() - z.avail_out;
            }
            if (status == Z_STREAM_END) {
                whole = inflated >= need;
                break;
            }
            if (status != Z_OK && status != Z_BUF_ERROR)
                break;
        }
        at += 12 + std::size_t(length);
    }
    inflateEnd(&z);
    return whole;
}

[[noreturn]] void disagree(const char* what, PngDecoder::Mode mode) {
    std::fprintf(stderr, "the decoders disagree in mode %d: %s\n", int(mode), what);
    std::abort();
}

void compareDecoders(const std::uint8_t* data, std::size_t size) {
    for (const PngDecoder::Mode mode : {PngDecoder::Mode::Raw, PngDecoder::Mode::ExpandTransparency,
                                        PngDecoder::Mode::EightBit}) {
        const Decoded ours = decode(data, size, mode, PngDecoder::Decoding::Fast);
        Decoded libpng = decode(data, size, mode, PngDecoder::Decoding::Libpng);
        if (libpng.interlaced)
            return; // libpng decodes interlaced images either way
        if (libpng.ok && !imageDataWhole(data, size, libpng.filteredBytes))
            libpng.ok = false;
        if (ours.ok != libpng.ok)
            disagree(ours.ok ? "libpng refuses, ours decodes" : "ours refuses, libpng decodes",
                     mode);
        if (ours.ok && (ours.channels != libpng.channels || ours.bitDepth != libpng.bitDepth ||
                        ours.rowBytes != libpng.rowBytes || ours.rows != libpng.rows))
            disagree("the rows differ", mode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    png2tiff::Options options;
    options.compression = int(data[0] % pictavia::kCompressions.size());
    options.halftone = (data[0] & 0x20) != 0 && options.compression != pictavia::Jpeg;
    png2tiff::ConvertContext context;
    static png2tiff::WorkerPool pool(2);
    if (data[0] & 0x40)
        context.workers = {&pool, 2};
    context.limits = fuzzLimits();
    const bool sse2 = png2tiff::haveSse2Unfilter();
    png2tiff::setUnfilterPath((data[0] & 0x80) || !sse2 ? png2tiff::UnfilterPath::Scalar
                                                        : png2tiff::UnfilterPath::Sse2);
    png2tiff::MemorySource source(data + 1, size - 1);
    png2tiff::MemorySink sink;
    try {
        png2tiff::convert(source, sink, options, context);
    } catch (const png2tiff::ConvertError&) {
    }
    compareDecoders(data + 1, size - 1);
    return 0;
}
