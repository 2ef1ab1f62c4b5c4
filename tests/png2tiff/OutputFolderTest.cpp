// --output-folder: every result in one folder under its own name, with the
// promises a result beside its source has (the first input to a result name
// wins, links, the source never replaced, nothing left by a failure), and
// the wrong ways to give it; --version.
#include "png2tiff/Fixtures.h"
#include "support/TiffReader.h"

#include "Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every call asks for TIFF output with compression 2, the same number the first test gives
// convertWith for its reference results, so output bytes can be compared directly. Inputs follow
// in order, and that order decides which input wins a shared result name.
std::vector<std::string> intoFolder(const std::string& folder,
                                    const std::vector<std::string>& inputs) {
    std::vector<std::string> args = {"-out", "tiff", "-c", "2", "--output-folder", folder};
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
}

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator visits entries in no particular order, so sorting lets callers compare
    // against literal lists written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream file(path);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration. A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Each source is first converted as a bare copy in a folder of its own, which gives reference
// bytes. Then each way of naming out/ must produce those exact bytes under the same result names.
TEST(OutputFolderOption, ResultsKeepTheirNamesThereAndTheSourcesFoldersStayAsTheyWere) {
    // folder holds in/, in/sub/ and out/; alone holds only the bare copies and the results written
    // beside them.
    ScratchFolder folder, alone;
    ::mkdir(folder.path("in").c_str(), 0755);
    ::mkdir(folder.path("in/sub").c_str(), 0755);
    ::mkdir(folder.path("out").c_str(), 0755);
    // These names cover an upper-case extension (b.PNG) and a dot inside the stem (c.d.png). Only
    // the last extension is replaced, so c.d.png becomes c.d.tif and b.PNG becomes b.tif.
    const std::vector<std::pair<std::string, pngwrite::Image>> sources = {
        {"in/a.png", noiseImage(pngwrite::RGB, 8, 50, 40, 1)},
        {"in/sub/b.PNG", noiseImage(pngwrite::Palette, 4, 33, 17, 2)},
        {"in/sub/c.d.png", noiseImage(pngwrite::GrayAlpha, 16, 20, 30, 3)},
    };
    std::vector<std::string> inputs;
    for (const auto& [name, image] : sources) {
        pngwrite::writeFile(folder.path(name), image);
        // Keeps what follows the last slash, e.g. "in/sub/c.d.png" gives "c.d.png"; it is also
        // used as the bare copy's name in alone.
        const std::string bare = name.substr(name.rfind('/') + 1);
        pngwrite::writeFile(alone.path(bare), image);
        ASSERT_EQ(convertWith(alone.path(bare), 2).exitCode, 0);
        inputs.push_back(folder.path(name));
    }
    // Listed in sorted order because namesIn sorts.
    const std::vector<std::string> expected = {"a.tif", "b.tif", "c.d.tif"};
    struct Case {
        const char* name;
        std::string outputFolder;
        std::vector<std::string> inputs;
        std::vector<std::string> results;
    };
    // The trailing "//" and the in/../out spelling must reach the same out/ folder with the same
    // results as the plain path.
    const Case cases[] = {
        {"several files", folder.path("out"), inputs, expected},
        {"one file", folder.path("out"), {inputs[1]}, {"b.tif"}},
        {"a trailing slash", folder.path("out") + "//", inputs, expected},
        {"a folder given by another path", folder.path("in/../out"), inputs, expected},
    };
    // Each case ends by unlinking its results, so every case starts with an empty out/. Otherwise
    // the exact namesIn check would also see the previous case's files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = testsupport::runProgram(PNG2TIFF, intoFolder(c.outputFolder, c.inputs));
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        // An exact match means nothing else was left in out/, such as a temporary file.
        EXPECT_EQ(namesIn(folder.path("out")), c.results);
        for (const std::string& result : c.results) {
            EXPECT_EQ(readBytes(folder.path("out/" + result)), readBytes(alone.path(result)))
                << result << " is what a conversion beside its source writes";
            ::unlink(folder.path("out/" + result).c_str());
        }
    }
    // The sources' folders gained nothing.
    EXPECT_EQ(namesIn(folder.path("in")), (std::vector<std::string>{"a.png", "sub"}));
    // Neither source folder gained a .tif or anything else across all four runs.
    EXPECT_EQ(namesIn(folder.path("in/sub")), (std::vector<std::string>{"b.PNG", "c.d.png"}));
}

