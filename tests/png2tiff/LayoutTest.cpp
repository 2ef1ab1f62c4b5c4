// The TIFF's layout: resolution tags on every result, classic TIFF unless the
// result cannot fit in it, and JPEG strips that libjpeg can write.
#include "png2tiff/Fixtures.h"
#include "support/TiffReader.h"

#include "FileJob.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

namespace {

// Byte 2 of a TIFF file: 42 for classic TIFF, 43 for BigTIFF.
int tiffVersion(const std::string& path) {
    const Bytes bytes = readBytes(path);
    // Fewer than 4 bytes, including a missing file, gives -1.
    return bytes.size() > 3 ? bytes[2] : -1;
}

// A PNG of one colour, of any size, without holding its rows: each row is
// compressed alone and ends on a full flush, so its bytes repeat row after row.
void writeUniformPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const Bytes& pixel, int colorType) {
    // The single row is filter byte 0 followed by the pixel repeated width times. For 27000 RGB
    // pixels that is 81001 bytes.
    Bytes row(1 + std::size_t(width) * pixel.size()); // filter byte 0
    for (std::size_t i = 1; i < row.size(); ++i)
        row[i] = pixel[(i - 1) % pixel.size()];
    z_stream z{};
    // windowBits -15 gives raw deflate with no zlib header. A full flush byte-aligns the output
    // and clears the history, so copies of packed can be joined and still decode, each one to the
    // same row.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The 64 spare bytes leave room for the flush marker, so a single deflate call is enough.
    Bytes packed(deflateBound(&z, uLong(row.size())) + 64);
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FULL_FLUSH);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);

    // The zlib header is written by hand, because the deflate output above is raw.
    Bytes data = {0x78, 0xDA};
    uLong adler = adler32(0, nullptr, 0);
    // The row's checksum is taken once (adler32 starts from 1). adler32_combine then extends the
    // running checksum by one row per loop, giving the checksum of all height rows without hashing
    // 2 GB.
    const uLong rowAdler = adler32(1, row.data(), uInt(row.size()));
    for (std::uint32_t y = 0; y < height; ++y) {
        data.insert(data.end(), packed.begin(), packed.end());
        adler = adler32_combine(adler, rowAdler, z_off_t(row.size()));
    }
    // Every full-flushed block is non-final, so the stream needs this closing block.
    data.push_back(0x03); // an empty final block
    data.push_back(0x00);
    // Adler-32 follows the deflate data in big-endian order, as the zlib format requires.
    for (int shift : {24, 16, 8, 0})
        data.push_back(std::uint8_t(adler >> shift));

    writeBytes(path, pngFile(width, height, colorType, 8, data));
}

TEST(Layout, EveryResultStatesItsResolution) {
    struct Case {
        const char* name;
        // pHYs says whether a pHYs chunk is written. x, y and metres are its contents, and resX,
        // resY and unit are the tags the TIFF must carry.
        bool pHYs;
        std::uint32_t x, y;
        bool metres;
        float resX, resY;
        std::uint16_t unit;
    };
    const Case cases[] = {
        {"no pHYs", false, 0, 0, true, 72, 72, RESUNIT_INCH},
        {"per metre", true, 3780, 3780, true, 96, 96, RESUNIT_INCH},
        {"aspect ratio only", true, 3, 2, false, 3, 2, RESUNIT_NONE},
        {"a zero in it", true, 0, 2835, true, 72, 72, RESUNIT_INCH},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        pngwrite::Image img = noiseImage(pngwrite::RGB, 8, 24, 16, 2);
        img.hasResolution = c.pHYs;
        img.resX = c.x;
        img.resY = c.y;
        img.resInMetres = c.metres;
        pngwrite::writeFile(folder.path("in.png"), img);
        // Every case is checked under four codes. Code 7 goes through the halftone, because
        // convertWith is given code == 7.
        for (const int code : {0, 3, 7, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", -c " + std::to_string(code));
            const auto run = convertWith(folder.path("in.png"), code, code == 7);
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            // The result lands beside the input, with .tif in place of .png.
            const TiffImage tif = readTiff(folder.path("in.tif"));
            ASSERT_TRUE(tif.hasResolution);
            EXPECT_FLOAT_EQ(tif.resX, c.resX);
            EXPECT_FLOAT_EQ(tif.resY, c.resY);
            EXPECT_EQ(tif.resolutionUnit, c.unit);
        }
    }
}

