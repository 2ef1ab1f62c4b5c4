/*
 * Tests the PNG-to-TIFF converter end to end: each test writes a PNG with the pngwrite fixtures,
 * converts it through convertWith (an exit code, standard error, and a .tif beside the input) or
 * through png2tiff::convert between a MemorySource and a MemorySink, then reads the TIFF back with
 * readTiff and checks tags and samples. expectedPixel and expectLossless define what a lossless
 * result must hold, and the parameterised suite applies them to every kFormats entry, plain and
 * interlaced, under codes 0 to 4. Other tests cover worker pools, fax, halftone and JPEG output,
 * metadata, output names and usage errors.
 */
#include "Converter.h"
#include "Compressions.h"
#include "WorkerPool.h"
#include "png2tiff/Fixtures.h"
#include "support/TiffReader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tiffio.h>

#include <cmath>

namespace {

using pictavia::kCompressions;

// The compression table's TIFF facts, held against libtiff's own names.
static_assert(kCompressions[pictavia::None].tiffTag == COMPRESSION_NONE);
static_assert(kCompressions[pictavia::PackBits].tiffTag == COMPRESSION_PACKBITS);
static_assert(kCompressions[pictavia::Lzw].tiffTag == COMPRESSION_LZW);
// Lzw and LzwPredictor share the LZW tag; they differ only in the table's predictor flag, which
// expectLossless checks through the TIFF Predictor tag.
static_assert(kCompressions[pictavia::LzwPredictor].tiffTag == COMPRESSION_LZW);
static_assert(kCompressions[pictavia::Deflate].tiffTag == COMPRESSION_ADOBE_DEFLATE);
static_assert(kCompressions[pictavia::Fax3].tiffTag == COMPRESSION_CCITTFAX3);
// Both Group 3 rows carry the same tag; the two-dimensional one is told apart by the 2D bit of the
// Group 3 options, checked in FaxCodecsWriteOneBitMinIsWhite.
static_assert(kCompressions[pictavia::Fax3TwoD].tiffTag == COMPRESSION_CCITTFAX3);
static_assert(kCompressions[pictavia::Fax4].tiffTag == COMPRESSION_CCITTFAX4);
static_assert(kCompressions[pictavia::Jpeg].tiffTag == COMPRESSION_JPEG);

// One PNG input layout and what its lossless TIFF must declare; name becomes part of the gtest
// case names through caseName, so it may hold only letters, digits and underscores.
struct Format {
    int colorType;
    int bitDepth;
    bool transparency; // add a tRNS chunk
    const char* name;
    std::uint16_t photometric; // what the lossless TIFF must say
    bool predicted;            // whether LZWP applies the predictor
};

constexpr std::uint16_t kGrey = PHOTOMETRIC_MINISBLACK, kRgb = PHOTOMETRIC_RGB,
                        kMap = PHOTOMETRIC_PALETTE;

// Every PNG colour type at each bit depth PNG allows, plus four tRNS cases. predicted is false
// exactly for grey below 8 bits and for palettes without tRNS, so those must come out with no
// predictor even under LzwPredictor; a tRNS palette becomes RGB with alpha and so is predicted.
const Format kFormats[] = {
    {pngwrite::Gray, 1, false, "grey1", kGrey, false},
    {pngwrite::Gray, 2, false, "grey2", kGrey, false},
    {pngwrite::Gray, 4, false, "grey4", kGrey, false},
    {pngwrite::Gray, 8, false, "grey8", kGrey, true},
    {pngwrite::Gray, 16, false, "grey16", kGrey, true},
    {pngwrite::GrayAlpha, 8, false, "greyalpha8", kGrey, true},
    {pngwrite::GrayAlpha, 16, false, "greyalpha16", kGrey, true},
    {pngwrite::RGB, 8, false, "rgb8", kRgb, true},
    {pngwrite::RGB, 16, false, "rgb16", kRgb, true},
    {pngwrite::RGBA, 8, false, "rgba8", kRgb, true},
    {pngwrite::RGBA, 16, false, "rgba16", kRgb, true},
    {pngwrite::Palette, 1, false, "palette1", kMap, false},
    {pngwrite::Palette, 2, false, "palette2", kMap, false},
    {pngwrite::Palette, 4, false, "palette4", kMap, false},
    {pngwrite::Palette, 8, false, "palette8", kMap, false},
    // Transparency becomes an alpha channel: low-bit grey widens to 8 bits,
    // a palette expands to RGBA.
    {pngwrite::Gray, 2, true, "grey2trns", kGrey, true},
    {pngwrite::Gray, 16, true, "grey16trns", kGrey, true},
    {pngwrite::RGB, 8, true, "rgb8trns", kRgb, true},
    {pngwrite::Palette, 4, true, "palette4trns", kRgb, true},
};

// The seed, bitDepth * 7 + colorType, is fixed per format, so every run of a case sees the same
// pixels.
pngwrite::Image fixture(const Format& f, std::uint32_t width, std::uint32_t height,
                        bool interlaced) {
    pngwrite::Image img = noiseImage(f.colorType, f.bitDepth, width, height,
                                     unsigned(f.bitDepth * 7 + f.colorType), interlaced);
    if (f.transparency) {
        // Each tRNS form is aimed at real pixels: a palette gets four alpha entries, so index 1 is
        // half transparent and indices from 4 up stay opaque; grey takes pixel (0, 0)'s value as
        // the transparent colour and RGB takes pixel (1, 0)'s, so at least that pixel turns clear.
        if (f.colorType == pngwrite::Palette)
            img.paletteAlpha = {0, 128, 255, 7}; // fewer entries than colours: the rest are opaque
        else if (f.colorType == pngwrite::Gray)
            img.transparentColor = {std::uint16_t(img.sample(0, 0, 0))};
        else
            img.transparentColor = {std::uint16_t(img.sample(1, 0, 0)),
                                    std::uint16_t(img.sample(1, 0, 1)),
                                    std::uint16_t(img.sample(1, 0, 2))};
    }
    return img;
}

// What the lossless TIFF must hold for pixel (x, y): the samples as stored,
// or with transparency, the colour expanded and an alpha channel added.
// One pixel's samples, without a heap allocation: the checks below look at
// every pixel of large images.
struct Pixel {
    // Four slots cover the widest expected pixel, RGB plus alpha.
    unsigned sample[4] = {};
    std::size_t count = 0;
    void push_back(unsigned value) { sample[count++] = value; }
    std::size_t size() const { return count; }
    unsigned operator[](std::size_t i) const { return sample[i]; }
};

Pixel pixelOf(std::initializer_list<unsigned> samples) {
    Pixel p;
    for (unsigned v : samples)
        p.push_back(v);
    return p;
}

Pixel expectedPixel(const pngwrite::Image& img, std::uint32_t x, std::uint32_t y) {
    Pixel out;
    // Either tRNS form switches to the expanded layout; with neither, the stored samples are
    // expected unchanged, one per channel.
    const bool trns = !img.paletteAlpha.empty() || !img.transparentColor.empty();
    if (!trns) {
        for (int c = 0; c < img.channels(); ++c)
            out.push_back(img.sample(x, y, c));
        return out;
    }
    // Full opacity in the output's depth: only 16-bit sources keep 16-bit alpha, while low-bit
    // grey widens to 8 bits and palettes expand to 8-bit RGBA.
    const unsigned top = img.bitDepth == 16 ? 65535 : 255;
    if (img.colorType == pngwrite::Palette) {
        const unsigned i = img.sample(x, y, 0);
        const auto& c = img.palette[i];
        // Indices past the end of paletteAlpha are opaque: with the fixture's four entries, index
        // 1 gives alpha 128 and index 9 gives 255.
        return pixelOf({c.r, c.g, c.b, i < img.paletteAlpha.size() ? img.paletteAlpha[i] : 255u});
    }
    if (img.colorType == pngwrite::Gray) {
        const unsigned g = img.sample(x, y, 0);
        // Low-bit grey is stretched to 0..255: a 2-bit value 2 becomes 2 * 255 / 3 = 170, a 4-bit
        // 15 becomes 255; 8- and 16-bit values pass unchanged.
        const unsigned scaled = img.bitDepth < 8 ? g * 255 / ((1u << img.bitDepth) - 1) : g;
        // Transparency is decided on the raw sample g, before scaling, since the tRNS colour is in
        // the source's depth.
        return pixelOf({scaled, g == img.transparentColor[0] ? 0 : top});
    }
    for (int c = 0; c < 3; ++c)
        out.push_back(img.sample(x, y, c));
    // An RGB pixel is clear only when all three samples match the tRNS colour; one differing
    // channel leaves it opaque.
    const bool clear = out[0] == img.transparentColor[0] && out[1] == img.transparentColor[1] &&
                       out[2] == img.transparentColor[2];
    out.push_back(clear ? 0 : top);
    return out;
}

struct RoundTripCase {
    Format format;
    bool interlaced;
    int compression;
};

// Builds names such as grey2trns_interlaced_c3, so a failing case shows its format, layout and
// code.
std::string caseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    return std::string(info.param.format.name) + (info.param.interlaced ? "_interlaced" : "") +
           "_c" + std::to_string(info.param.compression);
}

