// Runs png2tiff and measures what it takes: its peak resident memory (from
// its resource usage and from sampling /proc, shared memory included), and
// the unnamed files it holds open, with the file system each is on. The
// pages of a file on a tmpfs are memory too, though no process's resident
// size shows them, so they are added to the peak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Under the sanitizers every allocation costs several times its size, so
// there the limits on memory are not checked; all else is.
#if PNG2TIFF_SANITIZED
constexpr bool kMemoryIsMeasured = false;
#else
constexpr bool kMemoryIsMeasured = true;
#endif
#define EXPECT_MEMORY_LE(kib, limit)                                                               \
    do {                                                                                           \
        if (kMemoryIsMeasured) {                                                                   \
            EXPECT_LE(kib, limit);                                                                 \
        }                                                                                          \
    } while (false)

struct HeldFile {
    std::string path;      // as /proc shows it, "(deleted)" for a file without a name
    bool inMemory = false; // on a tmpfs or ramfs
    bool result = false;   // begins as a TIFF: the result, which has no name until complete
};

struct MeasuredRun {
    int exitCode = -1; // -1 when killed or not started
    std::string standardError;
    std::uint64_t peakResidentKiB = 0;        // the larger of ru_maxrss and the sampled VmHWM
    std::uint64_t peakWithMemoryFilesKiB = 0; // resident plus the held files on a tmpfs, at once
    // Regular files held open that have no name, other than the result
    // itself, which is not counted among the files in memory either.
    std::vector<HeldFile> unnamedFiles;
};

// Runs png2tiff with these arguments; environment entries "NAME=value" are
// added to (or replace those of) the test's own environment.
MeasuredRun runMeasured(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        double timeoutSeconds = 120);

// A folder on a tmpfs, or "" when there is none to use.
std::string memoryFolder();
// A folder on a disk (not a tmpfs) in which the test may make its files.
std::string diskFolder();