TEST(Layout, AHugeImageThatCompressesWellStaysClassicTiff) {
    // 27000 x 27000 RGB is 2.2 GB of samples, a few MB in LZW.
    ScratchFolder folder;
    const std::uint32_t side = 27000;
    writeUniformPng(folder.path("flat.png"), side, side, {0x40, 0x80, 0xC0}, pngwrite::RGB);
    const auto run = convertWith(folder.path("flat.png"), 2);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // 42 means classic TIFF. The size of the compressed result, not of the samples, decides
    // whether it must become BigTIFF.
    EXPECT_EQ(tiffVersion(folder.path("flat.tif")), 42);
    TIFF* t = TIFFOpen(folder.path("flat.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    EXPECT_EQ(width, side);
    EXPECT_EQ(height, side);
    // The first row of the last strip (LZW rows are read from a strip's start).
    std::uint32_t rowsPerStrip = 0;
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize64(t)));
    // This rounds the last row down to its strip's first row. For example, with 64 rows a strip:
    // 26999 / 64 = 421, and 421 * 64 = 26944.
    ASSERT_EQ(TIFFReadScanline(t, row.data(), (side - 1) / rowsPerStrip * rowsPerStrip, 0), 1);
    // For the last pixel, red is at 3 * (side - 1) and blue is two bytes later.
    EXPECT_EQ(row[3 * (side - 1)], 0x40);
    EXPECT_EQ(row[3 * (side - 1) + 2], 0xC0);
    TIFFClose(t);
}

png2tiff::Options layoutOptions(int compression, bool halftone = false) {
    png2tiff::Options options;
    options.compression = compression;
    options.halftone = halftone;
    return options;
}

png2tiff::FileSettings layoutSettings() {
    png2tiff::FileSettings settings;
    // At this limit, 200 x 200 RGB noise (120,000 samples) cannot fit in classic TIFF, while 30 x
    // 30 (2700) can.
    settings.classicTiffLimit = 64 * 1024; // the 4 GiB limit, scaled down
    return settings;
}