TEST(OutputFolderOption, ARelativeFolderIsFoundFromTheCurrentFolder) {
    ScratchFolder folder;
    ::mkdir(folder.path("out").c_str(), 0755);
    pngwrite::writeFile(folder.path("x.png"), noiseImage(pngwrite::Gray, 8, 10, 10, 1));
    // Relative to the current folder, as the inputs are.
    std::vector<std::string> args = {"-C", folder.root(), PNG2TIFF};
    for (const std::string& arg : intoFolder("out", {"x.png"}))
        args.push_back(arg);
    const auto run = testsupport::runProgram("/usr/bin/env", args);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(readTiff(folder.path("out/x.tif")).ok);
    // With a folder given, no result is also written beside the source.
    EXPECT_FALSE(fileExists(folder.path("x.tif")));
}

TEST(OutputFolderOption, TheFirstInputToAResultNameWinsAndTheLaterOneIsReported) {
    ScratchFolder folder;
    for (const char* sub : {"a", "b", "out"})
        ::mkdir(folder.path(sub).c_str(), 0755);
    const pngwrite::Image first = noiseImage(pngwrite::Gray, 8, 10, 10, 1);
    const pngwrite::Image second = noiseImage(pngwrite::Gray, 8, 10, 10, 2);
    const pngwrite::Image third = noiseImage(pngwrite::Gray, 8, 10, 10, 3);
    pngwrite::writeFile(folder.path("a/x.png"), first);
    pngwrite::writeFile(folder.path("b/x.png"), second);
    // x.PNG and x.png differ only in case, but both map to the result name x.tif.
    pngwrite::writeFile(folder.path("b/x.PNG"), third);
    // b/same.png is a hard link to a/x.png: the same file under another name, used after the loop.
    ASSERT_EQ(::link(folder.path("a/x.png").c_str(), folder.path("b/same.png").c_str()), 0);
    const std::string a = folder.path("a/x.png"), b = folder.path("b/x.png"),
                      B = folder.path("b/x.PNG");
    const std::string tif = folder.path("out/x.tif");
    // Builds the expected message for a later input whose result name was already taken by an
    // earlier input.
    auto taken = [&](const std::string& later, const std::string& earlier) {
        return "png2tiff: " + later + ": " + tif + " is already the result of " + earlier +
               " in this run; not written\n";
    };
    struct Case {
        std::vector<std::string> inputs;
        const pngwrite::Image* written;
        std::string messages;
    };
    // The first input to reach x.tif decides which image is written. Each later input with that
    // result name adds one line, in input order. In the fourth case, a/../a/x.png is refused
    // because B came first.
    const Case cases[] = {
        {{a, b}, &first, taken(b, a)},
        {{b, a}, &second, taken(a, b)},
        {{a, B, b}, &first, taken(B, a) + taken(b, a)},
        {{B, folder.path("b/x.png"), folder.path("a/../a/x.png")},
         &third,
         taken(folder.path("b/x.png"), B) + taken(folder.path("a/../a/x.png"), B)},
        // The same file twice, however spelt, is converted once and not reported.
        {{a, folder.path("b/../a/x.png"), a}, &first, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        ::unlink(tif.c_str());
        const auto run =
            testsupport::runProgram(PNG2TIFF, intoFolder(folder.path("out"), c.inputs));
        // A refused later input makes the exit status 1 even though the first input's result is
        // still written.
        EXPECT_EQ(run.exitCode, c.messages.empty() ? 0 : 1);
        EXPECT_EQ(run.standardError, c.messages);
        const TiffImage result = readTiff(tif);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.pixels, c.written->pixels);
        EXPECT_FALSE(fileExists(folder.path("a/x.tif")));
        EXPECT_FALSE(fileExists(folder.path("b/x.tif")));
    }
    // A hard link under a name of its own has a result of its own there.
    ::unlink(tif.c_str());
    // a/x.png and b/same.png are one file, but their names give different results, x.tif and
    // same.tif. Both must be written with identical bytes.
    const auto run = testsupport::runProgram(
        PNG2TIFF, intoFolder(folder.path("out"), {a, folder.path("b/same.png")}));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(readBytes(folder.path("out/same.tif")), readBytes(tif));
}

