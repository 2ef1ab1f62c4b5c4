#include "Converter.h"

#include "Error.h"
#include "Fax.h"
#include "FileIo.h"
#include "Pixels.h"
#include "Plan.h"

#include <tiffio.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace png2tiff {

namespace {

// pHYs keeps pixels per metre; TIFF users expect dots per inch. Values that
// are a whole number of dpi but for the metre's rounding (2835 -> 72) are
// given as that whole number.
double perInch(std::uint32_t perMetre) {
    const double dpi = perMetre * 0.0254;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.05 ? whole : dpi;
}

// TIFF readers require a resolution: the PNG's pHYs, else 72 dpi. A pHYs
// without a unit gives the pixels' aspect ratio with no unit; one with a zero
// in it says nothing and counts as absent.
ImageFields imageFields(const PngHeader& h) {
    ImageFields image;
    image.width = h.width;
    image.height = h.height;
    image.icc = &h.iccProfile;
    image.hasResolution = true;
    image.resX = image.resY = 72;
    image.resolutionUnit = RESUNIT_INCH;
    if (h.hasResolution && h.resX != 0 && h.resY != 0) {
        if (h.resolutionInMetres) {
            image.resX = perInch(h.resX);
            image.resY = perInch(h.resY);
        } else {
            image.resX = h.resX;
            image.resY = h.resY;
            image.resolutionUnit = RESUNIT_NONE;
        }
    }
    return image;
}

// Where an interlaced image too large for memory keeps its passes: the
// output's folder, else the user's cache folder (XDG_CACHE_HOME or ~/.cache).
std::vector<std::string> scratchFolders(const Options& options) {
    std::vector<std::string> folders;
    folders.push_back(fileio::splitPath(outputPathFor(options.input, options.outputFolder)).folder);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back(cache);
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.cache");
    return folders;
}

// Turns decoded rows into TIFF rows as the plan says.
class RowMaker {
  public:
    RowMaker(PngDecoder& png, const Plan& plan, std::uint32_t width)
        : m_png(png), m_plan(plan), m_width(width), m_tiffRowBytes(plan.tiffRowBytes(width)),
          m_bilevel(png.bitDepth(), plan.blackValue) {
        if (plan.pixels == PixelStep::Halftone)
            m_halftone.emplace();
        const bool sameRows = plan.pixels == PixelStep::Copy;
        if (sameRows && png.rowBytes() != m_tiffRowBytes)
            throw ConvertError("internal error: decoded rows do not match the TIFF rows");
    }

    std::size_t tiffRowBytes() const { return m_tiffRowBytes; }

    // Fills rows [y, y + count) of the TIFF into out.
    void make(std::uint32_t y, std::uint32_t count, std::uint8_t* out) {
        if (m_plan.pixels == PixelStep::Copy) {
            m_png.readRows(out, count);
            return;
        }
        const std::size_t decodedBytes = m_png.rowBytes();
        m_scratch.resize(decodedBytes * count);
        m_png.readRows(m_scratch.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* in = m_scratch.data() + decodedBytes * i;
            std::uint8_t* row = out + m_tiffRowBytes * i;
            switch (m_plan.pixels) {
            case PixelStep::CompositeOnWhite:
                compositeOnWhite(in, m_width, m_png.channels(), row);
                break;
            case PixelStep::Bilevel:
                m_bilevel.convert(in, m_width, row);
                break;
            case PixelStep::Halftone:
                m_halftone->convert(in, m_png.channels(), m_width, y + i, row);
                break;
            case PixelStep::Copy:
                break;
            }
        }
    }