// 19 formats, two layouts and codes 0 to 4 make 190 cases.
std::vector<RoundTripCase> allRoundTrips() {
    std::vector<RoundTripCase> cases;
    for (const Format& f : kFormats)
        for (bool interlaced : {false, true})
            for (int c = 0; c <= 4; ++c)
                cases.push_back({f, interlaced, c});
    return cases;
}

// ASSERT_ macros here return only from this helper, so a failed header check skips the pixel loop
// but still fails the calling test.
void expectLossless(const Format& format, const pngwrite::Image& img, const TiffImage& tif,
                    int compression) {
    ASSERT_TRUE(tif.ok) << tif.error;
    ASSERT_EQ(tif.width, img.width);
    ASSERT_EQ(tif.height, img.height);
    const Pixel first = expectedPixel(img, 0, 0);
    // The sample count comes from the expected pixel at (0, 0); expectedPixel's count depends only
    // on the image's format and tRNS, not on the position, so one look holds for all pixels.
    ASSERT_EQ(tif.samplesPerPixel, first.size());
    const bool colourMap = format.photometric == PHOTOMETRIC_PALETTE;
    EXPECT_EQ(tif.photometric, format.photometric);
    // Two samples (grey and alpha) or four (RGB and alpha) mean exactly one extra sample, which
    // must be unassociated alpha, as PNG alpha is not premultiplied.
    EXPECT_EQ(tif.extraSamples, first.size() == 2 || first.size() == 4 ? 1 : 0);
    if (tif.extraSamples) {
        EXPECT_EQ(tif.extraSampleKind, EXTRASAMPLE_UNASSALPHA);
    }
    // The horizontal predictor is expected only when both the codec's table row asks for it and
    // the format allows it.
    EXPECT_EQ(tif.predictor, kCompressions[compression].predictor && format.predicted
                                 ? PREDICTOR_HORIZONTAL
                                 : PREDICTOR_NONE);
    EXPECT_EQ(tif.compression, kCompressions[compression].tiffTag);
    if (colourMap) {
        // A TIFF colour map holds all reds, then all greens, then all blues, n entries each, at 16
        // bits; multiplying by 257 maps 8-bit 255 to 65535 and 0 to 0.
        for (std::size_t i = 0; i < img.palette.size(); ++i) {
            const std::size_t n = tif.colormap.size() / 3;
            EXPECT_EQ(tif.colormap[i], img.palette[i].r * 257u);
            EXPECT_EQ(tif.colormap[n + i], img.palette[i].g * 257u);
            EXPECT_EQ(tif.colormap[2 * n + i], img.palette[i].b * 257u);
        }
    }
    // Stops after five mismatching samples, so a broken result reports a few pixels instead of one
    // failure per sample.
    int mismatches = 0;
    for (std::uint32_t y = 0; y < img.height && mismatches < 5; ++y)
        for (std::uint32_t x = 0; x < img.width && mismatches < 5; ++x) {
            const Pixel want = expectedPixel(img, x, y);
            for (std::size_t c = 0; c < want.size(); ++c)
                if (tif.sample(x, y, int(c)) != want[c]) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " sample " << c << ": "
                                  << tif.sample(x, y, int(c)) << " != " << want[c];
                    ++mismatches;
                }
        }
}

class LosslessRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LosslessRoundTrip, EverySampleSurvives) {
    const RoundTripCase& c = GetParam();
    ScratchFolder folder;
    // 37 x 19 is odd in both directions, so sub-byte rows end partway through a byte and the
    // interlace passes come out uneven.
    const pngwrite::Image img = fixture(c.format, 37, 19, c.interlaced);
    pngwrite::writeFile(folder.path("in.png"), img);
    const auto run = convertWith(folder.path("in.png"), c.compression);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // The converter writes in.tif beside in.png, the naming rule
    // OutputIsNamedAfterTheInputAndReplacesOldResults checks.
    expectLossless(c.format, img, readTiff(folder.path("in.tif")), c.compression);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, LosslessRoundTrip, ::testing::ValuesIn(allRoundTrips()),
                         caseName);

TEST(Converter, LargeImagesSpanManyStripsAndStayExact) {
    ScratchFolder folder;
    const Format formats[] = {{pngwrite::RGB, 8, false, "rgb8", kRgb, true},
                              {pngwrite::RGBA, 16, false, "rgba16", kRgb, true},
                              {pngwrite::Palette, 8, false, "palette8", kMap, false}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        // 701 x 1203 is large enough that the result must span more than one strip, as checked
        // below.
        const pngwrite::Image img = fixture(f, 701, 1203, false);
        pngwrite::writeFile(folder.path("big.png"), img);
        // Codes 3 and 4 both write big.tif, each conversion replacing the last before it is read.
        for (int code : {3, 4}) {
            const auto run = convertWith(folder.path("big.png"), code);
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            const TiffImage tif = readTiff(folder.path("big.tif"));
            EXPECT_GT(tif.strips, 1u);
            expectLossless(f, img, tif, code);
        }
    }
}

