// One PNG file in, its TIFF beside it or in the output folder: the checks on
// the source and the result's name, the conversion, and putting the result in
// place.
#pragma once

#include "Limits.h"
#include "Options.h"
#include "ResultFile.h"
#include "StripPipeline.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace png2tiff {

struct FileSettings {
    StripWorkers workers; // none: the file's own thread compresses its strips
    Limits limits;
    const fileio::UnnamedFileCalls* calls = nullptr; // the system's by default
    // When set, the finished result is handed to this group, which puts it
    // in place later and then tells `placed` how that went.
    fileio::CommitGroup* group = nullptr;
    fileio::CommitGroup::Done placed;
    // The result is a classic TIFF up to this size, then BigTIFF; with
    // bigTiff it is BigTIFF from the start.
    std::uint64_t classicTiffLimit = 0xFFFFFFFFu;
    bool bigTiff = false;
};

// Converts the PNG file input into outputPathFor(input, options.outputFolder).
// Returns an empty string on success (with a group: so far), else the cause
// in plain words; nothing is left behind then and an existing result is
// untouched.
std::string convertFile(const std::string& input, const Options& options,
                        const FileSettings& settings);

// Where an interlaced image too large for memory keeps its passes, for the
// result at output: the result's folder, else the user's cache folder
// (XDG_CACHE_HOME or ~/.cache).
std::vector<std::string> scratchFoldersFor(const std::string& output);

} // namespace png2tiff