  private:
    PngDecoder& m_png;
    const Plan& m_plan;
    std::uint32_t m_width;
    std::size_t m_tiffRowBytes;
    BilevelRow m_bilevel;
    std::optional<Halftone> m_halftone; // made only when used: its screen takes a while
    std::vector<std::uint8_t> m_scratch;
};

// Strips of more samples than this, which only rows of over half a
// megabyte make, are compressed and written one at a time (see
// writeStripsInTurn): strips compressed side by side would each hold a
// strip, its compressed copy and the codec's buffer. (JPEG's strips are
// whole blocks of rows, never wide ones.)
constexpr std::size_t kStripsInTurnFrom = 512u << 10;
// What goes to the file at once when strips are written one at a time.
constexpr std::size_t kWriteAtOnce = 1u << 20;

// A strip smaller than this is compressed after it is decoded: starting a
// thread would cost more than it saves.
constexpr std::size_t kOverlapFrom = 64 * 1024;

// Decodes the rows of a one-strip image into strip while a helper thread
// compresses those already there: decoding and compressing take about as
// long as each other, so the image takes not much longer than one of them.
void compressBehindDecoding(RowMaker& rows, const Plan& plan, std::uint32_t height,
                            std::uint8_t* strip, std::vector<std::uint8_t>& encoded) {
    const std::size_t rowBytes = rows.tiffRowBytes();
    std::mutex mutex;
    std::condition_variable decoded;
    std::uint32_t ready = 0; // rows decoded
    bool abandoned = false;  // decoding failed: the helper stops
    std::exception_ptr failure;
    LzwEncoder lzw;
    lzw.start(encoded);
    std::thread helper([&] {
        try {
            for (std::uint32_t done = 0; done < height;) {
                std::uint32_t upTo = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    decoded.wait(lock, [&] { return abandoned || ready > done; });
                    if (abandoned)
                        return;
                    upTo = ready;
                }
                addRows(plan, rowBytes, upTo - done, strip + rowBytes * done, lzw);
                done = upTo;
            }
            lzw.finish();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    const auto publish = [&](std::uint32_t rowsReady, bool failed) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = rowsReady;
            abandoned = failed;
        }
        decoded.notify_one();
    };
    // Pieces of about 32 KiB: the helper starts early and wakes rarely.
    const std::uint32_t piece = std::uint32_t(std::max<std::size_t>(1, 32 * 1024 / rowBytes));
    try {
        for (std::uint32_t y = 0; y < height; y += piece) {
            const std::uint32_t count = std::min(piece, height - y);
            rows.make(y, count, strip + rowBytes * y);
            publish(y + count, false);
        }
    } catch (...) {
        publish(ready, true);
        helper.join();
        throw;
    }
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Appends bytes to strip number strip of the result.
void writeToStrip(TiffHandle& tiff, std::uint32_t strip, const std::uint8_t* data,
                  std::size_t size) {
    if (size > 0)
        tiff.check(TIFFWriteRawStrip(tiff.get(), strip, const_cast<std::uint8_t*>(data),
                                     tmsize_t(size)) != -1,
                   "cannot write a strip");
}

FaxEncoder::Kind faxKind(const Plan& plan) {
    if (plan.compression == COMPRESSION_CCITTFAX4)
        return FaxEncoder::Kind::Group4;
    return plan.group3Options & GROUP3OPT_2DENCODING ? FaxEncoder::Kind::Group3TwoD
                                                     : FaxEncoder::Kind::Group3OneD;
}

// Two-dimensional Group 3 codes every K-th row one-dimensionally: K is 4
// above 150 lines an inch, else 2 (as libtiff decides it, on the stored
// resolution).
int faxK(const ImageFields& image) {
    float lines = float(image.resY);
    if (image.resolutionUnit == RESUNIT_CENTIMETER)
        lines *= 2.54f;
    return lines > 150 ? 4 : 2;
}

// Writes strips of very wide rows one after another, each compressed as it
// is written out in pieces: the file then holds one strip of samples (the
// decoder's rows aside) and no more than a piece of compressed bytes, where
// strips compressed side by side would each hold a strip and its result.
void writeStripsInTurn(RowMaker& rows, TiffHandle& tiff, const Plan& plan, std::uint32_t height) {
    const std::size_t rowBytes = rows.tiffRowBytes();
    std::vector<std::uint8_t> strip(rowBytes * plan.rowsPerStrip);
    LzwEncoder lzw;
    std::vector<std::uint8_t> encoded;
    if (plan.compression != COMPRESSION_NONE && !compressesItself(plan))
        // libtiff's codec writes its output whenever this much is ready.
        tiff.check(TIFFWriteBufferSetup(tiff.get(), nullptr, tmsize_t(kWriteAtOnce)) != 0,
                   "cannot set up the output buffer");
    std::uint32_t index = 0;
    for (std::uint32_t y = 0; y < height; y += plan.rowsPerStrip, ++index) {
        const std::uint32_t count = std::min(plan.rowsPerStrip, height - y);
        const std::size_t size = rowBytes * count;
        std::uint8_t* samples = strip.data();
        rows.make(y, count, samples);
        if (plan.compression == COMPRESSION_NONE) {
            writeToStrip(tiff, index, samples, size);
        } else if (compressesItself(plan)) {
            if (plan.predictor)
                differenceRows(samples, count, rowBytes, plan.samplesPerPixel, plan.bitsPerSample);
            lzw.start(encoded);
            for (std::size_t at = 0; at < size; at += kWriteAtOnce) {
                lzw.add(samples + at, std::min(kWriteAtOnce, size - at));
                writeToStrip(tiff, index, encoded.data(), lzw.takeBytes());
            }
            lzw.finish();
            writeToStrip(tiff, index, encoded.data(), encoded.size());
        } else {
            tiff.check(TIFFWriteEncodedStrip(tiff.get(), index, samples, tmsize_t(size)) != -1,
                       "cannot compress a strip");
        }
    }
}

} // namespace

void convert(ByteSource& source, TiffSink& sink, const Options& options, const Limits& limits,
             int threads) {
    PngDecoder png(source, limits, scratchFolders(options));
    png.readHeader();
    const PngHeader& header = png.header();
    const Plan plan = makePlan(header, options);
    png.start(plan.decode);
    RowMaker rows(png, plan, header.width);
    const ImageFields image = imageFields(header);

    // Classic TIFF unless the caller asks for BigTIFF (after classic ran
    // out), or the samples alone, stored as they are, cannot fit.
    const std::uint64_t samples = std::uint64_t(rows.tiffRowBytes()) * header.height;
    const bool uncompressed = plan.compression == COMPRESSION_NONE;
    TiffHandle tiff(sink, options.bigTiff || (uncompressed && samples >= options.classicTiffLimit));
    // libtiff keeps copies of the texts and the profile; ours go at once.
    setTexts(tiff, header.text);
    png.releaseTexts();
    setFields(tiff, plan, image, header.height, plan.rowsPerStrip);
    png.releaseProfile();

    if (plan.scanlines) {
        // The fax codecs code row by row into one strip, written out as it
        // grows.
        FaxEncoder fax(faxKind(plan), header.width, faxK(image),
                       (plan.group3Options & GROUP3OPT_FILLBITS) != 0);
        std::vector<std::uint8_t> row(rows.tiffRowBytes());
        for (std::uint32_t y = 0; y < header.height; ++y) {
            rows.make(y, 1, row.data());
            fax.addRow(row.data());
            if (fax.size() >= kWriteAtOnce) {
                writeToStrip(tiff, 0, fax.data(), fax.size());
                fax.taken();
            }
        }
        fax.finish();
        writeToStrip(tiff, 0, fax.data(), fax.size());
    } else if (rows.tiffRowBytes() * plan.rowsPerStrip > kStripsInTurnFrom &&
               plan.compression != COMPRESSION_JPEG) {
        writeStripsInTurn(rows, tiff, plan, header.height);
    } else if (plan.rowsPerStrip >= header.height) {
        // One strip (every small image): compressed straight into the result,
        // with no second libtiff handle, no copy of the compressed bytes and
        // no zero fill of a buffer the rows overwrite. Rows that end within
        // a byte are the exception: libpng keeps the bits past the last
        // pixel as it finds them, and they must be zero.
        const std::size_t size = rows.tiffRowBytes() * header.height;
        const bool partByte =
            std::size_t(header.width) * plan.samplesPerPixel * plan.bitsPerSample % 8 != 0;
        const std::unique_ptr<std::uint8_t[]> strip(partByte ? new std::uint8_t[size]()
                                                             : new std::uint8_t[size]);
        if (compressesItself(plan)) {
            std::vector<std::uint8_t> encoded;
            if (threads > 0 && size >= kOverlapFrom) {
                compressBehindDecoding(rows, plan, header.height, strip.get(), encoded);
            } else {
                rows.make(0, header.height, strip.get());
                LzwEncoder lzw;
                compressStrip(plan, rows.tiffRowBytes(), header.height, strip.get(), lzw, encoded);
            }
            tiff.check(TIFFWriteRawStrip(tiff.get(), 0, encoded.data(), tmsize_t(encoded.size())) !=
                           -1,
                       "cannot write a strip");
        } else {
            rows.make(0, header.height, strip.get());
            tiff.check(TIFFWriteEncodedStrip(tiff.get(), 0, strip.get(), tmsize_t(size)) != -1,
                       "cannot compress a strip");
        }
    } else {
        const std::uint32_t strips = (header.height + plan.rowsPerStrip - 1) / plan.rowsPerStrip;
        StripWriter writer(tiff, plan, image, strips > 1 ? threads : 0);
        for (std::uint32_t y = 0; y < header.height; y += plan.rowsPerStrip) {
            const std::uint32_t count = std::min(plan.rowsPerStrip, header.height - y);
            std::vector<std::uint8_t> buffer = writer.takeBuffer();
            buffer.resize(rows.tiffRowBytes() * count);
            rows.make(y, count, buffer.data());
            writer.submit(std::move(buffer), count);
        }
        writer.finish();
    }
    tiff.finish();
}

} // namespace png2tiff
