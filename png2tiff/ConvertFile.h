// One PNG file in, its TIFF beside it or in the output folder: the checks on
// the source and the result's name, the conversion, and putting the result in
// place.
#pragma once

#include "Options.h"
#include "PngDecoder.h"
#include "ResultFile.h"

#include <functional>
#include <string>

namespace png2tiff {

struct FileSettings {
    int threads = 0; // threads compressing strips (0: all on the calling thread)
    Limits limits;
    const fileio::UnnamedFileCalls* calls = nullptr; // the system's by default
    // When set, the finished result is handed to this group, which puts it
    // in place later and then tells `placed` how that went.
    fileio::CommitGroup* group = nullptr;
    fileio::CommitGroup::Done placed;
};

// Converts the PNG file input into outputPathFor(input, options.outputFolder).
// Returns an empty string on success (with a group: so far), else the cause
// in plain words; nothing is left behind then and an existing result is
// untouched.
std::string convertFile(const std::string& input, const Options& options,
                        const FileSettings& settings);

} // namespace png2tiff
