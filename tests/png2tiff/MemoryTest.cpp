// Peak memory of the real converter on large and hostile inputs, with the
// files it holds on a tmpfs counted as the memory they are.
#include "Limits.h"
#include "Options.h"
#include "png2tiff/Fixtures.h"
#include "png2tiff/MeasuredRun.h"
#include "support/Mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// 64 MiB expressed in KiB (65536), the limit for ordinary files.
constexpr std::uint64_t kGoalKiB = 64 * 1024;

// Every byte differs from its neighbours, yet the PNG is quick to make.
void drawPattern(std::size_t rowBytes, std::uint32_t y, std::uint8_t* row) {
    // The byte value changes with i and y; the (i >> 9) and (y >> 5) terms add slower variation.
    // For example, i = 1, y = 0 gives 7, and i = 0, y = 1 gives 13.
    for (std::size_t i = 0; i < rowBytes; ++i)
        row[i] = std::uint8_t(i * 7 + y * 13 + (i >> 9) + (y >> 5) * 3);
}

void writePattern(const std::string& path, const pngwrite::Image& img) {
    const std::size_t rowBytes = img.rowBytes();
    pngwrite::writeStreamed(
        path, img,
        [rowBytes](std::uint32_t y, std::uint8_t* row) { drawPattern(rowBytes, y, row); }, 1,
        false);
}

// Reads the TIFF strip by strip and compares each row with the pattern; the
// 16-bit samples of the PNG are big-endian, the TIFF's in host order.
void expectPattern(const std::string& path, const pngwrite::Image& img) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form still yields a value when the file has no RowsPerStrip tag.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(width, img.width);
    EXPECT_EQ(height, img.height);
    const std::size_t rowBytes = img.rowBytes();
    // Sized for a full strip. Passing -1 as the size reads the whole strip, which is shorter for
    // the last strip.
    std::vector<std::uint8_t> strip(std::size_t(TIFFStripSize(tif))), want(rowBytes);
    int mismatches = 0;
    // Stops after three differing rows so that a broken file does not flood the output.
    for (std::uint32_t y = 0; y < height && mismatches < 3; y += rowsPerStrip) {
        ASSERT_NE(TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), -1), -1);
        for (std::uint32_t r = 0; r < rowsPerStrip && y + r < height; ++r) {
            drawPattern(rowBytes, y + r, want.data());
            // Each byte pair is swapped to compare with the TIFF's 16-bit samples.
            if (img.bitDepth == 16)
                for (std::size_t i = 0; i + 1 < rowBytes; i += 2)
                    std::swap(want[i], want[i + 1]);
            if (std::memcmp(strip.data() + r * rowBytes, want.data(), rowBytes) != 0) {
                ADD_FAILURE() << "row " << y + r << " differs";
                ++mismatches;
            }
        }
    }
    TIFFClose(tif);
}

// For example, args(7, "in.png", true) gives -out tiff -c 7 -binary halft45 in.png.
std::vector<std::string> args(int code, const std::string& input, bool halftone = false) {
    std::vector<std::string> a = {"-out", "tiff", "-c", std::to_string(code)};
    if (halftone)
        a.insert(a.end(), {"-binary", "halft45"});
    a.push_back(input);
    return a;
}

// The paths of the unnamed files, for failure messages.
std::vector<std::string> names(const MeasuredRun& run) {
    std::vector<std::string> paths;
    for (const HeldFile& file : run.unnamedFiles)
        paths.push_back(file.path);
    return paths;
}

// rfind from position 0 can match only at the start of s.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

