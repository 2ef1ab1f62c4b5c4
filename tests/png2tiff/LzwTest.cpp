// png2tiff's own LZW encoder: whatever it writes, libtiff's decoder and a
// strict reader read back byte for byte, across the code width changes, the
// table starting afresh, and every way a strip can end.
#include "Lzw.h"
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-row, 8-bit greyscale LZW TIFF of the given width, to be written.
TIFF* startOneRowTiff(const std::string& path, std::size_t width) {
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (!out)
        return nullptr;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1u);
    return out;
}

// Stores the encoded bytes as the one strip of a one-row greyscale TIFF and
// has libtiff decode it.
Bytes decodeWithLibtiff(const std::string& path, const Bytes& encoded, std::size_t size) {
    TIFF* out = startOneRowTiff(path, size);
    if (!out)
        return {};
    EXPECT_NE(TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(encoded.data()),
                                tmsize_t(encoded.size())),
              -1);
    TIFFClose(out);

    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    if (!in)
        return {};
    Bytes decoded(size);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, decoded.data(), tmsize_t(size));
    TIFFClose(in);
    EXPECT_EQ(got, tmsize_t(size));
    return decoded;
}

// A reader that takes nothing on trust: Clear first, every code known, the
// width growing one code early, and End read at the width its own table
// gives, with nothing after it but the zero bits of the last byte. libtiff
// stops once it has the strip's bytes and never reads the End code.
bool strictlyDecodes(const Bytes& in, const Bytes& expected) {
    std::size_t bit = 0;
    const auto read = [&](unsigned width, unsigned& code) {
        if (bit + width > in.size() * 8)
            return false;
        code = 0;
        for (unsigned i = 0; i < width; ++i, ++bit)
            code = code << 1 | ((in[bit / 8] >> (7 - bit % 8)) & 1u);
        return true;
    };
    // Each string is its prefix's code and its last byte.
    struct String {
        int prefix;
        std::uint8_t last, first;
    };
    std::vector<String> table;
    Bytes out;
    const auto emit = [&](unsigned code) {
        const std::size_t start = out.size();
        for (int c = int(code); c >= 0; c = table[std::size_t(c)].prefix)
            out.push_back(table[std::size_t(c)].last);
        std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
    };
    unsigned width = 9;
    int previous = -1;
    for (;;) {
        unsigned code = 0;
        if (!read(width, code))
            return false;
        if (code == 256) {
            table.assign(258, {});
            for (unsigned i = 0; i < 256; ++i)
                table[i] = {-1, std::uint8_t(i), std::uint8_t(i)};
            width = 9;
            previous = -1;
            continue;
        }
        if (code == 257)
            break;
        if (table.empty())
            return false;
        if (code < table.size()) {
            if (previous >= 0)
                table.push_back({previous, table[code].first, table[std::size_t(previous)].first});
        } else if (code == table.size() && previous >= 0) {
            const std::uint8_t first = table[std::size_t(previous)].first;
            table.push_back({previous, first, first});
        } else {
            return false;
        }
        emit(code);
        previous = int(code);
        if (table.size() + 1 >= (1u << width) && width < 12)
            ++width;
    }
    const std::size_t rest = in.size() * 8 - bit;
    return out == expected && rest < 8 && (rest == 0 || (in.back() & ((1u << rest) - 1)) == 0);
}

Bytes randomBytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = std::uint8_t(random() % alphabet);
    return bytes;
}

// Quiet: libtiff's warnings about the test's own tiny files are not findings.
class Lzw : public ::testing::Test {
  protected:
    void SetUp() override { m_oldWarning = TIFFSetWarningHandler(nullptr); }
    void TearDown() override { TIFFSetWarningHandler(m_oldWarning); }
    ScratchFolder folder;

  private:
    TIFFErrorHandler m_oldWarning = nullptr;
};

TEST_F(Lzw, EveryKindOfStripDecodesExactly) {
    // A ramp that grows slowly fills the table with long strings; a long run
    // makes strings of every length; noise fills it with short ones.
    Bytes ramp(300000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::uint8_t((i / 97) ^ (i % 7));
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", {42}},
        {"two bytes", {0, 255}},
        {"a run", Bytes(100000, 7)},
        {"a run long enough to fill the table", Bytes(8000000, 200)},
        {"two letters", randomBytes(200000, 1, 2)},
        {"sixteen letters", randomBytes(200000, 2, 16)},
        {"noise", randomBytes(300000, 3)},
        {"a ramp", ramp},
    };
    png2tiff::LzwEncoder encoder; // one encoder for all, as a thread keeps it from strip to strip
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes encoded;
        encoder.encode(c.data.data(), c.data.size(), encoded);
        EXPECT_LT(encoded.size(), c.data.size() * 3 / 2 + 16);
        EXPECT_EQ(decodeWithLibtiff(folder.path("strip.tif"), encoded, c.data.size()), c.data);
        EXPECT_TRUE(strictlyDecodes(encoded, c.data));
    }
}

