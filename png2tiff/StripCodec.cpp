#include "StripCodec.h"

#include "Error.h"
#include "Fax.h"
#include "Lzw.h"

#include <tiffio.h>

#include <algorithm>
#include <optional>

namespace png2tiff {

namespace {

// Uncompressed: the rows are the strip's bytes, given on as they come.
class RawCodec : public StripCodec {
  public:
    explicit RawCodec(std::size_t rowBytes) : m_rowBytes(rowBytes) {}
    void start(std::uint32_t, Emit emit) override { m_emit = std::move(emit); }
    void add(std::uint8_t* samples, std::uint32_t rows) override {
        m_emit(samples, m_rowBytes * rows);
    }
    void finish() override {}

  private:
    std::size_t m_rowBytes;
    Emit m_emit;
};

// Our own LZW, with or without the horizontal predictor before it.
class LzwCodec : public StripCodec {
  public:
    LzwCodec(const Plan& plan, std::size_t rowBytes) : m_plan(plan), m_rowBytes(rowBytes) {}
    void start(std::uint32_t, Emit emit) override {
        m_emit = std::move(emit);
        m_lzw.start(m_out);
    }
    void add(std::uint8_t* samples, std::uint32_t rows) override {
        if (m_plan.predictor)
            differenceRows(samples, rows, m_rowBytes, m_plan.samplesPerPixel, m_plan.bitsPerSample);
        // A very wide strip goes in pieces, each piece's code given on
        // before the next: the encoder then never holds more than a piece.
        const std::size_t size = m_rowBytes * rows;
        for (std::size_t at = 0; at < size; at += kEmitAtOnce) {
            m_lzw.add(samples + at, std::min(kEmitAtOnce, size - at));
            if (m_lzw.bytesDone() >= kEmitAtOnce)
                m_emit(m_out.data(), m_lzw.takeBytes());
        }
    }
    void finish() override {
        m_lzw.finish();
        m_emit(m_out.data(), m_out.size());
    }

  private:
    const Plan& m_plan;
    std::size_t m_rowBytes;
    LzwEncoder m_lzw; // its table is kept from one strip to the next
    std::vector<std::uint8_t> m_out;
    Emit m_emit;
};

FaxEncoder::Kind faxKind(const Plan& plan) {
    if (plan.compression == COMPRESSION_CCITTFAX4)
        return FaxEncoder::Kind::Group4;
    return plan.group3Options & GROUP3OPT_2DENCODING ? FaxEncoder::Kind::Group3TwoD
                                                     : FaxEncoder::Kind::Group3OneD;
}

// Our own CCITT coding, row by row.
class FaxCodec : public StripCodec {
  public:
    FaxCodec(const Plan& plan, const ImageFields& image, std::size_t rowBytes)
        : m_plan(plan), m_width(image.width), m_k(faxK(image)), m_rowBytes(rowBytes) {}
    void start(std::uint32_t, Emit emit) override {
        m_emit = std::move(emit);
        m_fax.emplace(faxKind(m_plan), m_width, m_k,
                      (m_plan.group3Options & GROUP3OPT_FILLBITS) != 0);
    }
    void add(std::uint8_t* samples, std::uint32_t rows) override {
        for (std::uint32_t i = 0; i < rows; ++i) {
            m_fax->addRow(samples + m_rowBytes * i);
            if (m_fax->size() >= kEmitAtOnce) {
                m_emit(m_fax->data(), m_fax->size());
                m_fax->taken();
            }
        }
    }
    void finish() override {
        m_fax->finish();
        m_emit(m_fax->data(), m_fax->size());
        m_fax.reset();
    }

  private:
    const Plan& m_plan;
    std::uint32_t m_width;
    int m_k;
    std::size_t m_rowBytes;
    std::optional<FaxEncoder> m_fax;
    Emit m_emit;
};

// What a libtiff handle writes while it compresses one strip: the file's
// header, which is passed over, then the strip's bytes, which are given on
// as they come. Nothing else is written before the handle is closed, and
// what closing writes (the directory) is passed over too.
class StripBytesSink : public TiffSink {
  public:
    StripBytesSink(const Emit& emit, std::uint64_t headerBytes)
        : m_emit(emit), m_header(headerBytes) {}
    std::uint64_t given() const { return m_end - m_header; }
    void close() { m_closed = true; }