TEST(Memory, InterlacedPassesGoToAnUnnamedFileOnADisk) {
    const std::string disk = diskFolder();
    ASSERT_FALSE(disk.empty()) << "no folder on a disk to work in";
    // 8192 × 8192 × 4 bytes is 256 MiB decoded, four times the goal, so the passes are expected in
    // an unnamed file.
    const pngwrite::Image img = imageHeader(8192, 8192, pngwrite::RGBA, 8, true); // 256 MiB decoded
    ScratchFolder source(disk);
    writePattern(source.path("in.png"), img);

    {
        SCOPED_TRACE("the output's folder is on a disk: the file goes there");
        ScratchFolder work(disk);
        std::filesystem::copy_file(source.path("in.png"), work.path("in.png"));
        const MeasuredRun run = runMeasured(args(3, work.path("in.png")));
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_MEMORY_LE(run.peakWithMemoryFilesKiB, kGoalKiB);
        // Exactly one unnamed file, since runMeasured has already dropped the result.
        ASSERT_EQ(run.unnamedFiles.size(), 1u) << ::testing::PrintToString(names(run));
        EXPECT_TRUE(startsWith(run.unnamedFiles[0].path, work.root() + "/"))
            << run.unnamedFiles[0].path;
        EXPECT_FALSE(run.unnamedFiles[0].inMemory);
        // The scratch file leaves no name behind; only the input and the result remain.
        EXPECT_EQ(work.names(), (std::vector<std::string>{"in.png", "in.tif"}));
        expectPattern(work.path("in.tif"), img);
    }
    const std::string memory = memoryFolder();
    if (memory.empty())
        GTEST_SKIP() << "no tmpfs to try an output folder in memory";
    {
        SCOPED_TRACE("the output's folder is a tmpfs: the file goes to the cache folder on a disk");
        // The input sits on a tmpfs, and the cache folder is on a disk under a name that does not
        // exist yet.
        ScratchFolder work(memory), home(disk);
        std::filesystem::copy_file(source.path("in.png"), work.path("in.png"));
        const std::string cache = home.path("cache"); // made when it is needed
        const MeasuredRun run =
            runMeasured(args(3, work.path("in.png")), {"XDG_CACHE_HOME=" + cache});
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_MEMORY_LE(run.peakWithMemoryFilesKiB, kGoalKiB);
        ASSERT_EQ(run.unnamedFiles.size(), 1u);
        EXPECT_TRUE(startsWith(run.unnamedFiles[0].path, cache + "/")) << run.unnamedFiles[0].path;
        EXPECT_FALSE(run.unnamedFiles[0].inMemory);
        // The converter creates the cache folder, but nothing with a name remains in it.
        EXPECT_TRUE(std::filesystem::is_empty(cache));
        EXPECT_EQ(work.names(), (std::vector<std::string>{"in.png", "in.tif"}));
        expectPattern(work.path("in.tif"), img);

        // Without XDG_CACHE_HOME, the cache folder is ~/.cache.
        ScratchFolder otherHome(disk);
        // The empty XDG_CACHE_HOME override sends the converter to HOME, which is redirected to a
        // fresh disk folder.
        const MeasuredRun byHome = runMeasured(args(0, work.path("in.png")),
                                               {"XDG_CACHE_HOME=", "HOME=" + otherHome.root()});
        ASSERT_EQ(byHome.exitCode, 0) << byHome.standardError;
        ASSERT_EQ(byHome.unnamedFiles.size(), 1u);
        EXPECT_TRUE(startsWith(byHome.unnamedFiles[0].path, otherHome.root() + "/.cache/"))
            << byHome.unnamedFiles[0].path;
    }
    {
        SCOPED_TRACE("no disk at all: the conversion still works, and the measure sees the tmpfs");
        ScratchFolder work(memory);
        std::filesystem::copy_file(source.path("in.png"), work.path("in.png"));
        // The cache folder is the tmpfs too, so the scratch file has to live in memory. No goal is
        // asserted; the check is only that the measure counts the file.
        const MeasuredRun run =
            runMeasured(args(0, work.path("in.png")), {"XDG_CACHE_HOME=" + memory});
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        ASSERT_EQ(run.unnamedFiles.size(), 1u);
        EXPECT_TRUE(run.unnamedFiles[0].inMemory);
        // 200 MiB of the 256 MiB decoded image has to show up as memory.
        EXPECT_GT(run.peakWithMemoryFilesKiB, 200u * 1024);
    }
}

TEST(Memory, AFullDiskIsSaidPlainlyForTheScratchFile) {
    ScratchFolder folder("/tmp");
    const std::string mount = folder.path("small");
    // A 1 MiB tmpfs mount; when it cannot be made, the test is skipped with the reason it gives.
    testsupport::SmallTmpfs disk(mount, "1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // 2048 × 2048 × 3 bytes is 12 MiB decoded, far more than the mount holds.
    writePattern(mount + "/in.png",
                 imageHeader(2048, 2048, pngwrite::RGB, 8, true)); // 12 MiB decoded
    const MeasuredRun run =
        runMeasured(args(2, mount + "/in.png"), {"XDG_CACHE_HOME=" + mount + "/cache"});
    // The folder is listed before unmounting, since its contents disappear with the mount.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mount))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(disk.unmount());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find(
                  "no room on the disk for the interlaced image's scratch file (12 MiB"),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("No space left on device"), std::string::npos)
        << run.standardError;
    std::sort(left.begin(), left.end());
    // The cache folder that was created stays, but no partial output is left behind.
    EXPECT_EQ(left, (std::vector<std::string>{"cache", "in.png"}));
}