TEST(OutputFolderOption, AResultThereKeepsTheResultPromises) {
    const pngwrite::Image image = noiseImage(pngwrite::RGB, 8, 30, 20, 4);
    struct Case {
        const char* name;
        // Makes the source in/x.png and what out/ holds; returns where the
        // result must land ("" when it must be refused).
        std::function<std::string(const ScratchFolder&)> make;
        std::string message; // after "png2tiff: <input>: "
    };
    const Case cases[] = {
        {"an existing result is replaced and keeps its permissions",
         [](const ScratchFolder& f) {
             writeBytes(f.path("out/x.tif"), Bytes{'o', 'l', 'd'});
             ::chmod(f.path("out/x.tif").c_str(), 0604);
             return f.path("out/x.tif");
         },
         ""},
        {"a link there is followed and stays",
         [](const ScratchFolder& f) {
             writeBytes(f.path("elsewhere.tif"), Bytes{'o', 'l', 'd'});
             // The relative target resolves from out/, so the result must be written through the
             // link into elsewhere.tif at the scratch root.
             EXPECT_EQ(::symlink("../elsewhere.tif", f.path("out/x.tif").c_str()), 0);
             return f.path("elsewhere.tif");
         },
         ""},
        {"a link there to the source is refused",
         [](const ScratchFolder& f) {
             // The link resolves to the source itself, so writing the result would overwrite the
             // input. The empty return means the run must refuse.
             EXPECT_EQ(::symlink("../in/x.png", f.path("out/x.tif").c_str()), 0);
             return std::string();
         },
         "the result would replace the source\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ::mkdir(folder.path("in").c_str(), 0755);
        ::mkdir(folder.path("out").c_str(), 0755);
        pngwrite::writeFile(folder.path("in/x.png"), image);
        const Bytes png = readBytes(folder.path("in/x.png"));
        const std::string lands = c.make(folder);
        // Taken before the run and compared after it, so a link must stay a link with the same
        // target and must not be replaced by a regular file.
        const std::string link = linkTarget(folder.path("out/x.tif"));
        const auto run = testsupport::runProgram(
            PNG2TIFF, intoFolder(folder.path("out"), {folder.path("in/x.png")}));
        EXPECT_EQ(readBytes(folder.path("in/x.png")), png);
        EXPECT_EQ(linkTarget(folder.path("out/x.tif")), link) << "a link stays as it was";
        // An empty landing path marks the refusal case. It expects exit 1 and one message naming
        // the input.
        if (lands.empty()) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardError, "png2tiff: " + folder.path("in/x.png") + ": " + c.message);
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(lands);
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.pixels, image.pixels);
        // Only the first case has no link, and only it set the 0604 mode to check.
        if (link.empty()) {
            struct stat info {};
            ::stat(lands.c_str(), &info);
            EXPECT_EQ(info.st_mode & 07777, 0604u);
        }
    }

    // A failed conversion leaves nothing in the output folder, and a result
    // there never replaces another input of the call.
    ScratchFolder folder;
    ::mkdir(folder.path("in").c_str(), 0755);
    ::mkdir(folder.path("out").c_str(), 0755);
    Bytes broken = pngwrite::encode(image);
    // Cutting the encoded PNG in half makes this input fail partway through.
    broken.resize(broken.size() / 2);
    writeBytes(folder.path("in/broken.png"), broken);
    pngwrite::writeFile(folder.path("in/x.png"), image);
    const Bytes named = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 5));
    // out/x.tif is itself an input, and it is also the name in/x.png's result would take. Writing
    // that result would replace another input of this call.
    writeBytes(folder.path("out/x.tif"), named); // a PNG named .tif, also converted
    const auto run = testsupport::runProgram(
        PNG2TIFF,
        intoFolder(folder.path("out"), {folder.path("in/broken.png"), folder.path("in/x.png"),
                                        folder.path("out/x.tif")}));
    EXPECT_EQ(run.exitCode, 1);
    // Each of the three inputs yields exactly one line. The exit status is 1 because at least one
    // input failed.
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 3)
        << run.standardError;
    EXPECT_NE(run.standardError.find("png2tiff: " + folder.path("in/broken.png") + ": "),
              std::string::npos);
    // The input that sits in out/ keeps its bytes.
    EXPECT_EQ(readBytes(folder.path("out/x.tif")), named);
    // Only x.tif remains: the failed conversion left no result or temporary file.
    EXPECT_EQ(namesIn(folder.path("out")), (std::vector<std::string>{"x.tif"}));
}

