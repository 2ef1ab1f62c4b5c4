// The nine TIFF compressions, written down once: the code the converter takes
// after "-c", the caption the window lists, and whether the codec is a fax
// codec that stores black and white only. Shared by the window, the
// conversion run and png2tiff, so it holds no Qt.
#pragma once

#include <array>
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
    bool fax;                 // black and white only: the run asks for the halftone
};

inline constexpr std::array<CompressionInfo, 9> kCompressions{{
    {None, "No compression", false},
    {PackBits, "RLE", false},
    {Lzw, "LZW", false},
    {LzwPredictor, "LZWP", false},
    {Deflate, "ZLIB", false},
    {Fax3, "G3", true},
    {Fax3TwoD, "G3-2D", true},
    {Fax4, "G4", true},
    {Jpeg, "JPEG", false},
}};

constexpr bool IsCompressionCode(int code) { return code >= 0 && code < int(kCompressions.size()); }
constexpr bool IsFaxCompression(int code) { return IsCompressionCode(code) && kCompressions[code].fax; }

} // namespace pictavia