TEST(Layout, AResultTooLargeForClassicTiffStartsAgainAsBigTiff) {
    Bytes bigProfile = iccProfile("RGB ");
    bigProfile.resize(100 * 1024);
    // The first four bytes of an ICC profile hold its size, big-endian, so the enlarged profile
    // stays consistent.
    for (int i = 0; i < 4; ++i)
        bigProfile[std::size_t(i)] = std::uint8_t(bigProfile.size() >> (24 - 8 * i));
    struct Case {
        const char* name;
        Bytes png;
        int compression;
        bool halftone;
        int version;
    };
    const Case cases[] = {
        {"noise, LZW", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 200, 200, 4)), 2, false, 43},
        {"small, LZW", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 30, 30, 4)), 2, false, 42},
        {"noise, uncompressed", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 200, 200, 4)), 0,
         false, 43},
        {"noise, JPEG", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 500, 500, 4)), 8, false, 43},
        {"noise, G4 row by row", pngwrite::encode(noiseImage(pngwrite::Gray, 8, 1200, 900, 4)), 7,
         true, 43},
        {"a profile that fills the directory",
         withChunk(pngwrite::encode(noiseImage(pngwrite::RGB, 8, 30, 30, 4)), "iCCP",
                   iccpData(bigProfile)),
         2, false, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeBytes(folder.path("in.png"), c.png);
        // A 200 KiB leftover file must be replaced, not added to or kept.
        writeBytes(folder.path("in.tif"), Bytes(200 * 1024, 'x')); // an old result
        const png2tiff::Options options = layoutOptions(c.compression, c.halftone);
        png2tiff::FileSettings settings = layoutSettings();
        ASSERT_EQ(png2tiff::convertFile(folder.path("in.png"), options, settings), "");
        EXPECT_EQ(tiffVersion(folder.path("in.tif")), c.version);
        const TiffImage tif = readTiff(folder.path("in.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        // Pixels are compared only for lossless codes without the halftone, against a conversion
        // with default options and settings.
        if (c.compression != 8 && !c.halftone) {
            const TiffImage straight = [&] {
                ScratchFolder other;
                writeBytes(other.path("in.png"), c.png);
                EXPECT_EQ(png2tiff::convertFile(other.path("in.png"), png2tiff::Options{}, {}), "");
                return readTiff(other.path("in.tif"));
            }();
            EXPECT_EQ(tif.pixels, straight.pixels);
        }
        if (c.name == std::string("a profile that fills the directory")) {
            EXPECT_EQ(tif.icc, bigProfile);
        }
        // What the first attempt wrote is gone: the file is what BigTIFF alone gives.
        if (c.version == 43) {
            ScratchFolder other;
            writeBytes(other.path("in.png"), c.png);
            // bigTiff forces BigTIFF from the start. Identical bytes show that the fallback leaves
            // nothing of its first classic attempt in the file.
            settings.bigTiff = true;
            ASSERT_EQ(png2tiff::convertFile(other.path("in.png"), options, settings), "");
            EXPECT_EQ(readBytes(folder.path("in.tif")), readBytes(other.path("in.tif")));
        }
        // No scratch or partial files remain.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", "in.tif"}));
    }
}

TEST(Layout, JpegTakesNarrowImagesOfAnyHeight) {
    ScratchFolder folder;
    struct Case {
        int colorType;
        std::uint32_t width, height;
    };
    // The heights pass 65535, and one width is at the JPEG maximum of 65500.
    for (const Case& c : {Case{pngwrite::Gray, 1, 70000}, Case{pngwrite::RGB, 1, 140000},
                          Case{pngwrite::RGB, 3, 131100}, Case{pngwrite::RGB, 65500, 17}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        pngwrite::Image img = imageHeader(c.width, c.height, c.colorType, 8);
        img.allocate();
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x)
                for (int ch = 0; ch < img.channels(); ++ch)
                    img.setSample(x, y, ch, unsigned(128 + 100 * std::sin((x + y) / 900.0 + ch)));
        pngwrite::writeFile(folder.path("tall.png"), img);
        const auto run = convertWith(folder.path("tall.png"), 8);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("tall.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.height, c.height);
        // 65488 is 4093 strips of 16 rows.
        EXPECT_EQ(tif.rowsPerStrip % 16, 0u);
        EXPECT_LE(tif.rowsPerStrip, 65488u);
        double error = 0;
        // Column 0 is sampled every 97th row, and the largest absolute difference from the source
        // must stay under 12.
        for (std::uint32_t y = 0; y < c.height; y += 97)
            for (int ch = 0; ch < img.channels(); ++ch)
                error = std::max(
                    error, std::abs(double(tif.sample(0, y, ch)) - double(img.sample(0, y, ch))));
        EXPECT_LT(error, 12);
    }
}

TEST(Layout, JpegRefusesAWidthOverItsLimitByName) {
    ScratchFolder folder;
    // 65501 is one pixel over the limit that the message names.
    pngwrite::Image img = imageHeader(65501, 2, pngwrite::Gray, 8);
    img.allocate();
    pngwrite::writeFile(folder.path("wide.png"), img);
    const auto run = convertWith(folder.path("wide.png"), 8);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "png2tiff: " + folder.path("wide.png") +
                                     ": JPEG cannot store an image wider than 65500 pixels, and "
                                     "this one is 65501 wide; use another compression\n");
    // Only the input remains, so no TIFF was started.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"wide.png"});
    // Other compressions take it.
    EXPECT_EQ(convertWith(folder.path("wide.png"), 2).exitCode, 0);
}

} // namespace