    long read(void*, long) override { return 0; }
    long write(const void* data, long size) override {
        if (m_closed)
            return size;
        if (m_position + std::uint64_t(size) <= m_header) {
            m_position += std::uint64_t(size);
            m_end = std::max(m_end, m_position);
            return size;
        }
        if (m_position != m_end || m_end < m_header) {
            m_failure = "internal error: libtiff wrote a strip out of order";
            return -1;
        }
        m_emit(static_cast<const std::uint8_t*>(data), std::size_t(size));
        m_position += std::uint64_t(size);
        m_end = m_position;
        return size;
    }
    std::uint64_t seek(std::uint64_t offset, int whence) override {
        if (whence == SEEK_CUR)
            offset += m_position;
        else if (whence == SEEK_END)
            offset += m_end;
        m_position = offset;
        return m_position;
    }
    std::uint64_t size() override { return m_end; }

  private:
    const Emit& m_emit;
    std::uint64_t m_header;
    std::uint64_t m_position = 0, m_end = 0;
    bool m_closed = false;
};

// One of libtiff's codecs (PackBits, Deflate, JPEG): each strip is
// compressed by a libtiff handle of its own, made for an image of that
// strip's rows, whose strip bytes go on as libtiff writes them.
class LibtiffCodec : public StripCodec {
  public:
    LibtiffCodec(const Plan& plan, const ImageFields& image, std::size_t rowBytes,
                 LibtiffBuffer buffer)
        : m_plan(plan), m_image(image), m_rowBytes(rowBytes), m_buffer(buffer) {
        m_image.wholeFile = false;
    }
    void start(std::uint32_t rows, Emit emit) override {
        m_rows = rows;
        m_emit = std::move(emit);
    }
    void add(std::uint8_t* samples, std::uint32_t rows) override {
        if (rows != m_rows)
            throw ConvertError("internal error: a strip for libtiff came in pieces");
        constexpr std::uint64_t kClassicHeader = 8;
        StripBytesSink sink(m_emit, kClassicHeader);
        TiffHandle tiff(sink, false);
        setFields(tiff, m_plan, m_image, rows, rows);
        if (m_buffer == LibtiffBuffer::Piece)
            // libtiff's codec writes its output whenever this much is ready.
            tiff.check(TIFFWriteBufferSetup(tiff.get(), nullptr, tmsize_t(kEmitAtOnce)) != 0,
                       "cannot set up the output buffer");
        tiff.check(TIFFWriteEncodedStrip(tiff.get(), 0, samples, tmsize_t(m_rowBytes * rows)) != -1,
                   "cannot compress a strip");
        std::uint64_t* offsets = nullptr;
        std::uint64_t* counts = nullptr;
        tiff.check(TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) &&
                       TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets &&
                       counts && offsets[0] == kClassicHeader && counts[0] == sink.given(),
                   "internal error: the compressed strip is not where it was written");
        m_tables.clear();
        std::uint32_t count = 0;
        void* tables = nullptr;
        if (m_plan.compression == COMPRESSION_JPEG &&
            TIFFGetField(tiff.get(), TIFFTAG_JPEGTABLES, &count, &tables) && tables)
            m_tables.assign(static_cast<std::uint8_t*>(tables),
                            static_cast<std::uint8_t*>(tables) + count);
        sink.close();
        tiff.abandon();
    }
    void finish() override {}
    bool takesPieces() const override { return false; }
    const std::vector<std::uint8_t>& tables() const override { return m_tables; }

  private:
    const Plan& m_plan;
    ImageFields m_image;
    std::size_t m_rowBytes;
    LibtiffBuffer m_buffer;
    std::uint32_t m_rows = 0;
    std::vector<std::uint8_t> m_tables;
    Emit m_emit;
};

} // namespace

int faxK(const ImageFields& image) {
    float lines = float(image.resY);
    if (image.resolutionUnit == RESUNIT_CENTIMETER)
        lines *= 2.54f;
    return lines > 150 ? 4 : 2;
}

std::unique_ptr<StripCodec> makeStripCodec(const Plan& plan, const ImageFields& image,
                                           LibtiffBuffer buffer) {
    const std::size_t rowBytes = plan.tiffRowBytes(image.width);
    switch (plan.coding) {
    case StripCoding::Raw:
        return std::make_unique<RawCodec>(rowBytes);
    case StripCoding::Lzw:
        return std::make_unique<LzwCodec>(plan, rowBytes);
    case StripCoding::Fax:
        return std::make_unique<FaxCodec>(plan, image, rowBytes);
    case StripCoding::Libtiff:
        break;
    }
    return std::make_unique<LibtiffCodec>(plan, image, rowBytes, buffer);
}

} // namespace png2tiff
