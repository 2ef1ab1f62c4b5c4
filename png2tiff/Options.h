// The converter's command line: -out tiff -c N [-binary halft45] <input.png>
#pragma once

#include "Compressions.h"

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
    std::string input;
};

struct ParseResult {
    std::optional<Options> options; // empty when help was asked for or on error
    bool help = false;
    std::string error; // a usage error, when not empty
};

ParseResult parseArguments(const std::vector<std::string>& arguments);
const char* helpText();

// The output path for an input: its folder, its name without the last
// extension, and ".tif". A name whose only "." is its first character keeps it.
std::string outputPathFor(const std::string& input);

} // namespace png2tiff
