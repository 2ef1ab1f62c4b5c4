// libFuzzer target: arbitrary bytes through png2tiff's whole decode and
// encode path, in memory. The first byte picks the compression (0 to 8), the
// halftone and whether strips are compressed on worker threads; the rest is
// the PNG.
#include "Converter.h"
#include "Error.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    png2tiff::Options options;
    options.compression = int(data[0] % pictavia::kCompressions.size());
    options.halftone = (data[0] & 0x20) != 0 && options.compression != pictavia::Jpeg;
    png2tiff::ConvertContext context;
    static png2tiff::WorkerPool pool(2);
    if (data[0] & 0x40)
        context.workers = {&pool, 2};
    // Tighter than the converter's own limits, so a run stays fast and small;
    // within them every input must convert or be refused cleanly.
    png2tiff::Limits& limits = context.limits;
    limits.maxPixels = 1u << 22;
    limits.maxDimension = 1u << 16;
    limits.maxInflatedChunk = 1u << 20;
    limits.maxKeptText = 1u << 20;
    limits.maxInterlacedInMemory = 64u << 20;
    png2tiff::MemorySource source(data + 1, size - 1);
    png2tiff::MemorySink sink;
    try {
        png2tiff::convert(source, sink, options, context);
    } catch (const png2tiff::ConvertError&) {
    }
    return 0;
}
