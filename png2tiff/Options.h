// The converter's command line:
//   -out tiff -c N [-binary halft45] [-j N] [--] <input.png>...
#pragma once

#include "Compressions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace png2tiff {

using pictavia::Compression;
using enum pictavia::Compression;

inline bool isFax(int compression) { return pictavia::IsFaxCompression(compression); }

struct Options {
    int compression = None;
    bool halftone = false; // -binary halft45
    // The PNG being converted (set for each file); its result's folder is
    // where an interlaced image keeps its scratch file.
    std::string input;
    // Not from the command line: the result is a classic TIFF of at most
    // classicTiffLimit bytes (the 32-bit offsets' reach), unless bigTiff is
    // set. The caller starts again with bigTiff when classic runs out.
    bool bigTiff = false;
    std::uint64_t classicTiffLimit = 0xFFFFFFFFu;
};

struct ParseResult {
    std::optional<Options> options; // empty when help was asked for or on error
    std::vector<std::string> inputs; // in argument order
    int workers = 0;                 // -j N; 0: the cores available
    bool help = false;
    std::string error; // a usage error, when not empty
};

// The most workers -j takes.
constexpr int kMaxWorkers = 256;

ParseResult parseArguments(const std::vector<std::string>& arguments);
const char* helpText();

// The output path for an input: its folder, its name without the last
// extension, and ".tif". A name whose only "." is its first character keeps it.
std::string outputPathFor(const std::string& input);

} // namespace png2tiff
