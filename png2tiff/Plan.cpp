/*
 * Decides, from the PNG header and options alone, how an image is decoded, converted and stored.
 * Fax codecs and halftoning lead to one-bit min-is-white. JPEG leads to 8-bit grey or YCbCr with
 * alpha composited away. Every other codec keeps the samples as stored, with transparency as an
 * alpha channel or a palette as a colour map. An image that cannot be stored throws ConvertError,
 * and the strip height is chosen last from the finished layout.
 */
#include "Plan.h"

#include "Error.h"

#include <algorithm>
#include <string>

#include <png.h>
#include <tiffio.h>

namespace png2tiff {

namespace {

// The longest side of a JPEG image libjpeg writes.
constexpr std::uint32_t kJpegMaxSide = 65500;

// Whether every value the image can hold is pure black or pure white once
// transparency is composited on white; fills the table of black values.
bool isBilevel(const PngHeader& h, std::array<bool, 256>& black) {
    black.fill(false);
    if (h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth == 1) {
        // Value 1 is always white. Value 0 is black unless tRNS makes it transparent, in which
        // case it composites to white.
        black[0] = !(h.hasTransparency && h.transparentGrey == 0);
        return true;
    }
    if (h.colorType != PNG_COLOR_TYPE_PALETTE)
        return false;
    for (std::size_t i = 0; i < h.palette.size(); ++i) {
        const PngColour& c = h.palette[i];
        // Entries past the end of the tRNS array are opaque. Any partly transparent entry is
        // neither transparent nor opaque, so it fails the black test.
        const bool transparent = i < h.paletteAlpha.size() && h.paletteAlpha[i] == 0;
        const bool opaque = i >= h.paletteAlpha.size() || h.paletteAlpha[i] == 255;
        const bool isBlack = c.red == 0 && c.green == 0 && c.blue == 0;
        const bool isWhite = c.red == 255 && c.green == 255 && c.blue == 255;
        if (transparent || (opaque && isWhite))
            continue;
        if (!(opaque && isBlack))
            return false;
        // Indices beyond the palette stay false, which means white.
        black[i] = true;
    }
    return true;
}

std::uint32_t stripRows(const Plan& plan, const PngHeader& h) {
    // Fax coding writes a single strip.
    if (plan.coding == StripCoding::Fax)
        return h.height;
    // About half a megabyte of samples a strip: large enough to compress well,
    // small enough to spread over the cores and keep memory flat.
    const std::size_t rowBytes = std::max<std::size_t>(1, plan.tiffRowBytes(h.width));
    // For example, an 8-bit RGB image 1000 wide has rows of 3000 bytes, giving 524288 / 3000 = 174
    // rows.
    std::uint32_t rows = std::uint32_t(std::max<std::size_t>(1, (512 * 1024) / rowBytes));
    if (plan.compression == COMPRESSION_JPEG) {
        // Whole JPEG blocks with 2x2 subsampling; each strip is a JPEG stream
        // of its own, and libjpeg takes at most 65500 lines.
        rows = (rows + 15) / 16 * 16;
        rows = std::min(rows, kJpegMaxSide / 16 * 16);
    }
    return std::min(rows, h.height);
}

} // namespace

Plan makePlan(const PngHeader& h, const Options& options) {
    Plan plan;
    const pictavia::CompressionInfo& codec = pictavia::kCompressions[options.compression];
    plan.compression = codec.tiffTag;
    plan.coding = codec.fax                           ? StripCoding::Fax
                  : codec.tiffTag == COMPRESSION_NONE ? StripCoding::Raw
                  : codec.tiffTag == COMPRESSION_LZW  ? StripCoding::Lzw
                                                      : StripCoding::Libtiff;
    const bool paletteImage = h.colorType == PNG_COLOR_TYPE_PALETTE;

    if (codec.fax || options.halftone) {
        // An image that is already black and white is stored exactly, even when halftoning is
        // asked for.
        if (isBilevel(h, plan.blackValue)) {
            plan.decode = PngDecoder::Mode::Raw;
            plan.pixels = PixelStep::Bilevel;
        } else if (options.halftone) {
            plan.decode = PngDecoder::Mode::EightBit;
            plan.pixels = PixelStep::Halftone;
        } else {
            throw ConvertError(
                std::string(codec.caption) + " needs a black-and-white image and this one has " +
                (paletteImage ? "colours" : "shades") + "; use -binary halft45 to reduce it");
        }
        plan.photometric = PHOTOMETRIC_MINISWHITE;
        plan.samplesPerPixel = 1;
        plan.bitsPerSample = 1;
        if (codec.twoDimensional)
            plan.group3Options = GROUP3OPT_2DENCODING;
    } else if (options.compression == pictavia::Jpeg) {
        // The strips hold any height; the width is every strip's width.
        if (h.width > kJpegMaxSide)
            throw ConvertError("JPEG cannot store an image wider than " +
                               std::to_string(kJpegMaxSide) + " pixels, and this one is " +
                               std::to_string(h.width) + " wide; use another compression");
        plan.decode = PngDecoder::Mode::EightBit;
        const bool grey =
            h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
        const bool hasAlpha = (h.colorType & PNG_COLOR_MASK_ALPHA) || h.hasTransparency;
        plan.pixels = hasAlpha ? PixelStep::CompositeOnWhite : PixelStep::Copy;
        plan.samplesPerPixel = grey ? 1 : 3;
        plan.bitsPerSample = 8;
        plan.photometric = grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_YCBCR;
        plan.jpegYCbCr = !grey;
        // An ICC profile is kept only when its colour space, grey or RGB, matches the stored
        // samples.
        plan.keepIcc = !h.iccProfile.empty() && h.iccIsGrey == grey;
    } else {
        // Lossless: the samples as stored; transparency becomes an alpha channel.
        int channels = 0;
        plan.bitsPerSample = std::uint16_t(h.bitDepth);
        // With tRNS, grey becomes grey+alpha and palette or RGB becomes RGBA. Depths below 8 are
        // raised to 8.
        if (h.hasTransparency) {
            plan.decode = PngDecoder::Mode::ExpandTransparency;
            const bool grey = h.colorType == PNG_COLOR_TYPE_GRAY;
            channels = grey ? 2 : 4;
            if (h.bitDepth < 8)
                plan.bitsPerSample = 8;
        } else {
            plan.decode = PngDecoder::Mode::Raw;
            switch (h.colorType) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_PALETTE:
                channels = 1;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                channels = 2;
                break;
            case PNG_COLOR_TYPE_RGB:
                channels = 3;
                break;
            default:
                channels = 4;
            }
        }
        plan.samplesPerPixel = std::uint16_t(channels);
        plan.alpha = channels == 2 || channels == 4;
        const bool colourMap = paletteImage && !h.hasTransparency;
        plan.photometric = colourMap       ? PHOTOMETRIC_PALETTE
                           : channels <= 2 ? PHOTOMETRIC_MINISBLACK
                                           : PHOTOMETRIC_RGB;
        if (colourMap) {
            // A 4-bit palette gives 16 entries, so 48 values. Multiplying by 257 maps 255 to
            // 65535. Palette entries beyond the table are dropped, and unused slots stay black.
            const std::size_t entries = std::size_t(1) << plan.bitsPerSample;
            plan.colormap.assign(3 * entries, 0);
            for (std::size_t i = 0; i < h.palette.size() && i < entries; ++i) {
                plan.colormap[i] = std::uint16_t(h.palette[i].red * 257);
                plan.colormap[entries + i] = std::uint16_t(h.palette[i].green * 257);
                plan.colormap[2 * entries + i] = std::uint16_t(h.palette[i].blue * 257);
            }
        }
        // The horizontal predictor works on 8- and 16-bit samples and means
        // nothing on colour-map indices.
        plan.predictor =
            codec.predictor && !colourMap && (plan.bitsPerSample == 8 || plan.bitsPerSample == 16);
        const bool grey = plan.photometric == PHOTOMETRIC_MINISBLACK;
        plan.keepIcc = !h.iccProfile.empty() && h.iccIsGrey == grey;
    }
    // This runs last because tiffRowBytes depends on samplesPerPixel and bitsPerSample set above.
    plan.rowsPerStrip = stripRows(plan, h);
    return plan;
}

} // namespace png2tiff
