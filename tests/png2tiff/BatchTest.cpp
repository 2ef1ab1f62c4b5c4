// Many files in one call: every good file converted as a call of its own
// would, every bad one named once in argument order, the exit status, the
// command line (-j, --), result names two inputs share, and memory that grows
// with the workers rather than the files.
#include "png2tiff/Fixtures.h"
#include "png2tiff/MeasuredRun.h"
#include "support/TiffReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every call built here names TIFF output and one compression code; the rest (workers, "--",
// files) follows unchanged, so a test can vary the code without repeating the fixed options.
std::vector<std::string> withOptions(int compression, const std::vector<std::string>& rest) {
    std::vector<std::string> args = {"-out", "tiff", "-c", std::to_string(compression)};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// Runs png2tiff in the folder `cwd` with these arguments.
testsupport::RunResult runIn(const std::string& cwd, const std::vector<std::string>& args) {
    // env's -C changes directory before starting png2tiff, so relative inputs such as "-c" or
    // "-x.png" are looked up in cwd and their results are written there.
    std::vector<std::string> all = {"-C", cwd, PNG2TIFF};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runProgram("/usr/bin/env", all);
}

// Keeping only the first half of a valid encoding cuts the stream off partway through the image
// data, which the run must report with the word "truncated".
Bytes truncated(Bytes png) {
    png.resize(png.size() / 2);
    return png;
}

// Each good file is also converted in a call of its own in a second folder, and the batch result
// must match it byte for byte, whatever the worker count.
TEST(Batch, GoodFilesAreConvertedAsAloneAndBadOnesNamedInOrder) {
    ScratchFolder folder, alone;
    struct Input {
        std::string name;
        Bytes bytes; // empty: make no file
        const char* cause;
    };
    // Failures sit between good files so the message check proves argument order, not grouping. An
    // input with a cause is expected to fail; one with a null cause is expected to convert.
    const std::vector<Input> inputs = {
        {"a.png", pngwrite::encode(noiseImage(pngwrite::RGB, 8, 700, 900, 1)), nullptr},
        {"bad.png", truncated(pngwrite::encode(noiseImage(pngwrite::RGB, 8, 90, 60, 2))),
         "truncated"},
        {"b.png", pngwrite::encode(noiseImage(pngwrite::Palette, 4, 33, 17, 3)), nullptr},
        {"missing.png", {}, "cannot open: No such file or directory"},
        {"text.png", Bytes{'h', 'i', '\n'}, "not a PNG"},
        {"c.png", pngwrite::encode(noiseImage(pngwrite::GrayAlpha, 16, 64, 300, 4)), nullptr},
        {"d.png", pngwrite::encode(noiseImage(pngwrite::Gray, 1, 20, 20, 5)), nullptr},
    };
    std::vector<std::string> paths;
    for (const Input& input : inputs) {
        // missing.png is written to neither folder, yet its path still goes on the command line,
        // so the run meets an input it cannot open.
        if (!input.bytes.empty()) {
            writeBytes(folder.path(input.name), input.bytes);
            writeBytes(alone.path(input.name), input.bytes);
        }
        paths.push_back(folder.path(input.name));
    }
    // Five workers with seven inputs, two with more files than workers, and one alone must all
    // give the same output and the same messages.
    for (const char* workers : {"1", "2", "5"}) {
        SCOPED_TRACE(workers);
        std::vector<std::string> args = {"-j", workers};
        args.insert(args.end(), paths.begin(), paths.end());
        const auto run = testsupport::runProgram(PNG2TIFF, withOptions(3, args));
        // Exit status 1 means some inputs failed; a wrong command line gives 2, as the next test
        // checks.
        EXPECT_EQ(run.exitCode, 1);
        // One line per failed file, in argument order, whichever finished first.
        std::size_t at = 0;
        for (const Input& input : inputs) {
            if (!input.cause)
                continue;
            const std::string head = "png2tiff: " + folder.path(input.name) + ": ";
            ASSERT_EQ(run.standardError.compare(at, head.size(), head), 0) << run.standardError;
            const std::size_t end = run.standardError.find('\n', at);
            EXPECT_NE(run.standardError.substr(at, end - at).find(input.cause), std::string::npos)
                << run.standardError;
            at = end + 1;
        }
        // After the three failure lines nothing may remain, so stderr holds no other message.
        EXPECT_EQ(at, run.standardError.size()) << run.standardError;
        for (const Input& input : inputs) {
            // Dropping the last four characters (".png") and adding ".tif" turns "a.png" into
            // "a.tif".
            const std::string tif = input.name.substr(0, input.name.size() - 4) + ".tif";
            if (input.cause) {
                // A failed input must leave no result behind.
                EXPECT_FALSE(fileExists(folder.path(tif))) << tif;
                continue;
            }
            // The reference result comes from a single-file run with the same compression 3. The
            // batch result is then deleted so the next worker count must write it afresh rather
            // than leave a stale file to compare.
            ASSERT_EQ(convertWith(alone.path(input.name), 3).exitCode, 0);
            EXPECT_EQ(readBytes(folder.path(tif)), readBytes(alone.path(tif))) << tif;
            ::unlink(folder.path(tif).c_str());
        }
    }
}

// Each command line is wrong in one way: a worker count of 0, 257 or "two", -j given twice, -c 9,
// no -c, an option among the files, "--" with no files, an empty argument, or -c 8 with -binary
// halft45.
TEST(Batch, AWrongCommandLineConvertsNothing) {
    ScratchFolder folder;
    writeBytes(folder.path("a.png"), pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 1)));
    writeBytes(folder.path("b.png"), pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 2)));
    const std::string a = folder.path("a.png"), b = folder.path("b.png");
    const std::vector<std::vector<std::string>> wrong = {
        {"-out", "tiff", "-c", "2", "-j", "0", a, b},
        {"-out", "tiff", "-c", "2", "-j", "257", a, b},
        {"-out", "tiff", "-c", "2", "-j", "two", a, b},
        {"-out", "tiff", "-c", "2", "-j", "2", "-j", "3", a, b},
        {"-out", "tiff", "-c", "9", a, b},
        {"-out", "tiff", a, b},
        {"-out", "tiff", "-c", "2", a, "-q", b},
        {"-out", "tiff", "-c", "2", "--"},
        {"-out", "tiff", "-c", "2", a, "", b},
        {"-out", "tiff", "-c", "8", "-binary", "halft45", a, b},
    };
    // Every wrong line must exit 2, print a message starting with "png2tiff: " (rfind at position
    // 0 is a prefix test), and leave the folder holding only the two inputs.
    for (const auto& args : wrong) {
        const auto run = testsupport::runProgram(PNG2TIFF, args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << run.standardError;
        EXPECT_EQ(run.standardError.rfind("png2tiff: ", 0), 0u) << run.standardError;
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.png", "b.png"}));
    }
}

