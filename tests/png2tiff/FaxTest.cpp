// png2tiff's own CCITT encoder writes, for every kind of row, exactly the
// bytes libtiff's encoder writes for the same rows: run lengths from 0 to
// past the longest make-up code, every mode of two-dimensional coding, K of
// 2 and 4, fill bits, and widths that end inside a byte.
#include "Fax.h"
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using png2tiff::FaxEncoder;

// One bilevel image: every row has (width + 7) / 8 bytes, and pixel x is bit 0x80 >> (x % 8) of
// byte x / 8, so a width that is not a multiple of 8 leaves unused low bits in the last byte.
struct Picture {
    std::string name;
    std::uint32_t width = 0;
    std::vector<Bytes> rows; // 1 bit a pixel, 1 black
};

// Rows made of runs of the given lengths, alternating colours, starting white.
Picture fromRuns(const std::string& name, std::uint32_t width,
                 const std::vector<std::uint32_t>& runs) {
    // Runs are laid end to end across the rows, so a run longer than what is left of a row goes on
    // into the next row in the same colour. For example, width 4 and runs {3, 2} give the row 0001
    // (three white, one black), then a row whose first pixel is black.
    Picture p{name, width, {}};
    Bytes row((width + 7) / 8, 0);
    std::uint32_t x = 0;
    int colour = 0;
    for (std::uint32_t run : runs) {
        for (std::uint32_t i = 0; i < run; ++i) {
            if (colour)
                row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            // A full row is stored and cleared, so the next row's bits start from white.
            if (++x == width) {
                p.rows.push_back(row);
                row.assign(row.size(), 0);
                x = 0;
            }
        }
        // The colour flips after every run, including a run of length 0. So runs {5, 0, 3} give
        // eight white pixels in a row.
        colour ^= 1;
    }
    // A partial last row keeps white in the pixels that no run reached.
    if (x > 0)
        p.rows.push_back(row);
    return p;
}

// Run lengths from 0 to longest are drawn until they cover at least width * rows pixels. Any
// further rows that fromRuns makes are cut off by the resize, so the picture has exactly rows
// rows. The seed makes each picture the same on every run.
Picture randomRuns(const std::string& name, std::uint32_t width, std::uint32_t rows,
                   std::uint32_t longest, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> length(0, longest);
    std::vector<std::uint32_t> runs;
    // The product is taken in 64 bits, so it cannot wrap for wide pictures.
    for (std::uint64_t total = 0; total < std::uint64_t(width) * rows;) {
        runs.push_back(length(random));
        total += runs.back();
    }
    Picture p = fromRuns(name, width, runs);
    p.rows.resize(rows);
    // Rows like the one above, shifted a little, give the vertical modes.
    for (std::size_t y = 3; y < p.rows.size(); y += 4) {
        // Rows 3, 7, 11 and so on copy the row above, with pixel 3 (bit 0x10 of byte 0) flipped.
        p.rows[y] = p.rows[y - 1];
        // This guards against a row of zero bytes.
        if (!p.rows[y].empty())
            p.rows[y][0] ^= 0x10;
    }
    return p;
}

// The first picture has runs of every length from 0 to 6000 in turn. That is 18,003,000 pixels in
// total, which makes 1799 full rows of 10007 and an 1800th row in which 407 pixels are reached.
// Its runs cross row ends freely.
std::vector<Picture> pictures() {
    std::vector<std::uint32_t> everyLength;
    for (std::uint32_t n = 0; n <= 6000; ++n)
        everyLength.push_back(n);
    std::vector<Picture> all = {
        fromRuns("every run length to 6000", 10007, everyLength),
        randomRuns("short runs", 1728, 40, 6, 1),
        randomRuns("middling runs", 2000, 30, 90, 2),
        randomRuns("long runs", 9000, 12, 5000, 3),
        randomRuns("one pixel wide", 1, 9, 2, 4),
        randomRuns("seven pixels wide", 7, 20, 3, 5),
        randomRuns("noise", 333, 50, 1, 6),
    };
    // 100 pixels fit in 13 bytes, so the 0xFF row also sets the 4 unused bits of its last byte.
    Picture blank{"white, black, white", 100, {Bytes(13, 0), Bytes(13, 0xFF), Bytes(13, 0)}};
    all.push_back(blank);
    // Stripes over white: many pass modes over long runs of the row above.
    Picture stripes{"stripes under white rows", 4000, {}};
    for (int y = 0; y < 8; ++y)
        stripes.rows.push_back(y % 2 ? Bytes(500, 0x00) : Bytes(500, 0x5A));
    all.push_back(stripes);
    return all;
}