// Strips compressed on the file's own thread, on workers (whole strips, or
// the one strip of a small image piece by piece while it is decoded), and
// wide strips written in pieces: every way gives the same file, with every
// codec.
TEST(Converter, WorkersChangeNoByteOfTheResult) {
    struct Shape {
        const char* name;
        int colorType, bitDepth;
        std::uint32_t width, height;
    };
    const Shape shapes[] = {
        {"one small strip", pngwrite::RGB, 8, 60, 60},
        {"one strip in pieces", pngwrite::RGBA, 8, 300, 200},
        {"one strip, rows ending within a byte", pngwrite::Palette, 4, 1001, 301},
        {"many strips", pngwrite::RGB, 16, 700, 700},
        {"wide rows", pngwrite::Gray, 16, 300000, 3},
    };
    // Two threads shared by every conversion below.
    png2tiff::WorkerPool pool(2);
    for (const Shape& shape : shapes) {
        const Bytes png = pngwrite::encode(
            noiseImage(shape.colorType, shape.bitDepth, shape.width, shape.height, 5));
        for (int code = 0; code <= pictavia::kLastCompressionCode; ++code) {
            for (const bool halftone : {false, true}) {
                // JPEG takes no halftone and no rows over 65500 pixels; the
                // fax codecs take noise only halftoned.
                if (halftone ? code == pictavia::Jpeg : pictavia::IsFaxCompression(code))
                    continue;
                // Only the 300000-pixel rows exceed JPEG's limit, so only that shape skips Jpeg.
                if (code == pictavia::Jpeg && shape.width > 65500)
                    continue;
                SCOPED_TRACE(std::string(shape.name) + ", code " + std::to_string(code) +
                             (halftone ? ", halftone" : ""));
                png2tiff::Options options;
                options.compression = code;
                options.halftone = halftone;
                // Each call builds a fresh context, source and sink, so the three runs share
                // nothing but the PNG bytes and the pool.
                const auto convert = [&](png2tiff::StripWorkers workers) {
                    png2tiff::ConvertContext context;
                    context.workers = workers;
                    png2tiff::MemorySource source(png.data(), png.size());
                    png2tiff::MemorySink sink;
                    png2tiff::convert(source, sink, options, context);
                    return sink.bytes();
                };
                // Default StripWorkers, with no pool: the reference bytes, compressed on the
                // calling thread alone.
                const Bytes alone = convert({});
                EXPECT_EQ(convert({&pool, 2}), alone) << "two helpers";
                // Eight helpers on a two-thread pool: asking for more helpers than there are
                // threads must still give the same bytes.
                EXPECT_EQ(convert({&pool, 8}), alone) << "eight helpers on two threads";
                // A TIFF header alone is 8 bytes, so anything larger shows image data was written.
                EXPECT_GT(alone.size(), 8u);
            }
        }
    }
}

