/*
 * Opens a TIFF with libtiff, copies its header tags into a TiffImage, then decodes every scanline
 * into one contiguous buffer that sample() reads single samples from. readTiff never throws; it
 * reports through ok and error instead. ok is set only once the buffer is sized, and it is cleared
 * again at the first row that fails to decode. libtiff's error and warning handlers are switched
 * off before opening, so it prints nothing. JPEG files in YCbCr are asked to decode as RGB, so the
 * tests see the same layout as other colour images.
 */
#include "support/TiffReader.h"

#include <tiffio.h>

#include <cstring>

// Rows lie rowBytes apart, and index counts samples from the row start with the samples of a pixel
// interleaved. The 16-bit branch copies two bytes with memcpy, so the buffer needs no particular
// alignment.
unsigned TiffImage::sample(std::uint32_t x, std::uint32_t y, int c) const {
    const std::uint8_t* row = pixels.data() + std::size_t(y) * rowBytes;
    const std::size_t index = std::size_t(x) * samplesPerPixel + c;
    if (bitsPerSample == 16) {
        std::uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return v;
    }
    if (bitsPerSample == 8)
        return row[index];
    // Sub-byte samples are packed from the most significant bit. For 4 bits and index 3: bit 12,
    // byte 1, shift 8-4-4 = 0, mask 15, so the result is the low nibble.
    const std::size_t bit = index * bitsPerSample;
    return (row[bit / 8] >> (8 - bitsPerSample - bit % 8)) & ((1u << bitsPerSample) - 1);
}

TiffImage readTiff(const std::string& path) {
    TiffImage image;
    // A null handler silences libtiff's messages for the whole process, not just for this file.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        image.error = "cannot open";
        return image;
    }
    // Width and height have no defaults. A missing tag leaves them at zero, and a zero height
    // reads no rows.
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel);
    // Photometric is read without a default, so it stays 0 when the tag is absent.
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &image.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &image.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);
    image.strips = TIFFNumberOfStrips(t);
    // The predictor is only read for LZW and Deflate. Other compressions keep the struct's value
    // of 1.
    if (image.compression == COMPRESSION_LZW || image.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &image.predictor);
    if (image.compression == COMPRESSION_CCITTFAX3)
        TIFFGetFieldDefaulted(t, TIFFTAG_GROUP3OPTIONS, &image.group3Options);
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    // libtiff returns a count and a pointer into its own array. Only the first extra sample's kind
    // is kept.
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0) {
        image.extraSamples = count;
        image.extraSampleKind = kinds[0];
    }
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (image.photometric == PHOTOMETRIC_PALETTE &&
        TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        // The colormap has 2^bitsPerSample entries per channel. For 8 bits that is 256 each, 768
        // in all, stored as all reds, then all greens, then all blues.
        const std::size_t n = std::size_t(1) << image.bitsPerSample;
        image.colormap.insert(image.colormap.end(), red, red + n);
        image.colormap.insert(image.colormap.end(), green, green + n);
        image.colormap.insert(image.colormap.end(), blue, blue + n);
    }
    // Resolution counts only when both X and Y are present. The unit then falls back to libtiff's
    // default.
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &image.resX) &&
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &image.resY)) {
        image.hasResolution = true;
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &image.resolutionUnit);
    }
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile bytes belong to libtiff, so they are copied here before TIFFClose frees them.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc))
        image.icc.assign(static_cast<std::uint8_t*>(icc),
                         static_cast<std::uint8_t*>(icc) + iccSize);
    // This must be set before the scanline size is taken and rows are read, because the RGB mode
    // changes both the row layout and its size.
    if (image.compression == COMPRESSION_JPEG && image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    image.rowBytes = std::size_t(TIFFScanlineSize64(t));
    image.pixels.resize(image.rowBytes * image.height);
    image.ok = true;
    for (std::uint32_t y = 0; y < image.height; ++y)
        if (TIFFReadScanline(t, image.pixels.data() + image.rowBytes * y, y, 0) < 0) {
            image.ok = false;
            image.error = "cannot read row " + std::to_string(y);
            break;
        }
    // Reached on both success and row failure, so the handle is always closed once it was opened.
    TIFFClose(t);
    return image;
}