// What --help promises a file: three decoded rows and 16 MiB besides.
std::uint64_t statedBoundKiB(const pngwrite::Image& img) {
    const png2tiff::Limits limits;
    // For a row of 1,000,000 RGBA 8-bit pixels: 3 × 4,000,000 + 16,777,216 = 28,777,216 bytes,
    // which is 28102 KiB after truncation.
    return (3 * img.rowBytes() + limits.fileMemoryBesidesRows) / 1024;
}

TEST(Memory, WideRowsTakeAFewRowsOfMemory) {
    ScratchFolder folder(diskFolder());
    // A million RGBA pixels a row: 4 MiB, the widest the goal of 64 MiB covers.
    const pngwrite::Image wide = imageHeader(1000000, 12, pngwrite::RGBA, 8, false);
    writePattern(folder.path("wide.png"), wide);
    // The same input goes through codecs 0 to 4, each checked against both the fixed goal and the
    // stated bound.
    for (const int code : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(code);
        const MeasuredRun run = runMeasured(args(code, folder.path("wide.png")));
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_MEMORY_LE(run.peakResidentKiB, kGoalKiB);
        EXPECT_MEMORY_LE(run.peakResidentKiB, statedBoundKiB(wide));
        expectPattern(folder.path("wide.tif"), wide);
    }
    const MeasuredRun halftone = runMeasured(args(7, folder.path("wide.png"), true));
    ASSERT_EQ(halftone.exitCode, 0) << halftone.standardError;
    EXPECT_MEMORY_LE(halftone.peakResidentKiB, kGoalKiB);
    EXPECT_MEMORY_LE(halftone.peakResidentKiB, statedBoundKiB(wide));
    // 8 MiB rows, and rows of a little under half a megabyte, the widest
    // whose strips are still compressed side by side.
    const pngwrite::Image wider = imageHeader(1000000, 6, pngwrite::RGBA, 16, false);
    const pngwrite::Image justUnder = imageHeader(130000, 48, pngwrite::RGBA, 8, false);
    for (const pngwrite::Image& img : {wider, justUnder}) {
        SCOPED_TRACE(img.rowBytes());
        writePattern(folder.path("wider.png"), img);
        for (const int code : {1, 3}) {
            SCOPED_TRACE(code);
            const MeasuredRun run = runMeasured(args(code, folder.path("wider.png")));
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_MEMORY_LE(run.peakResidentKiB, statedBoundKiB(img));
            expectPattern(folder.path("wider.tif"), img);
        }
    }
}

// Width and height of a TIFF, without decoding it.
std::pair<std::uint32_t, std::uint32_t> tiffSize(const std::string& path) {
    std::uint32_t width = 0, height = 0;
    if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFClose(tif);
    }
    return {width, height};
}

// The widest rows allowed, 64 MiB decoded (16 777 216 RGBA pixels): one
// file holds three of them and a little, whatever the codec, interlaced or
// not, and four files side by side run two at a time.
TEST(Memory, TheWidestRowsStayWithinTheStatedBoundsWithEveryCodec) {
    // 256 MiB and 512 MiB in KiB; the batch goal is twice the single-file goal.
    constexpr std::uint64_t kFileGoalKiB = 256 * 1024, kBatchGoalKiB = 512 * 1024;
    const png2tiff::Limits limits;
    ScratchFolder folder(diskFolder());
    struct Case {
        bool interlaced;
        int code;
        bool halftone;
    };
    // Five plain codecs and three halftone codes, each interlaced and not: 16 cases.
    std::vector<Case> cases;
    for (const bool interlaced : {false, true}) {
        for (const int code : {0, 1, 2, 3, 4})
            cases.push_back({interlaced, code, false});
        for (const int code : {5, 6, 7})
            cases.push_back({interlaced, code, true});
    }
    // Under the sanitizers the figures mean nothing and the widest rows are
    // slow: rows of 12 MiB take the same ways through the converter.
    const std::uint32_t width =
        kMemoryIsMeasured ? std::uint32_t(limits.maxRowBytes / 4) : std::uint32_t(3) << 20;
    if (!kMemoryIsMeasured)
        cases = {{false, 3, false}, {false, 1, false}, {true, 4, false}, {false, 7, true}};
    // Each image is written once per kind of interlacing and shared by all matching cases.
    for (const bool interlaced : {false, true}) {
        const pngwrite::Image img = imageHeader(width, 4, pngwrite::RGBA, 8, interlaced);
        writePattern(folder.path("wide.png"), img);
        for (const Case& c : cases) {
            if (c.interlaced != interlaced)
                continue;
            SCOPED_TRACE(std::string(interlaced ? "interlaced, " : "") + "-c " +
                         std::to_string(c.code) + (c.halftone ? " -binary halft45" : ""));
            const MeasuredRun run = runMeasured(args(c.code, folder.path("wide.png"), c.halftone));
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_MEMORY_LE(run.peakWithMemoryFilesKiB, kFileGoalKiB);
            // Halftone output does not hold the pattern's samples, so only its size is checked.
            if (c.halftone)
                EXPECT_EQ(tiffSize(folder.path("wide.tif")), std::make_pair(img.width, img.height));
            else
                expectPattern(folder.path("wide.tif"), img);
        }
    }
    if (!kMemoryIsMeasured)
        return;
    // Four copies of the widest image converted with -j 4 and codec 2, checked against the batch
    // goal.
    std::vector<std::string> batch = {"-out", "tiff", "-c", "2", "-j", "4"};
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        std::filesystem::copy_file(folder.path("wide.png"), folder.path(name));
        batch.push_back(folder.path(name));
    }
    const MeasuredRun run = runMeasured(batch);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_MEMORY_LE(run.peakWithMemoryFilesKiB, kBatchGoalKiB);
    for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif"})
        EXPECT_TRUE(fileExists(folder.path(name))) << name;
}

