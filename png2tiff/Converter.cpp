#include "Converter.h"

#include "Plan.h"
#include "PngDecoder.h"
#include "TiffRows.h"

#include <tiffio.h>

#include <cmath>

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

} // namespace

void convert(ByteSource& source, TiffSink& sink, const Options& options,
             const ConvertContext& context) {
    PngDecoder png(source, context.limits, context.scratchFolders);
    png.readHeader();
    const PngHeader& header = png.header();
    const Plan plan = makePlan(header, options);
    png.start(plan.decode);
    TiffRows rows(png, plan, header.width);
    const ImageFields image = imageFields(header);

    // Classic TIFF unless the caller asks for BigTIFF (after classic ran
    // out), or the samples alone, stored as they are, cannot fit.
    const std::uint64_t samples = std::uint64_t(rows.rowBytes()) * header.height;
    const bool uncompressed = plan.coding == StripCoding::Raw;
    TiffHandle tiff(sink, context.bigTiff || (uncompressed && samples >= context.classicTiffLimit));
    // libtiff keeps copies of the texts and the profile; ours go at once.
    setTexts(tiff, header.text);
    png.releaseTexts();
    setFields(tiff, plan, image, header.height, plan.rowsPerStrip);
    png.releaseProfile();
    writeStrips(rows, tiff, plan, image, context.workers);
    tiff.finish();
}

} // namespace png2tiff
