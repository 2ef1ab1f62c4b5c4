// Bad input: a clear one-line message naming the file, a non-zero exit, and
// no .tif left behind.
#include "png2tiff/Fixtures.h"
#include "support/Mounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Bytes goodPng() {
    return pngwrite::encode(noiseImage(pngwrite::RGB, 8, 64, 48, 9));
}
// Large enough for its rows to be compressed on a second thread as they are
// decoded, so the failure comes while that thread is at work.
Bytes largerPng() {
    return pngwrite::encode(noiseImage(pngwrite::RGB, 8, 300, 200, 9));
}

// One bad input. The bytes are made fresh for each run, and the compression is passed to
// convertWith. cause only needs to appear somewhere in the message.
struct Refusal {
    const char* name;
    std::function<Bytes()> bytes;
    int compression;
    const char* cause; // a piece of the message
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// Every refusal must give exit status 1 and exactly one line starting with "png2tiff: <input>: ".
// It must contain the cause and leave bad.png alone in the folder.
TEST_P(Refused, WithAClearMessageAndNoOutput) {
    const Refusal& r = GetParam();
    ScratchFolder folder;
    const std::string input = folder.path("bad.png");
    writeBytes(input, r.bytes());
    const auto run = convertWith(input, r.compression);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError.rfind("png2tiff: " + input + ": ", 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find(r.cause), std::string::npos) << run.standardError;
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bad.png"});
}

// 40 MiB of zero bytes, wrapped into an iCCP chunk by iccpData for the ProfileBomb case.
const Bytes kBomb(40u << 20, 0); // inflates to 40 MiB

INSTANTIATE_TEST_SUITE_P(
    BadInput, Refused,
    ::testing::Values(
        Refusal{"Empty", [] { return Bytes{}; }, 2, "empty"},
        Refusal{"NotAPng",
                [] { return Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0}; }, 2,
                "not a PNG"},
        Refusal{"Text",
                [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n', 'w', 'o', 'r', 'l', 'd'}; }, 0,
                "not a PNG"},
        Refusal{"Truncated",
                [] {
                    Bytes b = goodPng();
                    // Keeping half of a valid PNG gives a file that ends too early.
                    b.resize(b.size() / 2);
                    return b;
                },
                4, "truncated"},
        Refusal{"TruncatedWhileCompressing",
                [] {
                    Bytes b = largerPng();
                    // Cutting at two thirds rather than half lets the decoder get further into the
                    // larger image, so the failure comes while rows are being compressed.
                    b.resize(b.size() * 2 / 3);
                    return b;
                },
                3, "truncated"},
        Refusal{"DamagedWhileCompressing",
                [] {
                    Bytes b = largerPng();
                    // Flipping bits in the middle of the larger file corrupts it without
                    // shortening it.
                    b[b.size() / 2] ^= 0x55;
                    return b;
                },
                2, "damaged"},
        Refusal{"HeaderOnly", [] { return pngHeader(64, 48); }, 2, "truncated"},
        Refusal{"BadCrc",
                [] {
                    Bytes b = goodPng();
                    b[b.size() - 13] ^= 0x55; // the IDAT chunk's CRC
                    return b;
                },
                2, "damaged"},
        Refusal{"DamagedData",
                [] {
                    Bytes b = goodPng();
                    b[b.size() - 20] ^= 0x55; // inside the compressed data
                    return b;
                },
                2, "damaged"},
        Refusal{"HugeDimensions", [] { return pngHeader(100000, 100000); }, 2, "too large"},
        Refusal{"ProfileBomb", [] { return withChunk(goodPng(), "iCCP", iccpData(kBomb)); }, 2,
                "decompression bomb"},
        Refusal{"FaxWithoutHalftone", [] { return goodPng(); }, 7, "use -binary halft45"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refusals, InputsThatAreNoFiles) {
    ScratchFolder folder;
    ::mkdir(folder.path("folder.png").c_str(), 0755);
    ::mkfifo(folder.path("fifo.png").c_str(), 0600);
    // A folder and a fifo, both named like PNGs, plus a path that does not exist. Each is refused
    // with its own cause.
    const std::pair<std::string, const char*> cases[] = {
        {folder.path("folder.png"), "folder"},
        {folder.path("fifo.png"), "not a regular file"},
        {folder.path("missing.png"), "No such file"},
    };
    for (const auto& [input, cause] : cases) {
        const auto run = testsupport::runProgram(PNG2TIFF, {"-out", "tiff", "-c", "2", input}, 10);
        EXPECT_EQ(run.exitCode, 1) << input;
        EXPECT_NE(run.standardError.find(cause), std::string::npos) << run.standardError;
    }
    // The listing is unchanged: missing.png was not created, and no .tif appeared.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"fifo.png", "folder.png"}));
}

TEST(Refusals, UnwritableFolderLeavesNothing) {
    ScratchFolder folder;
    // The root folder is made read-only before the run and restored right after it. The restore
    // comes before any expectation, so the folder can still be cleaned up when one fails.
    writeBytes(folder.path("in.png"), goodPng());
    ::chmod(folder.root().c_str(), 0555);
    // Root writes into read-only folders: the converter runs as nobody.
    const auto run = testsupport::runProgram(
        "/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", PNG2TIFF,
                             "-out", "tiff", "-c", "2", folder.path("in.png")});
    ::chmod(folder.root().c_str(), 0755);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("cannot create"), std::string::npos) << run.standardError;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.root()))
        left.push_back(entry.path().filename().string());
    // The exact listing shows that no partial .tif or temporary file was left.
    EXPECT_EQ(left, std::vector<std::string>{"in.png"});
}

TEST(Refusals, FullDiskLeavesNoPartialFile) {
    // /dev/full accepts the open but fails every write; a folder cannot sit on
    // it, so the converter is run through a tmpfs mount when one can be made.
    ScratchFolder folder;
    const std::string mount = folder.path("small");
    // A 64k tmpfs gives a folder that fills up quickly. The test is skipped, with the reason, when
    // no mount can be made.
    testsupport::SmallTmpfs disk(mount, "64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // The larger image with compression 0 is meant to need more space than the 64k mount has left.
    writeBytes(mount + "/in.png", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 300, 200, 4)));
    const auto run = convertWith(mount + "/in.png", 0);
    // The listing is taken before unmounting, since afterwards the path shows the empty folder
    // underneath instead of the mount's contents.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mount))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(disk.unmount());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("No space left"), std::string::npos) << run.standardError;
    EXPECT_EQ(left, std::vector<std::string>{"in.png"});
}

} // namespace