TEST_F(Lzw, StripsEndingAnywhereDecode) {
    // Every length through the first full table of noise and beyond: the
    // last code lands before, on and after each change of width and each
    // start afresh, where the End code's width must follow the reader's.
    // libtiff reads every tenth, the strict reader all.
    const Bytes noise = randomBytes(9000, 4);
    png2tiff::LzwEncoder encoder;
    Bytes encoded;
    int failures = 0;
    for (std::size_t size = 1; size <= noise.size() && failures < 3; ++size) {
        encoder.encode(noise.data(), size, encoded);
        const Bytes expected(noise.begin(), noise.begin() + std::ptrdiff_t(size));
        if (!strictlyDecodes(encoded, expected) ||
            (size % 10 == 0 &&
             decodeWithLibtiff(folder.path("strip.tif"), encoded, size) != expected)) {
            ADD_FAILURE() << "a strip of " << size << " bytes does not decode";
            ++failures;
        }
    }
}

// libtiff's own encoder on the same bytes, for the size of its result.
std::size_t libtiffSize(const std::string& path, const Bytes& data) {
    TIFF* out = startOneRowTiff(path, data.size());
    if (!out)
        return 0;
    EXPECT_NE(TIFFWriteEncodedStrip(out, 0, const_cast<std::uint8_t*>(data.data()),
                                    tmsize_t(data.size())),
              -1);
    std::uint64_t* counts = nullptr;
    TIFFGetField(out, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const std::size_t size = counts ? std::size_t(counts[0]) : 0;
    TIFFClose(out);
    return size;
}

TEST_F(Lzw, FindsEveryStringItKnows) {
    // A string the table holds but the encoder fails to find still decodes,
    // only larger: the result must be as small as libtiff's.
    Bytes smooth(400000);
    for (std::size_t i = 0; i < smooth.size(); ++i)
        smooth[i] = std::uint8_t(128 + 100 * std::sin(double(i) / 5000) + (i * 7919 % 5));
    for (const Bytes& data : {smooth, randomBytes(400000, 7, 16)}) {
        png2tiff::LzwEncoder encoder;
        Bytes encoded;
        encoder.encode(data.data(), data.size(), encoded);
        const std::size_t theirs = libtiffSize(folder.path("theirs.tif"), data);
        EXPECT_LE(encoded.size(), theirs + theirs / 100);
        EXPECT_GT(theirs, 0u);
    }
}

TEST_F(Lzw, AStripInPiecesIsTheStripAtOnce) {
    // Rows are compressed as they are decoded, in pieces of any size.
    const Bytes noise = randomBytes(200000, 5, 64);
    png2tiff::LzwEncoder encoder;
    Bytes whole, pieces;
    encoder.encode(noise.data(), noise.size(), whole);
    std::mt19937 random(6);
    for (std::size_t largest : {1u, 7u, 1000u, 100000u}) {
        SCOPED_TRACE(largest);
        encoder.start(pieces);
        for (std::size_t at = 0; at < noise.size();) {
            const std::size_t size = std::min(noise.size() - at, 1 + random() % largest);
            encoder.add(noise.data() + at, size);
            encoder.add(noise.data() + at, 0);
            at += size;
        }
        encoder.finish();
        EXPECT_EQ(pieces, whole);
    }
}

TEST_F(Lzw, AnEmptyStripIsClearAndEnd) {
    png2tiff::LzwEncoder encoder;
    Bytes encoded;
    encoder.encode(nullptr, 0, encoded);
    // 256 and 257 in nine bits each, most significant bit first.
    EXPECT_EQ(encoded, (Bytes{0x80, 0x40, 0x40}));
    EXPECT_TRUE(strictlyDecodes(encoded, {}));
}

// The horizontal predictor, against its definition one sample at a time:
// rows of every length around the sixteen bytes the encoder takes at once,
// one to four samples a pixel, 8 and 16 bits, several rows in one call.
TEST(Predictor, EverySampleIsItsDifferenceFromTheSampleBefore) {
    for (unsigned bits : {8u, 16u})
        for (unsigned samples = 1; samples <= 4; ++samples)
            for (std::size_t width : {1, 2, 3, 5, 8, 9, 16, 17, 33, 100, 257}) {
                const std::size_t bytesPerSample = bits / 8;
                const std::size_t rowBytes = width * samples * bytesPerSample;
                const std::size_t rows = 3;
                const Bytes original = randomBytes(rowBytes * rows, unsigned(width * 10 + samples));
                Bytes expected = original;
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t i = samples; i < width * samples; ++i) {
                        const std::size_t at = r * rowBytes + i * bytesPerSample;
                        const std::size_t before = at - samples * bytesPerSample;
                        if (bits == 8) {
                            expected[at] = std::uint8_t(original[at] - original[before]);
                        } else {
                            std::uint16_t here, left;
                            std::memcpy(&here, &original[at], 2);
                            std::memcpy(&left, &original[before], 2);
                            here = std::uint16_t(here - left);
                            std::memcpy(&expected[at], &here, 2);
                        }
                    }
                Bytes actual = original;
                png2tiff::differenceRows(actual.data(), rows, rowBytes, samples, bits);
                EXPECT_EQ(actual, expected)
                    << bits << "-bit, " << samples << " samples a pixel, " << width << " wide";
            }
}

} // namespace