// The pool starts a thread only for work its caller would otherwise wait
// for: an image of one strip (small or compressed in pieces) starts none,
// many strips start some, never more than the pool may have; and a task
// still waiting when the pool ends is done all the same.
TEST(Converter, PoolThreadsStartOnlyForWorkThatWaits) {
    struct Shape {
        const char* name;
        std::uint32_t width, height;
        bool threads; // whether it starts any
    };
    const Shape shapes[] = {
        {"one small strip", 60, 60, false},
        {"one strip in pieces", 300, 200, false},
        {"many strips", 700, 700, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const Bytes png =
            pngwrite::encode(noiseImage(pngwrite::RGBA, 8, shape.width, shape.height, 5));
        png2tiff::WorkerPool pool(2);
        png2tiff::Options options;
        options.compression = pictavia::Lzw;
        png2tiff::ConvertContext context;
        // Offers the pool all of its threads; the shapes differ only in size, so whether threads
        // start follows from the strip layout alone.
        context.workers = {&pool, pool.threads()};
        png2tiff::MemorySource source(png.data(), png.size());
        png2tiff::MemorySink sink;
        png2tiff::convert(source, sink, options, context);
        // started() counts threads actually launched: zero for the two single-strip shapes,
        // positive for 700 x 700.
        EXPECT_EQ(pool.started() > 0, shape.threads) << pool.started() << " threads";
        EXPECT_LE(pool.started(), pool.threads());
    }

    // A strip task posted to a pool that never started a thread must still run by the time the
    // pool's scope ends.
    int done = 0;
    {
        png2tiff::WorkerPool pool(2);
        pool.postStrip([&done] { ++done; });
        // Posting alone launches nothing.
        EXPECT_EQ(pool.started(), 0);
    }
    // Leaving the scope destroyed the pool, and the waiting task had run by then.
    EXPECT_EQ(done, 1);
}

TEST(Converter, FaxCodecsWriteOneBitMinIsWhite) {
    ScratchFolder folder;
    // A bilevel image stays exact without -binary: PNG 0 (black) is TIFF 1 (black).
    const pngwrite::Image page = noiseImage(pngwrite::Gray, 1, 61, 40, 5);
    pngwrite::writeFile(folder.path("page.png"), page);
    struct Codec {
        int code;
        std::uint16_t compression;
        std::uint32_t options;
    };
    // Codes 5, 6 and 7 are Group 3, Group 3 with 2D encoding, and Group 4.
    for (const Codec& codec :
         {Codec{5, COMPRESSION_CCITTFAX3, 0}, Codec{6, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
          Codec{7, COMPRESSION_CCITTFAX4, 0}}) {
        SCOPED_TRACE(codec.code);
        const auto run = convertWith(folder.path("page.png"), codec.code);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("page.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.compression, codec.compression);
        // Only the 2D bit is compared; other option bits are left unchecked.
        EXPECT_EQ(tif.group3Options & GROUP3OPT_2DENCODING, codec.options);
        EXPECT_EQ(tif.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(tif.bitsPerSample, 1);
        EXPECT_EQ(tif.samplesPerPixel, 1);
        // The 61 x 40 page fits in a single strip.
        EXPECT_EQ(tif.strips, 1u);
        for (std::uint32_t y = 0; y < page.height; ++y)
            for (std::uint32_t x = 0; x < page.width; ++x)
                ASSERT_EQ(tif.sample(x, y, 0), 1 - page.sample(x, y, 0)) << x << "," << y;
    }
    // A palette of black and white (and a transparent entry) is bilevel too.
    pngwrite::Image palette = noiseImage(pngwrite::Palette, 2, 20, 10, 3);
    // Entries 0 and 3 are black, 1 white, and 2 a near-black grey that paletteAlpha makes fully
    // transparent.
    palette.palette = {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {0, 0, 0}};
    // Three alpha entries leave entry 3 opaque; a transparent entry composites on white, as
    // HalftoneCompositesTransparencyOnWhite checks for halftoning.
    palette.paletteAlpha = {255, 255, 0};
    pngwrite::writeFile(folder.path("palette.png"), palette);
    ASSERT_EQ(convertWith(folder.path("palette.png"), 7).exitCode, 0);
    const TiffImage tif = readTiff(folder.path("palette.tif"));
    for (std::uint32_t x = 0; x < palette.width; ++x) {
        const unsigned index = palette.sample(x, 0, 0);
        // Indices 0 and 3 give black (1); index 1 and the transparent index 2 give white (0).
        EXPECT_EQ(tif.sample(x, 0, 0), index == 0 || index == 3 ? 1u : 0u) << x;
    }
}

TEST(Converter, HalftoneFollowsTheGreyLevel) {
    ScratchFolder folder;
    pngwrite::Image ramp = imageHeader(256, 64, pngwrite::Gray, 8);
    ramp.allocate();
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            ramp.setSample(x, y, 0, x);
    pngwrite::writeFile(folder.path("ramp.png"), ramp);
    // Code 2 runs besides the fax codes 5 to 7, each with true as convertWith's third argument, as
    // in the other halftone tests.
    for (int code : {5, 6, 7, 2}) {
        SCOPED_TRACE(code);
        const auto run = convertWith(folder.path("ramp.png"), code, true);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("ramp.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.width, 256u);
        EXPECT_EQ(tif.height, 64u);
        EXPECT_EQ(tif.bitsPerSample, 1);
        EXPECT_EQ(tif.photometric, PHOTOMETRIC_MINISWHITE);
        // Each 32-column band should be black in proportion to its darkness: its mean grey is band
        // + 15.5, so band 0 expects 1 - 15.5 / 255, about 0.94 black, and band 224 about 0.06,
        // each within 0.06.
        for (std::uint32_t band = 0; band < 256; band += 32) {
            int black = 0;
            for (std::uint32_t y = 0; y < 64; ++y)
                for (std::uint32_t x = band; x < band + 32; ++x)
                    black += int(tif.sample(x, y, 0));
            const double ratio = black / (64.0 * 32);
            const double expected = 1.0 - (band + 15.5) / 255.0;
            EXPECT_NEAR(ratio, expected, 0.06) << "band " << band;
        }
        // Pure black and pure white stay exact.
        EXPECT_EQ(tif.sample(0, 0, 0), 1u);
        EXPECT_EQ(tif.sample(255, 5, 0), 0u);
    }
}

TEST(Converter, HalftoneCompositesTransparencyOnWhite) {
    ScratchFolder folder;
    pngwrite::Image img;
    img.width = 16;
    img.height = 16;
    img.colorType = pngwrite::RGBA;
    img.allocate(); // black, fully transparent
    pngwrite::writeFile(folder.path("clear.png"), img);
    // Code 7 halftoned: every fully transparent pixel composites onto white, which MinIsWhite
    // stores as 0.
    ASSERT_EQ(convertWith(folder.path("clear.png"), 7, true).exitCode, 0);
    const TiffImage tif = readTiff(folder.path("clear.tif"));
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(tif.sample(x, y, 0), 0u);
}

// Mean absolute difference over every sample; want holds one vector per pixel in row order,
// indexed y * width + x.
double meanError(const TiffImage& tif, const std::vector<std::vector<unsigned>>& want) {
    double total = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < tif.height; ++y)
        for (std::uint32_t x = 0; x < tif.width; ++x)
            for (std::size_t c = 0; c < tif.samplesPerPixel; ++c, ++n)
                total += std::abs(double(tif.sample(x, y, int(c))) -
                                  double(want[std::size_t(y) * tif.width + x][c]));
    return total / double(n);
}

TEST(Converter, JpegIsCloseAndCompositesOnWhite) {
    ScratchFolder folder;
    struct Case {
        pngwrite::Image img;
        std::uint16_t photometric;
        std::uint16_t samples;
    };
    // Smooth content: JPEG's error on noise says nothing.
    auto smooth = [](int colorType, int depth, std::uint32_t w, std::uint32_t h) {
        pngwrite::Image img;
        img.width = w;
        img.height = h;
        img.colorType = colorType;
        img.bitDepth = depth;
        img.allocate();
        // Each channel follows a sine of x and y, shifted in phase per channel, between 5% and 95%
        // of full scale, so no sample clips.
        const unsigned top = depth == 16 ? 65535 : 255;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < img.channels(); ++c)
                    img.setSample(x, y, c,
                                  unsigned(top * (0.5 + 0.45 * std::sin(x / 17.0 + y / 23.0 + c))));
        return img;
    };
    const Case cases[] = {
        {smooth(pngwrite::RGB, 8, 800, 700), PHOTOMETRIC_YCBCR, 3}, // several strips
        {smooth(pngwrite::RGBA, 8, 99, 51), PHOTOMETRIC_YCBCR, 3},
        {smooth(pngwrite::Gray, 16, 64, 40), PHOTOMETRIC_MINISBLACK, 1},
        {smooth(pngwrite::GrayAlpha, 8, 64, 40), PHOTOMETRIC_MINISBLACK, 1},
    };
    for (const Case& c : cases) {
        // Traces colorType * 100 + bitDepth, one distinct number per case.
        SCOPED_TRACE(c.img.colorType * 100 + c.img.bitDepth);
        pngwrite::writeFile(folder.path("in.png"), c.img);
        const auto run = convertWith(folder.path("in.png"), 8);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("in.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.compression, COMPRESSION_JPEG);
        EXPECT_EQ(tif.photometric, c.photometric);
        EXPECT_EQ(tif.samplesPerPixel, c.samples);
        EXPECT_EQ(tif.bitsPerSample, 8);
        std::vector<std::vector<unsigned>> want;
        // PNG colour types with bit 4 set (grey-alpha and RGBA) carry alpha in their last channel.
        const bool alpha = c.img.colorType & 4;
        for (std::uint32_t y = 0; y < c.img.height; ++y)
            for (std::uint32_t x = 0; x < c.img.width; ++x) {
                std::vector<unsigned> px;
                const unsigned a = alpha ? c.img.sample(x, y, c.img.channels() - 1) : 255;
                // Only the colour samples are compared, 3 or 1; alpha is folded in below and
                // absent from the TIFF.
                for (int ch = 0; ch < c.samples; ++ch) {
                    unsigned v = c.img.sample(x, y, ch);
                    if (c.img.bitDepth == 16)
                        v = (v * 255 + 32767) / 65535;
                    // Composites on white with rounding: alpha 0 gives 255, alpha 255 gives v, and
                    // v = 0 at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
                    px.push_back((v * a + 255 * (255 - a) + 127) / 255);
                }
                want.push_back(px);
            }
        // JPEG is lossy, so only the mean error is bounded, at under 3 levels of 255.
        EXPECT_LT(meanError(tif, want), 3.0);
    }
}

TEST(Converter, ResolutionAndProfileSurvive) {
    ScratchFolder folder;
    pngwrite::Image img = noiseImage(pngwrite::RGB, 8, 10, 10, 1);
    img.hasResolution = true;
    img.resX = 11811; // 300 dpi
    img.resY = 5906;  // 150 dpi
    // The profile tagged RGB fits this RGB image and must come back byte for byte.
    const Bytes rgbProfile = iccProfile("RGB ");
    writeBytes(folder.path("meta.png"),
               withChunk(pngwrite::encode(img), "iCCP", iccpData(rgbProfile)));
    // A lossless code and JPEG must both keep the resolution and the profile.
    for (int code : {2, 8}) {
        ASSERT_EQ(convertWith(folder.path("meta.png"), code).exitCode, 0);
        const TiffImage tif = readTiff(folder.path("meta.tif"));
        EXPECT_TRUE(tif.hasResolution);
        EXPECT_EQ(tif.resolutionUnit, RESUNIT_INCH);
        // PNG stores pixels per metre; the TIFF must hold the same density per inch.
        EXPECT_FLOAT_EQ(tif.resX, 300);
        EXPECT_FLOAT_EQ(tif.resY, 150);
        EXPECT_EQ(tif.icc, rgbProfile);
    }
    // A profile that does not fit the image's colours is left out; so is
    // every profile on a black-and-white result.
    const Bytes grey = pngwrite::encode(noiseImage(pngwrite::Gray, 8, 10, 10, 1));
    writeBytes(folder.path("grey.png"), withChunk(grey, "iCCP", iccpData(rgbProfile)));
    ASSERT_EQ(convertWith(folder.path("grey.png"), 0).exitCode, 0);
    // An RGB profile on a grey image is dropped.
    EXPECT_TRUE(readTiff(folder.path("grey.tif")).icc.empty());
    const Bytes greyProfile = iccProfile("GRAY");
    writeBytes(folder.path("grey.png"), withChunk(grey, "iCCP", iccpData(greyProfile)));
    ASSERT_EQ(convertWith(folder.path("grey.png"), 0).exitCode, 0);
    EXPECT_EQ(readTiff(folder.path("grey.tif")).icc, greyProfile);
    // Halftoning to black and white drops even a fitting grey profile.
    ASSERT_EQ(convertWith(folder.path("grey.png"), 7, true).exitCode, 0);
    EXPECT_TRUE(readTiff(folder.path("grey.tif")).icc.empty());
    // A pixel aspect without a unit is kept as a plain ratio.
    img.resInMetres = false;
    img.resX = 2;
    img.resY = 1;
    pngwrite::writeFile(folder.path("meta.png"), img);
    ASSERT_EQ(convertWith(folder.path("meta.png"), 0).exitCode, 0);
    const TiffImage ratio = readTiff(folder.path("meta.tif"));
    EXPECT_EQ(ratio.resolutionUnit, RESUNIT_NONE);
    EXPECT_FLOAT_EQ(ratio.resX, 2);
    EXPECT_FLOAT_EQ(ratio.resY, 1);
}

TEST(Converter, OutputIsNamedAfterTheInputAndReplacesOldResults) {
    ScratchFolder folder;
    const Bytes png = pngwrite::encode(noiseImage(pngwrite::Gray, 8, 4, 4, 1));
    // Only a trailing .png, in either case, is replaced: a name that is nothing but .png keeps it
    // and gains .tif, a name without it simply gains .tif, and spaces, quotes and a leading dash
    // pass through.
    const std::pair<std::string, std::string> names[] = {{"holiday.2021.png", "holiday.2021.tif"},
                                                         {".png", ".png.tif"},
                                                         {"README", "README.tif"},
                                                         {"-dash.png", "-dash.tif"},
                                                         {"a b 'c\".PNG", "a b 'c\".tif"}};
    for (const auto& [in, out] : names) {
        writeBytes(folder.path(in), png);
        const auto run = convertWith(folder.path(in), 0);
        EXPECT_EQ(run.exitCode, 0) << in << ": " << run.standardError;
        EXPECT_TRUE(readTiff(folder.path(out)).ok) << out;
    }
    writeBytes(folder.path("old.png"), png);
    // Three bytes that are no TIFF stand where the output goes; the conversion must replace them.
    writeBytes(folder.path("old.tif"), Bytes{'o', 'l', 'd'});
    ASSERT_EQ(convertWith(folder.path("old.png"), 4).exitCode, 0);
    EXPECT_TRUE(readTiff(folder.path("old.tif")).ok);
    // No file left in the folder may contain png2tiff-, the marker this test looks for in
    // temporary names.
    for (const std::string& name : folder.names())
        EXPECT_EQ(name.find("png2tiff-"), std::string::npos) << "temporary file left: " << name;
}

TEST(Converter, HelpAndUsageErrors) {
    auto help = testsupport::runProgram(PNG2TIFF, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each list must be refused with exit code 2 and a message containing png2tiff: on standard
    // error; among them are an empty list, a missing input, codes 9 and -1, and -binary with code
    // 8.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"x.png"},
        {"-out", "tiff", "x.png"},
        {"-c", "2", "x.png"},
        {"-out", "png", "-c", "2", "x.png"},
        {"-out", "tiff", "-c", "9", "x.png"},
        {"-out", "tiff", "-c", "-1", "x.png"},
        {"-out", "tiff", "-c", "2", "-binary", "floyd", "x.png"},
        {"-out", "tiff", "-c", "8", "-binary", "halft45", "x.png"},
        {"-out", "tiff", "-c", "2", "-extra", "x.png"},
        {"-out", "tiff", "-c", "2"},
    };
    for (const auto& args : wrong) {
        const auto run = testsupport::runProgram(PNG2TIFF, args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << run.standardError;
        EXPECT_NE(run.standardError.find("png2tiff:"), std::string::npos);
    }
}

} // namespace
