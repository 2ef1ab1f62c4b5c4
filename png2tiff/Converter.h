// One PNG in, one TIFF out.
#pragma once

#include "ByteSource.h"
#include "Options.h"
#include "PngDecoder.h"
#include "TiffOutput.h"

namespace png2tiff {

// Reads the PNG from source and writes the TIFF through sink, compressing
// strips on up to `threads` worker threads (0: all on the calling thread).
// Throws ConvertError, naming the cause, when the image cannot be converted.
void convert(ByteSource& source, TiffSink& sink, const Options& options, const Limits& limits,
             int threads);

} // namespace png2tiff