// One encoder setting, in libtiff's own tag values. ourStrip turns it into the encoder's kind, K
// and fill-bits flag.
struct Kind {
    const char* name;
    std::uint16_t compression;
    std::uint32_t group3Options;
    float resolution; // lines an inch: over 150 makes K 4
};

// The strip libtiff's encoder writes for the picture.
Bytes libtiffStrip(const std::string& path, const Picture& p, const Kind& kind) {
    // The whole picture goes into a single strip (ROWSPERSTRIP is the row count). That way, raw
    // strip 0 is the entire coded stream and can be compared with everything ourStrip gathers.
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    // On failure the result is empty, and the test's ASSERT_FALSE stops that case.
    if (!out)
        return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, std::uint32_t(p.rows.size()));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With MINISWHITE a 1 bit is black, which matches Picture.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, kind.compression);
    // Only Group 3 takes GROUP3OPTIONS.
    if (kind.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, kind.group3Options);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, std::uint32_t(p.rows.size()));
    // ourStrip applies the same 150-lines threshold to kind.resolution, so both encoders use the
    // same K.
    TIFFSetField(out, TIFFTAG_XRESOLUTION, kind.resolution);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, kind.resolution);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (std::size_t y = 0; y < p.rows.size(); ++y) {
        // The row is copied because TIFFWriteScanline takes a non-const buffer.
        Bytes row = p.rows[y];
        EXPECT_NE(TIFFWriteScanline(out, row.data(), std::uint32_t(y), 0), -1);
    }
    TIFFClose(out);
    // The file is reopened to read strip 0 raw, which gives the coded bytes exactly as stored,
    // without decoding them.
    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    if (!in)
        return {};
    Bytes strip(std::size_t(TIFFRawStripSize(in, 0)));
    EXPECT_EQ(TIFFReadRawStrip(in, 0, strip.data(), tmsize_t(strip.size())),
              tmsize_t(strip.size()));
    TIFFClose(in);
    return strip;
}

Bytes ourStrip(const Picture& p, const Kind& kind) {
    // Group 4 is chosen by compression alone. For Group 3, the 2-D option bit picks between
    // two-dimensional and one-dimensional coding.
    const FaxEncoder::Kind ours =
        kind.compression == COMPRESSION_CCITTFAX4   ? FaxEncoder::Kind::Group4
        : kind.group3Options & GROUP3OPT_2DENCODING ? FaxEncoder::Kind::Group3TwoD
                                                    : FaxEncoder::Kind::Group3OneD;
    FaxEncoder fax(ours, p.width, kind.resolution > 150 ? 4 : 2,
                   (kind.group3Options & GROUP3OPT_FILLBITS) != 0);
    Bytes strip;
    // The lambda appends whatever the encoder holds, then calls taken(). It is called after every
    // row and once after finish().
    auto take = [&] {
        strip.insert(strip.end(), fax.data(), fax.data() + fax.size());
        fax.taken();
    };
    for (const Bytes& row : p.rows) {
        fax.addRow(row.data());
        take(); // taken as it comes, as the converter writes it out
    }
    // finish() comes after the last row, and its closing bytes are taken as well.
    fax.finish();
    take();
    return strip;
}

TEST(Fax, WritesTheBytesLibtiffWritesForEveryKindOfRow) {
    // The 9 pictures run against these 6 kinds, which makes 54 comparisons. Each comparison
    // rewrites the same theirs.tif.
    const Kind kinds[] = {
        {"Group 3 1-D", COMPRESSION_CCITTFAX3, 0, 72},
        {"Group 3 1-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 72},
        {"Group 3 2-D, K 2", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 72},
        {"Group 3 2-D, K 4", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 300},
        {"Group 3 2-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS,
         200},
        {"Group 4", COMPRESSION_CCITTFAX4, 0, 72},
    };
    ScratchFolder folder;
    for (const Picture& p : pictures()) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(p.name + ", " + kind.name);
            const Bytes theirs = libtiffStrip(folder.path("theirs.tif"), p, kind);
            // ASSERT, not EXPECT, so a libtiff failure does not go on to compare against an empty
            // strip.
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(ourStrip(p, kind), theirs);
        }
    }
}

} // namespace