// Files are named like options, including "--" itself. A name without ".png" gets ".tif" appended,
// so "-c" gives "-c.tif" and "--" gives "--.tif".
TEST(Batch, AfterTwoDashesEveryArgumentIsAFile) {
    ScratchFolder folder;
    const Bytes png = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 1));
    for (const char* name : {"-c", "-x.png", "--", "-j"})
        writeBytes(folder.path(name), png);
    // Relative names only work from inside the folder, hence runIn. The second "--" after the
    // first is a file.
    auto run = runIn(folder.root(), withOptions(2, {"--", "-c", "-x.png", "--", "-j"}));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    for (const char* result : {"-c.tif", "-x.tif", "--.tif", "-j.tif"})
        EXPECT_TRUE(readTiff(folder.path(result)).ok) << result;

    // Without "--" the last argument is still a file, as for one file always;
    // elsewhere a name like an option is an unknown option.
    ::unlink(folder.path("-x.tif").c_str());
    // "-x.png" as the only and last argument is a file.
    run = runIn(folder.root(), withOptions(2, {"-x.png"}));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(readTiff(folder.path("-x.tif")).ok);
    // Here "-x.png" is not last, so it is rejected as an argument, and the run fails with status
    // 2.
    run = runIn(folder.root(), withOptions(2, {"-x.png", "-c"}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.standardError.find("unexpected argument '-x.png'"), std::string::npos)
        << run.standardError;
}

