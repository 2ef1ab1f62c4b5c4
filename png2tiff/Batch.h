// Many PNG files in one call: converted by a few workers at once, each result
// where and as a call for that file alone puts it, and the failures reported
// one line per file in argument order.
#pragma once

#include "Options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace png2tiff {

// Converts every input on up to `workers` threads. Each input that is not
// converted gets the line "png2tiff: <input>: <cause>" on `messages`, in
// argument order. An input naming the same file as an earlier one is
// converted once and not reported; a later input whose result has the same
// name as an earlier one's is reported and not written. Returns whether all
// were converted.
bool convertAll(const std::vector<std::string>& inputs, const Options& options, int workers,
                std::FILE* messages);

} // namespace png2tiff
