// Interlaced images put together from their seven passes, whether the passes
// are kept in memory or in the scratch file: the TIFF is byte for byte the
// one the same image gives without interlacing, in every decoding mode.
#include "Converter.h"
#include "Error.h"
#include "FileJob.h"
#include "WorkerPool.h"
#include "png2tiff/Fixtures.h"

#include <gtest/gtest.h>

namespace {

// One PNG sample format to test. When transparency is set, image() adds palette alpha or a
// transparent colour.
struct InterlacedFormat {
    int colorType, bitDepth;
    bool transparency;
    const char* name;
};

const InterlacedFormat kInterlacedFormats[] = {
    {pngwrite::Gray, 1, false, "grey1"},
    {pngwrite::Gray, 2, true, "grey2trns"},
    {pngwrite::Gray, 4, false, "grey4"},
    {pngwrite::Gray, 8, false, "grey8"},
    {pngwrite::Gray, 16, true, "grey16trns"},
    {pngwrite::GrayAlpha, 8, false, "greyalpha8"},
    {pngwrite::GrayAlpha, 16, false, "greyalpha16"},
    {pngwrite::RGB, 8, true, "rgb8trns"},
    {pngwrite::RGB, 16, false, "rgb16"},
    {pngwrite::RGBA, 8, false, "rgba8"},
    {pngwrite::RGBA, 16, false, "rgba16"},
    {pngwrite::Palette, 1, false, "palette1"},
    {pngwrite::Palette, 4, true, "palette4trns"},
    {pngwrite::Palette, 8, false, "palette8"},
};

pngwrite::Image image(const InterlacedFormat& f, std::uint32_t width, std::uint32_t height,
                      bool interlaced) {
    // The seed depends only on the size. So the plain and interlaced images of one size have the
    // same pixels, which is what makes their TIFFs comparable.
    pngwrite::Image img =
        noiseImage(f.colorType, f.bitDepth, width, height, width * 31 + height, interlaced);
    if (f.transparency) {
        // Only palette4trns reaches this branch, and its 16 entries cover the 4 alpha values.
        if (f.colorType == pngwrite::Palette)
            img.paletteAlpha = {0, 128, 255, 7};
        else if (f.colorType == pngwrite::Gray)
            img.transparentColor = {std::uint16_t(img.sample(0, 0, 0))};
        else
            img.transparentColor = {std::uint16_t(img.sample(0, 0, 0)),
                                    std::uint16_t(img.sample(0, 0, 1)),
                                    std::uint16_t(img.sample(0, 0, 2))};
    }
    return img;
}

struct Conversion {
    int code;
    bool halftone;
};

// The converter runs in this process rather than through the binary. inMemory is the limit on
// interlaced pass data kept in memory: 0 sends the passes to the scratch file, while 1u << 20
// keeps every image here in memory. The largest is 131 x 67 RGBA16, which is 131 * 67 * 8 = 70,216
// bytes.
Bytes convertInProcess(const Bytes& png, const std::string& input, Conversion c,
                       std::uint64_t inMemory) {
    png2tiff::Options options;
    options.compression = c.code;
    options.halftone = c.halftone;
    // A single two-worker pool is made on the first call and shared by every later conversion in
    // every test.
    static png2tiff::WorkerPool pool(2);
    png2tiff::ConvertContext context;
    context.limits.maxInterlacedInMemory = inMemory;
    // The scratch folders are worked out from the output path of input, which lies in the test's
    // own folder. That lets the test check that the folder is empty afterwards.
    context.scratchFolders = png2tiff::scratchFoldersFor(png2tiff::outputPathFor(input));
    context.workers = {&pool, 2};
    png2tiff::MemorySource source(png.data(), png.size());
    png2tiff::MemorySink sink;
    png2tiff::convert(source, sink, options, context);
    return sink.bytes();
}

class Interlaced : public ::testing::TestWithParam<InterlacedFormat> {};

TEST_P(Interlaced, GivesTheSameTiffAsTheImageWithoutInterlacing) {
    const InterlacedFormat& f = GetParam();
    ScratchFolder folder;
    const std::string input = folder.path("in.png");
    // Sizes smaller than a pass's step leave passes empty; odd sizes cut them short.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {2, 1},  {1, 3},   {3, 5},
                                                             {8, 8}, {9, 17}, {37, 19}, {131, 67}};
    // Raw samples, expanded transparency, 8-bit for JPEG and the halftone.
    const Conversion conversions[] = {{0, false}, {3, false}, {8, false}, {7, true}};
    for (const auto& [width, height] : sizes) {
        const Bytes plain = pngwrite::encode(image(f, width, height, false));
        const Bytes interlaced = pngwrite::encode(image(f, width, height, true));
        for (const Conversion& c : conversions) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " c" +
                         std::to_string(c.code));
            // The non-interlaced conversion is the reference for both ways of holding the passes.
            const Bytes want = convertInProcess(plain, input, c, 0);
            EXPECT_EQ(convertInProcess(interlaced, input, c, 0), want)
                << "passes in the scratch file";
            EXPECT_EQ(convertInProcess(interlaced, input, c, 1u << 20), want) << "passes in memory";
        }
    }
    // The scratch files had no names: nothing is left in the folder.
    EXPECT_TRUE(folder.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, Interlaced, ::testing::ValuesIn(kInterlacedFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Interlaced, DamagedDataInALaterPassIsReported) {
    ScratchFolder folder;
    Bytes png = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 64, 64, 5, true));
    // 12 bytes is an IEND chunk with no data (length, type, CRC). The further 200 bytes cut into
    // the image data.
    png.resize(png.size() - 12 - 200); // into the last pass, then the end chunk is missing
    writeBytes(folder.path("in.png"), png);
    // This goes through the real binary, so the exit code and the message on standard error are
    // what a user sees.
    const auto run = convertWith(folder.path("in.png"), 2);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("truncated"), std::string::npos) << run.standardError;
    // Only the input is left: no partial TIFF and no scratch file.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.png"});
}

} // namespace