TEST(Memory, ProfileAndTextsAtTheirLimitsWithWideRows) {
    ScratchFolder folder(diskFolder());
    const pngwrite::Image wide = imageHeader(1000000, 8, pngwrite::RGBA, 8, false);
    writePattern(folder.path("plain.png"), wide);
    // An ICC profile just under 16 MiB and an XMP packet just under 8 MiB.
    Bytes profile = iccProfile("RGB ");
    // The ICC header begins with the profile's size as a big-endian 32-bit number, so the size is
    // rewritten after resizing. (16 << 20) − 4096 is 16,773,120 bytes.
    profile.resize((16u << 20) - 4096, 0x11);
    const std::uint32_t size = std::uint32_t(profile.size());
    for (int i = 0; i < 4; ++i)
        profile[std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
    const std::string xmp = "<x>" + std::string((8u << 20) - 64, 'x') + "</x>";
    // The iTXt prefix is the 17-byte keyword, its NUL, the compression flag, the method, and NULs
    // ending the empty language tag and translated keyword: 22 bytes. The explicit length keeps
    // the NULs in the string.
    const std::string xmpData = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp;
    const Bytes xmpChunk(xmpData.begin(), xmpData.end());
    writeBytes(folder.path("in.png"),
               withChunk(withChunk(readBytes(folder.path("plain.png")), "iTXt", xmpChunk), "iCCP",
                         iccpData(profile)));
    for (const int code : {0, 3}) {
        SCOPED_TRACE(code);
        const MeasuredRun run = runMeasured(args(code, folder.path("in.png")));
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_MEMORY_LE(run.peakResidentKiB, kGoalKiB);
        TIFF* tif = TIFFOpen(folder.path("in.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint32_t count = 0;
        void* data = nullptr;
        // The profile is copied out of libtiff's buffer before TIFFClose.
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data));
        EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + count),
                  profile);
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &data));
        EXPECT_EQ(std::string(static_cast<char*>(data), count), xmp);
        TIFFClose(tif);
        expectPattern(folder.path("in.tif"), wide);
    }
}

// A chunk header that declares length bytes of data, and then the file ends.
Bytes cutChunk(const char type[4], std::uint32_t length) {
    Bytes out;
    // The length goes first, big-endian, as in a PNG chunk header, followed by only six data bytes
    // and no CRC.
    for (int shift : {24, 16, 8, 0})
        out.push_back(std::uint8_t(length >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), {'a', 'b', 'c', 'd', 'e', 'f'});
    return out;
}

struct Hostile {
    const char* name;
    Bytes bytes;
    const char* cause; // a piece of the message; empty: it converts
};

