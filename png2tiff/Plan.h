// How one PNG becomes one TIFF: what the decoder delivers, how its rows are
// turned into TIFF rows, and the TIFF's layout. Decided before the output is
// opened, so every refusal comes before a byte is written.
#pragma once

#include "Options.h"
#include "PngDecoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace png2tiff {

enum class PixelStep {
    Copy,             // decoded rows are TIFF rows
    CompositeOnWhite, // drop alpha over white (grey+alpha -> grey, RGBA -> RGB)
    Bilevel,          // a black-and-white image to one bit, exactly
    Halftone,         // anything to one bit by the 45-degree clustered-dot screen
};

// How the strips are compressed, chosen once for the file (see StripCodec.h).
enum class StripCoding {
    Raw,     // stored as they are
    Lzw,     // our own LZW, with or without the predictor
    Libtiff, // one of libtiff's codecs: PackBits, Deflate, JPEG
    Fax,     // our own CCITT coding: one strip, row by row
};

struct Plan {
    PngDecoder::Mode decode = PngDecoder::Mode::Raw;
    PixelStep pixels = PixelStep::Copy;
    // For Bilevel: whether each stored value (grey level or palette index) is black.
    std::array<bool, 256> blackValue{};

    std::uint16_t compression = 1; // libtiff's COMPRESSION_*
    StripCoding coding = StripCoding::Raw;
    std::uint16_t photometric = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 8;
    bool alpha = false; // the last sample is unassociated alpha
    bool predictor = false;
    std::uint16_t group3Options = 0;
    bool jpegYCbCr = false;
    std::vector<std::uint16_t> colormap; // red, green, blue: 3 << bitsPerSample entries
    bool keepIcc = false;
    std::uint32_t rowsPerStrip = 0;

    std::size_t tiffRowBytes(std::uint32_t width) const {
        return (std::size_t(width) * samplesPerPixel * bitsPerSample + 7) / 8;
    }
};

// Throws ConvertError when the image cannot be stored as asked.
Plan makePlan(const PngHeader& header, const Options& options);

} // namespace png2tiff
