// The TIFF's layout: resolution tags on every result, classic TIFF unless the
// result cannot fit in it, and JPEG strips that libjpeg can write.
#include "png2tiff/Fixtures.h"
#include "support/TiffReader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>

namespace {

TEST(Layout, EveryResultStatesItsResolution) {
    struct Case {
        const char* name;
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
        for (const int code : {0, 3, 7, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", -c " + std::to_string(code));
            const auto run = convertWith(folder.path("in.png"), code, code == 7);
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            const TiffImage tif = readTiff(folder.path("in.tif"));
            ASSERT_TRUE(tif.hasResolution);
            EXPECT_FLOAT_EQ(tif.resX, c.resX);
            EXPECT_FLOAT_EQ(tif.resY, c.resY);
            EXPECT_EQ(tif.resolutionUnit, c.unit);
        }
    }
}

} // namespace