TEST(OutputFolderOption, AWrongFolderConvertsNothing) {
    ScratchFolder folder;
    writeBytes(folder.path("a.png"), pngwrite::encode(noiseImage(pngwrite::RGB, 8, 8, 8, 1)));
    writeBytes(folder.path("file"), Bytes{'x'});
    ::mkdir(folder.path("out").c_str(), 0755);
    const std::string a = folder.path("a.png");
    const std::string out = folder.path("out");
    struct Case {
        std::vector<std::string> args;
        std::string message; // the first line on standard error
    };
    const std::vector<std::string> start = {"-out", "tiff", "-c", "2"};
    // Prepends the fixed TIFF and compression arguments to each case's own arguments.
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = start;
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    // Together these cover a missing folder argument, an empty name, the option given twice, a
    // path that is missing or is not a folder, and the "=" form, which is not accepted.
    const Case cases[] = {
        {with({"--output-folder", a}), "png2tiff: --output-folder needs a folder"},
        {with({"--output-folder", "--", a}), "png2tiff: --output-folder needs a folder"},
        {with({a, "--output-folder"}), "png2tiff: --output-folder needs a folder"},
        {with({"--output-folder", "", a}), "png2tiff: the --output-folder name is empty"},
        {with({"--output-folder", out, "--output-folder", out, a}),
         "png2tiff: --output-folder is given twice"},
        {with({"--output-folder", folder.path("missing"), a}),
         "png2tiff: output folder " + folder.path("missing") + ": No such file or directory"},
        {with({"--output-folder", folder.path("file"), a}),
         "png2tiff: output folder " + folder.path("file") + " is not a folder"},
        {with({"--output-folder", folder.path("file/sub"), a}),
         "png2tiff: output folder " + folder.path("file/sub") + ": Not a directory"},
        {with({"--output-folder=" + out, a}),
         "png2tiff: unexpected argument '--output-folder=" + out + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = testsupport::runProgram(PNG2TIFF, c.args);
        // Exit status 2 marks a usage error, which differs from the 1 used when a conversion
        // fails.
        EXPECT_EQ(run.exitCode, 2) << run.standardError;
        // Only the first line of standard error is compared.
        EXPECT_EQ(run.standardError.substr(0, run.standardError.find('\n')), c.message);
        // No case created anything at the scratch root or in out/, so the folder was checked
        // before any input was converted.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.png", "file", "out"}));
        EXPECT_TRUE(namesIn(out).empty());
    }
}

TEST(Version, ItIsPrintedAndBothNewOptionsAreDocumented) {
    ScratchFolder folder;
    const std::string printed = folder.path("printed");
    // The shell sends standard output into the file "printed", so the exact text and its trailing
    // newline can be compared.
    auto run = testsupport::runProgram("/bin/sh",
                                       {"-c", "exec \"$0\" --version > \"$1\"", PNG2TIFF, printed});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(readText(printed), "png2tiff 1.0.0\n");
    // Like --help, --version stands alone.
    run = testsupport::runProgram(PNG2TIFF, {"--version", "a.png"});
    EXPECT_EQ(run.exitCode, 2);
    // rfind with position 0 tests for a prefix: the message must begin with this text.
    EXPECT_EQ(run.standardError.rfind("png2tiff: unexpected argument '--version'", 0), 0u)
        << run.standardError;

    const std::string help = png2tiff::helpText();
    for (const char* option : {"--output-folder DIR", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    const std::string page = readText(SOURCE_DIR "/packaging/png2tiff.1");
    // In man-page source a literal hyphen is written as "\-", so the page is searched for the
    // escaped forms.
    for (const char* option : {".BI \\-\\-output\\-folder \" DIR\"", ".B \\-\\-version"})
        EXPECT_NE(page.find(option), std::string::npos) << option;
}

} // namespace
