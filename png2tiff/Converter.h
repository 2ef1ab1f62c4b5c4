// One PNG in, one TIFF out: PNG bytes -> chunks and rows (PngDecoder) ->
// TIFF rows (TiffRows) -> strips (StripPipeline, StripCodec) -> the TIFF
// (TiffFile).
#pragma once

#include "ByteSource.h"
#include "Limits.h"
#include "Options.h"
#include "StripPipeline.h"
#include "TiffFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace png2tiff {

// What converting one file takes besides its bytes and the options.
struct ConvertContext {
    Limits limits;
    // Where an interlaced image too large for memory keeps its passes, in
    // order of preference.
    std::vector<std::string> scratchFolders;
    // The result is a classic TIFF of at most classicTiffLimit bytes (the
    // 32-bit offsets' reach) unless bigTiff is set; a caller whose classic
    // TIFF ran out starts again with it.
    bool bigTiff = false;
    std::uint64_t classicTiffLimit = 0xFFFFFFFFu;
    StripWorkers workers;
};

// Reads the PNG from source and writes the TIFF through sink. Throws
// ConvertError, naming the cause, when the image cannot be converted.
void convert(ByteSource& source, TiffSink& sink, const Options& options,
             const ConvertContext& context);

} // namespace png2tiff
