// The strips of one TIFF: the decoder's rows are taken a band at a time,
// compressed by the plan's strip codec on the file's own thread or on the
// pool's, and written in order.
#pragma once

#include "Plan.h"
#include "TiffFile.h"
#include "TiffRows.h"
#include "WorkerPool.h"

#include <cstdint>

namespace png2tiff {

// Who compresses a file's strips besides the file's own thread.
struct StripWorkers {
    WorkerPool* pool = nullptr;
    int helpers = 0; // the pool's threads the file may count on (see stripHelpers)
};

// Writes every strip of an image `height` rows high into tiff, its rows
// taken from rows in order. Throws ConvertError on failure.
void writeStrips(TiffRows& rows, TiffHandle& tiff, const Plan& plan, const ImageFields& image,
                 StripWorkers workers);

} // namespace png2tiff