// x.png and x.PNG both map to x.tif. The first in argument order writes it; the later one is
// reported with the result spelt as its own path gives it, and the run exits 1.
TEST(Batch, TheFirstInputToAResultNameWinsAndTheSameFileTwiceIsConvertedOnce) {
    ScratchFolder folder;
    const pngwrite::Image lower = noiseImage(pngwrite::Gray, 8, 10, 10, 1);
    const pngwrite::Image upper = noiseImage(pngwrite::Gray, 8, 10, 10, 2);
    pngwrite::writeFile(folder.path("x.png"), lower);
    pngwrite::writeFile(folder.path("x.PNG"), upper);
    ::mkdir(folder.path("sub").c_str(), 0755);
    const std::string x = folder.path("x.png"), X = folder.path("x.PNG");
    const std::string tif = folder.path("x.tif");
    struct Case {
        std::vector<std::string> inputs;
        const pngwrite::Image* written;
        std::string messages;
    };
    const Case cases[] = {
        {{x, X},
         &lower,
         "png2tiff: " + X + ": " + tif + " is already the result of " + x +
             " in this run; not written\n"},
        {{X, x},
         &upper,
         "png2tiff: " + x + ": " + tif + " is already the result of " + X +
             " in this run; not written\n"},
        // Another spelling of the same folder names the same result.
        {{x, folder.path("sub/../x.PNG")},
         &lower,
         "png2tiff: " + folder.path("sub/../x.PNG") + ": " + folder.path("sub/../x.tif") +
             " is already the result of " + x + " in this run; not written\n"},
        // The same file twice, however spelt, is converted once and not reported.
        {{x, folder.path("./x.png"), x}, &lower, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        ::unlink(tif.c_str());
        const auto run = testsupport::runProgram(PNG2TIFF, withOptions(0, c.inputs));
        // Status 0 only when no message is expected, so a silently skipped duplicate does not
        // count as a failure.
        EXPECT_EQ(run.exitCode, c.messages.empty() ? 0 : 1);
        EXPECT_EQ(run.standardError, c.messages);
        const TiffImage result = readTiff(tif);
        ASSERT_TRUE(result.ok) << result.error;
        // The pixels must be those of the input that came first: lower for x.png first, upper for
        // x.PNG first.
        EXPECT_EQ(result.pixels, c.written->pixels);
    }
}

// x.tif is an input (PNG bytes under a .tif name) and also x.png's result name. In either order
// the run must exit 1 with two message lines and leave x.tif's bytes as they were.
TEST(Batch, AResultNeverReplacesAnotherInput) {
    ScratchFolder folder;
    const Bytes png = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 1));
    const Bytes named = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 2));
    writeBytes(folder.path("x.png"), png);
    writeBytes(folder.path("x.tif"), named); // a PNG named .tif
    const std::string x = folder.path("x.png"), t = folder.path("x.tif");
    for (const auto& inputs : {std::vector<std::string>{x, t}, std::vector<std::string>{t, x}}) {
        const auto run = testsupport::runProgram(PNG2TIFF, withOptions(2, inputs));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 2)
            << run.standardError;
        EXPECT_EQ(readBytes(t), named);
    }
}

// link.png is a symbolic link to a.png and b.png a hard link to it. Each distinct name gets its
// own result, while a.png repeated and "./a.png" add no result and no message.
TEST(Batch, ALinkUnderANameOfItsOwnGetsAResultOfItsOwn) {
    ScratchFolder folder;
    const Bytes png = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 30, 20, 4));
    writeBytes(folder.path("a.png"), png);
    ASSERT_EQ(::symlink("a.png", folder.path("link.png").c_str()), 0);
    ASSERT_EQ(::link(folder.path("a.png").c_str(), folder.path("b.png").c_str()), 0);
    // The same file by the same path again is still converted once.
    const auto run = testsupport::runProgram(
        PNG2TIFF,
        withOptions(2, {folder.path("a.png"), folder.path("link.png"), folder.path("b.png"),
                        folder.path("a.png"), folder.path("./a.png")}));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    for (const char* result : {"a.tif", "link.tif", "b.tif"}) {
        SCOPED_TRACE(result);
        const TiffImage tif = readTiff(folder.path(result));
        ASSERT_TRUE(tif.ok) << tif.error;
        // Every result must equal a.tif byte for byte, since all three read the same pixels.
        EXPECT_EQ(readBytes(folder.path(result)), readBytes(folder.path("a.tif")));
    }
}

// Each file is 1200×400 RGBA at 16 bits: 1200·400·8 = 3,840,000 bytes, about 3.7 MiB decoded.
TEST(Batch, MemoryGrowsWithTheWorkersNotTheFiles) {
    ScratchFolder folder;
    std::vector<std::string> few, many;
    for (int i = 0; i < 12; ++i) {
        const std::string path = folder.path("f" + std::to_string(i) + ".png");
        pngwrite::writeFile(path, noiseImage(pngwrite::RGBA, 16, 1200, 400, unsigned(i)));
        (i < 2 ? few : many).push_back(path);
    }
    // many ends up as all twelve files, f0 to f11 in order, with few's two at the front.
    many.insert(many.begin(), few.begin(), few.end());
    // Every run uses two workers and compression 4, so only the file count differs between the
    // three runs.
    auto args = [](const std::vector<std::string>& files) {
        std::vector<std::string> a = {"-j", "2"};
        a.insert(a.end(), files.begin(), files.end());
        return withOptions(4, a);
    };
    // Two workers either convert two files side by side, or, at the end of
    // a batch, one file left alone with both of them on its strips.
    const MeasuredRun one = runMeasured(args({few.front()}));
    const MeasuredRun two = runMeasured(args(few));
    const MeasuredRun twelve = runMeasured(args(many));
    // The exit codes are checked first so that a run which stopped early, with a small peak,
    // cannot make the memory comparison pass.
    ASSERT_EQ(one.exitCode, 0);
    ASSERT_EQ(two.exitCode, 0);
    ASSERT_EQ(twelve.exitCode, 0);
    // Each file alone takes several MiB; twelve in one call take what two
    // workers take in either case.
    EXPECT_MEMORY_LE(twelve.peakResidentKiB,
                     std::max(one.peakResidentKiB, two.peakResidentKiB) + 4096);
}

} // namespace
