// The converter's command line:
//   -out tiff -c N [-binary halft45] [-j N] [--output-folder DIR] [--] <input.png>...
#pragma once

#include "Compressions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace png2tiff {

struct Options {
    int compression = pictavia::None;
    bool halftone = false; // -binary halft45
    // --output-folder: the folder every result goes to, without a trailing
    // "/" (the root stays "/"); empty: each result beside its source.
    std::string outputFolder;
};

struct ParseResult {
    std::optional<Options> options;  // empty when help was asked for or on error
    std::vector<std::string> inputs; // in argument order
    int workers = 0;                 // -j N; 0: the cores available
    bool help = false;
    bool version = false;
    std::string error; // a usage error, when not empty
};

// The most workers -j takes.
constexpr int kMaxWorkers = 256;

ParseResult parseArguments(const std::vector<std::string>& arguments);
const char* helpText();
// "png2tiff <version>" and a line break.
std::string versionText();

// Why the --output-folder of a parsed command line cannot take results (it is
// missing or not a folder), or "" when it can or none was given.
std::string outputFolderProblem(const Options& options);

// The output path for an input: its folder, its name without the last
// extension, and ".tif". A name whose only "." is its first character keeps it.
std::string outputPathFor(const std::string& input);
// The same name in outputFolder instead, when that is not empty.
std::string outputPathFor(const std::string& input, const std::string& outputFolder);

} // namespace png2tiff
