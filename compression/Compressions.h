// The nine TIFF compressions, written down once: the code the converter takes
// after "-c", the caption the window lists, the value of the TIFF's
// Compression tag, and what else the codec means for the file. Shared by the
// window, the conversion run and png2tiff, so it holds no Qt and no libtiff.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictavia {

enum Compression : int {
    None = 0,
    PackBits = 1,
    Lzw = 2,
    LzwPredictor = 3,
    Deflate = 4,
    Fax3 = 5,
    Fax3TwoD = 6,
    Fax4 = 7,
    Jpeg = 8,
};

struct CompressionInfo {
    Compression code;
    std::string_view caption; // as the compression list shows it
    std::uint16_t tiffTag;    // the TIFF Compression tag's value (TIFF 6.0, Adobe's Deflate)
    bool fax;                 // black and white only: the run asks for the halftone
    bool predictor;           // horizontal differencing where the samples allow it
    bool twoDimensional;      // Group 3 with 2-D coding (T4Options bit 0)
};

inline constexpr std::array<CompressionInfo, 9> kCompressions{{
    {None, "No compression", 1, false, false, false},
    {PackBits, "RLE", 32773, false, false, false},
    {Lzw, "LZW", 5, false, false, false},
    {LzwPredictor, "LZWP", 5, false, true, false},
    {Deflate, "ZLIB", 8, false, false, false},
    {Fax3, "G3", 3, true, false, false},
    {Fax3TwoD, "G3-2D", 3, true, false, true},
    {Fax4, "G4", 4, true, false, false},
    {Jpeg, "JPEG", 7, false, false, false},
}};

// The table is read by code: each entry stands at its code's place.
constexpr bool CompressionsInCodeOrder() {
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        if (std::size_t(kCompressions[i].code) != i)
            return false;
    return true;
}
static_assert(CompressionsInCodeOrder(), "kCompressions must list the codes in order");

// The highest code "-c" takes.
inline constexpr int kLastCompressionCode = int(kCompressions.size()) - 1;

constexpr bool IsCompressionCode(int code) {
    return code >= 0 && code < int(kCompressions.size());
}
constexpr bool IsFaxCompression(int code) {
    return IsCompressionCode(code) && kCompressions[code].fax;
}

} // namespace pictavia
