// Decodes a PNG with libpng and with our row decoder (SSE2 and portable
// unfiltering), in turn, the given number of times each, as the lossless
// compressions ask for its rows (16 at a time, samples as stored), and
// prints for each the median wall and processor milliseconds.
// Usage: decodebench <png> [runs]
#include "ByteSource.h"
#include "Error.h"
#include "PngDecoder.h"
#include "Unfilter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Processor time of the calling thread alone (CLOCK_THREAD_CPUTIME_ID), in milliseconds, beside
// the steady clock's wall time.
double processorMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes v by value so the caller's samples keep their order; for an even count it picks the lower
// middle, e.g. four samples give index (4 - 1) / 2 = 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

struct Way {
    const char* name;
    png2tiff::PngDecoder::Decoding decoding;
    png2tiff::UnfilterPath path;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: decodebench <png> [runs]\n");
        return 2;
    }
    // Five runs when no count is given.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const Way ways[] = {
        {"libpng", png2tiff::PngDecoder::Decoding::Libpng, png2tiff::UnfilterPath::Scalar},
        {"ours, SSE2", png2tiff::PngDecoder::Decoding::Fast, png2tiff::UnfilterPath::Sse2},
        {"ours, portable", png2tiff::PngDecoder::Decoding::Fast, png2tiff::UnfilterPath::Scalar},
    };
    // One list of samples per entry of ways, at the same index.
    std::vector<double> wall[3], processor[3];
    for (int run = 0; run < runs; ++run) {
        // The three ways take turns within each run, so changes in machine load spread over all of
        // them.
        for (int w = 0; w < 3; ++w) {
            // The file is reopened for each decode so each starts at its first byte.
            const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::perror(argv[1]);
                return 1;
            }
            const auto start = std::chrono::steady_clock::now();
            const double startProcessor = processorMs();
            try {
                png2tiff::FileSource source(fd);
                png2tiff::PngDecoder decoder(source, png2tiff::Limits{});
                decoder.setDecoding(ways[w].decoding);
                // The unfilter path is set apart from the decoder, so it is set again before each
                // decode.
                png2tiff::setUnfilterPath(ways[w].path);
                decoder.readHeader();
                decoder.start(png2tiff::PngDecoder::Mode::Raw);
                const std::uint32_t height = decoder.header().height;
                // Room for 16 rows; the last batch asks only for what is left, e.g. height 100
                // gives six batches of 16, then one of 4.
                std::vector<std::uint8_t> rows(decoder.rowBytes() * 16);
                for (std::uint32_t y = 0; y < height; y += 16)
                    decoder.readRows(rows.data(), std::min<std::uint32_t>(16, height - y));
            } catch (const png2tiff::ConvertError& e) {
                std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
                return 1;
            }
            // Timing ends after the try block, so the decoder and source teardown is counted, but
            // closing fd is not.
            processor[w].push_back(processorMs() - startProcessor);
            wall[w].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            ::close(fd);
        }
    }
    // The last column divides by ways[0], libpng: below 1 means less processor time than libpng.
    for (int w = 0; w < 3; ++w)
        std::printf("  %-15s wall %8.1f ms  processor %8.1f ms  (%.2f x libpng's processor time)\n",
                    ways[w].name, median(wall[w]), median(processor[w]),
                    median(processor[w]) / median(processor[0]));
    return 0;
}
