// Fixtures for the converter's tests: a scratch folder, PNG files of every
// kind, hand-made chunks, and running the real png2tiff binary.
#pragma once

#include "pngwrite.h"
#include "support/PngBytes.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <string>
#include <vector>

void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
bool fileExists(const std::string& path);

// Deterministic noise of every sample, with a palette of 2^depth colours for
// palette images.
// An image of the given shape with no pixels yet (allocate() gives them).
pngwrite::Image imageHeader(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
                            bool interlaced = false);
pngwrite::Image noiseImage(int colorType, int bitDepth, std::uint32_t width, std::uint32_t height,
                           unsigned seed, bool interlaced = false);

// Runs png2tiff on input with "-out tiff -c N" (and "-binary halft45").
testsupport::RunResult convertWith(const std::string& input, int compression,
                                   bool halftone = false);
