// Reads a TIFF back with libtiff for the converter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TiffImage {
    bool ok = false;
    std::string error;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitsPerSample = 0, samplesPerPixel = 0, photometric = 0, compression = 0;
    std::uint16_t predictor = 1, extraSamples = 0, extraSampleKind = 0;
    std::uint32_t group3Options = 0, rowsPerStrip = 0, strips = 0;
    std::vector<std::uint16_t> colormap; // red, green, blue
    bool hasResolution = false;
    float resX = 0, resY = 0;
    std::uint16_t resolutionUnit = 0;
    std::vector<std::uint8_t> icc;
    // Rows as libtiff decodes them (JPEG YCbCr converted to RGB).
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> pixels;

    // Sample c of pixel x in row y, for any bit depth (16-bit in host order).
    unsigned sample(std::uint32_t x, std::uint32_t y, int c) const;
};

TiffImage readTiff(const std::string& path);