TEST(Memory, SmallFilesDeclaringHugeThingsStaySmall) {
    // A single IDAT holding 100 deflated zero bytes, then IEND.
    const Bytes tinyData = chunk("IDAT", deflate(Bytes(100, 0))) + chunk("IEND", {});
    const Bytes small = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 16, 16, 3));
    // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    // What follows is the rest of a valid image.
    const Bytes afterHeader(small.begin() + 33, small.end());
    const Bytes smallHeader(small.begin(), small.begin() + 33);
    // PNG colour type 6 is RGBA and 0 is greyscale. The 2 GB chunks claim 0x7ffffff0 bytes but
    // carry six; the 40 MiB ones are complete and must convert.
    const std::vector<Hostile> cases = {
        {"interlaced 32768 x 32768 RGBA", pngHeader(32768, 32768, 6, 8, true) + tinyData,
         "need at least 4161850 bytes of compressed data, the file has 12"},
        {"32768 x 32768 RGBA", pngHeader(32768, 32768, 6, 8, false) + tinyData, "too short"},
        {"2^30 x 1 grey", pngHeader(1u << 30, 1, 0, 8, false) + tinyData, "too short"},
        {"sPLT of 2 GB", smallHeader + cutChunk("sPLT", 0x7ffffff0), "truncated"},
        {"pCAL of 2 GB", smallHeader + cutChunk("pCAL", 0x7ffffff0), "truncated"},
        {"sCAL of 2 GB", smallHeader + cutChunk("sCAL", 0x7ffffff0), "truncated"},
        {"zTXt of 2 GB", smallHeader + cutChunk("zTXt", 0x7ffffff0), "truncated"},
        {"iCCP of 2 GB", smallHeader + cutChunk("iCCP", 0x7ffffff0), "truncated"},
        {"private chunk of 2 GB", smallHeader + cutChunk("prVt", 0x7ffffff0), "truncated"},
        {"sPLT of 40 MiB", smallHeader + chunk("sPLT", Bytes(40u << 20, 7)) + afterHeader, ""},
        {"pCAL of 40 MiB", smallHeader + chunk("pCAL", Bytes(40u << 20, 7)) + afterHeader, ""},
        {"eXIf of 40 MiB", smallHeader + chunk("eXIf", Bytes(40u << 20, 7)) + afterHeader, ""},
        {"tEXt of 40 MiB",
         smallHeader + chunk("tEXt", Bytes{'T', 'i', 't', 'l', 'e', 0} + Bytes(40u << 20, 'x')) +
             afterHeader,
         ""},
    };
    ScratchFolder folder(diskFolder());
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder.path("in.png"), c.bytes);
        const MeasuredRun run = runMeasured(args(2, folder.path("in.png")));
        // Even the chunks declared at 2 GB must keep the peak within 16 MiB.
        EXPECT_MEMORY_LE(run.peakResidentKiB, 16u * 1024);
        if (*c.cause) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.standardError.find(c.cause), std::string::npos) << run.standardError;
            // A rejected input leaves no output file.
            EXPECT_EQ(folder.names(), std::vector<std::string>{"in.png"});
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            // Removing the output keeps the next failing case's folder check down to in.png alone.
            std::filesystem::remove(folder.path("in.tif"));
        }
    }
}

} // namespace

namespace {

// --help and the manual page state the limits the converter applies.
TEST(Memory, HelpAndManualPageStateTheLimits) {
    const png2tiff::Limits limits;
    const std::string help = png2tiff::helpText();
    std::ifstream manual(SOURCE_DIR "/packaging/png2tiff.1");
    const std::string page((std::istreambuf_iterator<char>(manual)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    // Truncates to whole MiB; for example, 16,777,216 bytes gives "16 MiB".
    auto mib = [](std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
    const std::vector<std::string> facts = {std::to_string(limits.maxPixels) + " pixels",
                                            "rows over " + mib(limits.maxRowBytes),
                                            "beyond " + mib(limits.maxInflatedChunk),
                                            "past " + mib(limits.maxKeptText),
                                            "over " + mib(limits.maxInterlacedInMemory),
                                            "within 64 MiB",
                                            "three decoded rows",
                                            mib(limits.fileMemoryBesidesRows) + " besides",
                                            "within 256 MiB for the widest rows",
                                            "within " + mib(limits.batchMemory),
                                            "XDG_CACHE_HOME",
                                            "UTF-8",
                                            "tag 700"};
    for (const std::string& text : {help, page}) {
        for (const std::string& fact : facts) {
            // Newlines become spaces so that a phrase broken across lines of the manual page still
            // matches.
            std::string flat = text; // the manual page breaks lines anywhere
            std::replace(flat.begin(), flat.end(), '\n', ' ');
            EXPECT_NE(flat.find(fact), std::string::npos) << fact;
        }
    }
}

} // namespace
