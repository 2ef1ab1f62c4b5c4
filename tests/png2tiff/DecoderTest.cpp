// Our row decoder against libpng: every image of the tests' corpus and of
// the fuzzer's seeds, in every mode, with the SSE2 and the portable
// unfiltering, gives the same rows; damaged image data is refused by both.
#include "ByteSource.h"
#include "Error.h"
#include "PngDecoder.h"
#include "Unfilter.h"
#include "fuzz/Seeds.h"
#include "png2tiff/Fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

namespace {

using png2tiff::PngDecoder;

// What one decoding produced: the error text, or the layout and all rows.
struct Decoded {
    std::string error; // empty when the image decoded
    int channels = 0, bitDepth = 0;
    std::size_t rowBytes = 0;
    Bytes rows;
};

// Decodes all rows, taken 1, 2, 3, ... at a time, into memory filled with a
// pattern: the bits past a row's last pixel must be left as both find them.
Decoded decode(const Bytes& png, PngDecoder::Mode mode, PngDecoder::Decoding decoding) {
    // A ConvertError from any step ends decoding and is recorded; rows read before it stay in the
    // buffer, but the tests look at error.
    Decoded d;
    try {
        png2tiff::MemorySource source(png.data(), png.size());
        PngDecoder decoder(source, png2tiff::Limits{});
        decoder.setDecoding(decoding);
        decoder.readHeader();
        decoder.start(mode);
        d.channels = decoder.channels();
        d.bitDepth = decoder.bitDepth();
        d.rowBytes = decoder.rowBytes();
        const std::uint32_t height = decoder.header().height;
        // A fixed non-zero pattern, so padding bits that one decoder overwrote would differ from
        // the other's.
        d.rows.assign(d.rowBytes * height, 0xa5);
        std::uint32_t y = 0;
        // Batches grow by one row per call and the last is cut to what remains: height 7 reads 1,
        // 2, 3, then 1 row.
        for (std::uint32_t count = 1; y < height; ++count) {
            const std::uint32_t n = std::min(count, height - y);
            // readRows writes n consecutive rows, rowBytes apart, starting at row y.
            decoder.readRows(d.rows.data() + d.rowBytes * y, n);
            y += n;
        }
    } catch (const png2tiff::ConvertError& e) {
        d.error = e.what();
    }
    return d;
}

// Every comparison decodes in all three output modes.
const PngDecoder::Mode kModes[] = {PngDecoder::Mode::Raw, PngDecoder::Mode::ExpandTransparency,
                                   PngDecoder::Mode::EightBit};
const char* modeName(PngDecoder::Mode mode) {
    return mode == PngDecoder::Mode::Raw                  ? "raw"
           : mode == PngDecoder::Mode::ExpandTransparency ? "expanded"
                                                          : "8-bit";
}

class UnfilterPaths : public ::testing::TestWithParam<png2tiff::UnfilterPath> {
  protected:
    // Forces one unfiltering path for the whole test.
    void SetUp() override { png2tiff::setUnfilterPath(GetParam()); }
    void TearDown() override {
        // Restores the path the process would otherwise use, SSE2 where available, so later tests
        // are unaffected.
        png2tiff::setUnfilterPath(png2tiff::haveSse2Unfilter() ? png2tiff::UnfilterPath::Sse2
                                                               : png2tiff::UnfilterPath::Scalar);
    }
};

// Both decoders decode the image in every mode, to the same rows.
void expectSameRows(const Bytes& png, const std::string& name) {
    for (const PngDecoder::Mode mode : kModes) {
        SCOPED_TRACE(name + ", " + modeName(mode));
        const Decoded ours = decode(png, mode, PngDecoder::Decoding::Fast);
        const Decoded libpng = decode(png, mode, PngDecoder::Decoding::Libpng);
        // Both decoders must accept the image; ASSERT ends this comparison if either failed.
        ASSERT_EQ(libpng.error, "");
        ASSERT_EQ(ours.error, "");
        EXPECT_EQ(ours.channels, libpng.channels);
        EXPECT_EQ(ours.bitDepth, libpng.bitDepth);
        EXPECT_EQ(ours.rowBytes, libpng.rowBytes);
        // Compares whole buffers, pattern-filled padding included, rather than sample by sample.
        EXPECT_TRUE(ours.rows == libpng.rows) << "the rows differ";
    }
}

struct PngFormat {
    int colorType, bitDepth;
};
// The fifteen colour type and bit depth pairs PNG allows: grey 0, RGB 2, palette 3, grey-alpha 4,
// RGBA 6.
const PngFormat kPngFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                 {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

int channelsOf(int colorType) {
    // Samples per pixel for a PNG colour type; grey and palette both have one.
    return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
}

Bytes noise(std::size_t size, unsigned seed) {
    Bytes b(size);
    for (std::uint8_t& byte : b) {
        // A linear congruential step; each byte takes bits 16 to 23 of the state, so equal seeds
        // give equal noise.
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 16);
    }
    return b;
}

// Rows of noise, or of smooth ramps (where the filters' predictions are near).
FilteredPng handFiltered(const PngFormat& f, std::uint32_t width, std::uint32_t height,
                         std::vector<int> filters, bool smooth, unsigned seed) {
    FilteredPng png;
    png.width = width;
    png.height = height;
    png.colorType = f.colorType;
    png.bitDepth = f.bitDepth;
    png.filters = std::move(filters);
    // Packed row length in bytes, rounded up: 3 RGB 16-bit pixels give 144 bits, 18 bytes; 5
    // one-bit grey pixels give 1 byte.
    const std::size_t rowBytes =
        (std::size_t(width) * channelsOf(f.colorType) * f.bitDepth + 7) / 8;
    png.rows = noise(rowBytes * height, seed);
    if (smooth)
        for (std::size_t i = 0; i < png.rows.size(); ++i)
            png.rows[i] = std::uint8_t(i / 3 + (png.rows[i] & 7));
    return png;
}

TEST_P(UnfilterPaths, EveryFormatFilterAndWidthDecodesAsLibpngDoes) {
    const std::vector<std::vector<int>> filterOrders = {
        {0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {3, 4, 4, 1, 2, 2, 3}};
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1},  {1, 7},  {2, 3},   {3, 5},
                                                             {5, 2},  {7, 9},  {8, 8},   {9, 4},
                                                             {17, 6}, {33, 5}, {100, 12}};
    unsigned seed = 1;
    for (const PngFormat& f : kPngFormats) {
        for (const auto& [width, height] : sizes) {
            for (const auto& filters : filterOrders) {
                for (const bool smooth : {false, true}) {
                    // ++seed gives each image its own noise.
                    FilteredPng png = handFiltered(f, width, height, filters, smooth, ++seed);
                    if (f.colorType == 3) // a full palette
                        png.palette = noise(3u << f.bitDepth, seed);
                    expectSameRows(filteredPng(png),
                                   std::to_string(f.colorType) + "/" + std::to_string(f.bitDepth) +
                                       " " + std::to_string(width) + "x" + std::to_string(height) +
                                       " filters " + std::to_string(filters[0]) +
                                       (smooth ? " smooth" : ""));
                    // Stops the whole sweep at the first fatal mismatch instead of repeating it
                    // for thousands of images.
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST_P(UnfilterPaths, TransparencyAndShortPalettesDecodeAsLibpngDoes) {
    struct Case {
        const char* name;
        PngFormat format;
        Bytes palette, trns;
    };
    const std::vector<Case> cases = {
        {"grey1", {0, 1}, {}, {0, 1}},
        {"grey2", {0, 2}, {}, {0, 2}},
        {"grey4", {0, 4}, {}, {0, 9}},
        {"grey4 out of range", {0, 4}, {}, {0x12, 0x34}},
        {"grey8", {0, 8}, {}, {0, 0x5c}},
        {"grey16", {0, 16}, {}, {0x5c, 0x11}},
        {"rgb8", {2, 8}, {}, {0, 1, 0, 2, 0, 3}},
        {"rgb8 high bytes set", {2, 8}, {}, {7, 1, 7, 2, 7, 3}},
        {"rgb16", {2, 16}, {}, {1, 2, 3, 4, 5, 6}},
        {"palette8, short palette and tRNS", {3, 8}, noise(3 * 20, 5), {0, 40, 255, 9}},
        {"palette4, all opaque tRNS", {3, 4}, noise(3 * 16, 6), {255, 255}},
        {"palette2, short palette", {3, 2}, noise(3 * 2, 7), {}},
        {"palette1, tRNS", {3, 1}, noise(3 * 2, 8), {0}},
    };
    for (const Case& c : cases) {
        for (const auto& [width, height] :
             {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {13, 7}, {64, 9}}) {
            FilteredPng png = handFiltered(c.format, width, height, {0, 1, 2, 3, 4}, false, 99);
            // Samples equal to the tRNS colour: the first pixel of each row.
            if (c.format.colorType != 3 && c.format.bitDepth >= 8) {
                const std::size_t rowBytes = png.rows.size() / height;
                const std::size_t sampleBytes = std::size_t(c.format.bitDepth / 8);
                for (std::uint32_t y = 0; y < height; y += 2)
                    for (std::size_t i = 0; i < c.trns.size() / 2; ++i)
                        for (std::size_t b = 0; b < sampleBytes; ++b)
                            png.rows[rowBytes * y + i * sampleBytes + b] =
                                c.trns[2 * i + 2 - sampleBytes + b];
            }
            png.palette = c.palette;
            png.trns = c.trns;
            expectSameRows(filteredPng(png), c.name + std::string(" ") + std::to_string(width));
        }
    }
}

TEST_P(UnfilterPaths, TheTestsImagesDecodeAsLibpngDoes) {
    // Encoded by libpng with its own choice of filters, rows narrow and
    // wide (inflated many at a time, or each straight into its row).
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {1, 1}, {131, 67}, {1500, 40}, {50000, 3}};
    for (const PngFormat& f : kPngFormats) {
        for (const auto& [width, height] : sizes) {
            pngwrite::Image img = noiseImage(f.colorType, f.bitDepth, width, height, width + 3);
            if (f.colorType == 0 && f.bitDepth == 8)
                img.transparentColor = {img.pixels[0]};
            expectSameRows(pngwrite::encode(img), std::to_string(f.colorType) + "/" +
                                                      std::to_string(f.bitDepth) + " " +
                                                      std::to_string(width));
        }
    }
}

TEST_P(UnfilterPaths, TheFuzzersSeedsDecodeAsLibpngDoes) {
    // Each fuzzer seed is compared in every mode, like the generated images.
    for (const Seed& seed : fuzzSeeds())
        expectSameRows(seed.png, seed.name);
}

// Every parameterised test runs once per unfiltering path, named Sse2 or Scalar.
INSTANTIATE_TEST_SUITE_P(Decoders, UnfilterPaths,
                         ::testing::Values(png2tiff::UnfilterPath::Sse2,
                                           png2tiff::UnfilterPath::Scalar),
                         [](const auto& info) {
                             return std::string(
                                 info.param == png2tiff::UnfilterPath::Sse2 ? "Sse2" : "Scalar");
                         });

TEST(Decoders, TheImageDataInSeveralChunksAndBetweenOtherChunks) {
    FilteredPng png = handFiltered({2, 8}, 40, 30, {0, 1, 2, 3, 4}, false, 3);
    for (const std::size_t piece : {1, 7, 100, 1000}) {
        // The same data split into IDAT chunks of 1, 7, 100 and 1000 bytes; one byte per chunk
        // makes the decoder cross a chunk boundary after every byte.
        png.idatSize = piece;
        expectSameRows(filteredPng(png), "IDAT chunks of " + std::to_string(piece));
    }
    // A private chunk between two IDAT chunks is passed over by both.
    png.idatSize = 500;
    const Bytes split = filteredPng(png);
    // The start of the second IDAT chunk: the 8-byte signature and 25-byte IHDR, then the first
    // IDAT's 500 data bytes with 12 bytes of length, type and CRC around them.
    const std::size_t second = 33 + 12 + 500;
    const Bytes between = Bytes(split.begin(), split.begin() + std::ptrdiff_t(second)) +
                          chunk("prVt", {1, 2, 3}) +
                          Bytes(split.begin() + std::ptrdiff_t(second), split.end());
    expectSameRows(between, "a private chunk between");
}

// The PNG of a few rows with its image data replaced by data (and a good CRC).
Bytes withImageData(const Bytes& data) {
    // 5 x 4 RGB at 8 bits, so each row is 15 bytes after its filter byte.
    return pngHeader(5, 4, 2, 8) + chunk("IDAT", data) + chunk("IEND", {});
}

Bytes zlibOf(const Bytes& raw) {
    return deflate(raw);
}

Bytes filteredRows(int filter) {
    Bytes raw;
    // Four rows of one filter byte and 15 noise bytes, 64 bytes in all, exactly the raw stream
    // this image needs.
    for (int y = 0; y < 4; ++y) {
        raw.push_back(std::uint8_t(filter));
        const Bytes row = noise(15, unsigned(y));
        raw.insert(raw.end(), row.begin(), row.end());
    }
    return raw;
}

TEST(Decoders, DamagedImageDataIsRefusedByBoth) {
    const Bytes good = zlibOf(filteredRows(4));
    Bytes badAdler = good;
    // A zlib stream ends with the Adler-32 of the raw data; flipping its last bit leaves the
    // deflate data intact but fails the check.
    badAdler.back() ^= 1;
    Bytes badCrc = withImageData(good);
    // IEND with no data is 12 bytes, so size - 13 is the last byte of the IDAT chunk's CRC.
    badCrc[badCrc.size() - 12 - 1] ^= 1;
    Bytes longer = filteredRows(4);
    // One byte short of the 64 raw bytes the image needs.
    longer.pop_back();
    Bytes missingEnd = good;
    // Drops two of the Adler-32's four bytes, ending the stream before its checksum is complete.
    missingEnd.resize(missingEnd.size() - 2);
    // The last case cuts 20 bytes, IEND's 12 and eight more, so the file ends inside the IDAT
    // chunk.
    const std::pair<const char*, Bytes> cases[] = {
        {"bad Adler-32", withImageData(badAdler)},
        {"bad CRC", badCrc},
        {"short of a byte", withImageData(zlibOf(longer))},
        {"stream cut before its end", withImageData(missingEnd)},
        {"filter type 5", withImageData(zlibOf(filteredRows(5)))},
        {"not zlib", withImageData(noise(60, 4))},
        {"no image data after the header", pngHeader(5, 4, 2, 8) + chunk("IEND", {})},
        {"file cut inside the image data", Bytes(badCrc.begin(), badCrc.end() - 20)},
    };
    for (const auto& [name, png] : cases) {
        for (const PngDecoder::Mode mode : kModes) {
            SCOPED_TRACE(std::string(name) + ", " + modeName(mode));
            const Decoded ours = decode(png, mode, PngDecoder::Decoding::Fast);
            const Decoded libpng = decode(png, mode, PngDecoder::Decoding::Libpng);
            EXPECT_NE(ours.error, "");
            EXPECT_NE(libpng.error, "");
            // Our decoder must also name the kind of fault, damage or truncation; libpng's wording
            // is not checked.
            EXPECT_TRUE(ours.error.find("damaged") != std::string::npos ||
                        ours.error.find("truncated") != std::string::npos)
                << ours.error;
        }
    }
    // More data than the image needs, and bytes after the stream, are passed over.
    Bytes extra = filteredRows(2);
    // 50 zero bytes beyond the 64 the image needs.
    extra.insert(extra.end(), 50, 0);
    expectSameRows(withImageData(zlibOf(extra)), "more data than the image");
    expectSameRows(withImageData(good + Bytes{1, 2, 3}), "bytes after the stream");
}

} // namespace
