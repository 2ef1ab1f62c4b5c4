// Fixtures for the converter's tests: a scratch folder, PNG files of every
// kind, hand-made chunks, and running the real png2tiff binary.
#pragma once

#include "pngwrite.h"
#include "support/RunProgram.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& root() const { return m_path; }
    // The names in the folder, sorted (hidden ones included).
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
bool fileExists(const std::string& path);

// Deterministic noise of every sample, with a palette of 2^depth colours for
// palette images.
pngwrite::Image noiseImage(int colorType, int bitDepth, std::uint32_t width, std::uint32_t height,
                           unsigned seed, bool interlaced = false);

// The encoded PNG with a chunk added right after IHDR.
Bytes withChunk(const Bytes& png, const char type[4], const Bytes& data);
// A PNG chunk (length, type, data, CRC).
Bytes chunk(const char type[4], const Bytes& data);
Bytes deflate(const Bytes& data);
// A minimal well-formed ICC profile header of the given colour space ("RGB " or "GRAY").
Bytes iccProfile(const char colourSpace[4]);
// The data of an iCCP chunk holding the profile.
Bytes iccpData(const Bytes& profile);

// Runs png2tiff on input with "-out tiff -c N" (and "-binary halft45").
testsupport::RunResult convertWith(const std::string& input, int compression, bool halftone = false);
