/*
 * Turns the command line into Options, the worker count and the input list, and produces the help
 * and version texts and each result's path. parseArguments takes the leading "-" arguments as
 * options, up to "--" or else up to the last argument, and then adds the inputs. It fails on the
 * first problem and leaves result.options unset. outputFolderProblem is a separate check on the
 * chosen folder, and outputPathFor turns each input name into its result name.
 */
#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace png2tiff {

const char* helpText() {
    // A raw string literal has static storage, so the returned pointer stays valid for the whole
    // run and the caller need not free it.
    return R"(Usage: png2tiff -out tiff -c N [-binary halft45] [-j N] [--output-folder DIR]
                [--] <input.png>...
       png2tiff --help | --version

Converts PNG images into TIFF files written next to them: <input>.png gives
<input>.tif in the same folder, replacing a file of that name (with
--output-folder DIR, DIR/<input name>.tif instead). The result has
no name until it is complete (where the file system cannot do that, a short
hidden one, .pictavia-..., removed by the next conversion there if png2tiff
is killed), so a failed or stopped conversion leaves no .tif behind. A result
is on the disk before png2tiff reports it done (PNG2TIFF_SYNC=0: not synced).
A replaced result keeps its permissions; one you may not write is refused and
left as it is, and so is a result that would replace the PNG itself. A link
gets the result at its target; a file with other hard links, or in a folder
you may not write, is overwritten in place.

  -out tiff        the output format (TIFF is the only one)
  -c N             the TIFF compression:
                     0 none       1 PackBits (RLE)   2 LZW
                     3 LZW with horizontal predictor (8- and 16-bit samples)
                     4 Deflate (ZLIB)
                     5 CCITT G3 1-D   6 CCITT G3 2-D   7 CCITT G4
                     8 JPEG (8-bit grey or colour, quality 75)
  -binary halft45  reduce the image to black and white with a 45-degree
                   clustered-dot halftone (transparency composited on white);
                   the fax codecs 5 to 7 need this unless the image is
                   already black and white
  -j N             convert with N workers (1 to 256; default: the cores this
                   process may run on)
  --output-folder DIR
                   write every result into the folder DIR, which must exist,
                   instead of beside its source; it keeps its name
  --               end of the options: every later argument is a file, also
                   one named like an option (without --, the last argument is
                   always a file, unless it is --output-folder)
  -h, --help       show this help and exit
  --version        show the version and exit

Codes 0 to 4 keep every PNG exactly: bit depth, grey, colour, palette (as a
colour map) and transparency (as an alpha channel). JPEG composites
transparency on white and stores 8-bit samples, on images up to 65500 pixels
wide. Resolution (pHYs) is kept (without pHYs the TIFF says 72 dpi), and so
are the ICC profile (iCCP) and the texts TIFF has a place for, in UTF-8:
Description (else Title, else Comment) as ImageDescription, Author as Artist,
Copyright as Copyright, tIME (else Creation Time) as DateTime, and an XMP
packet (iTXt XML:com.adobe.xmp) as XMP, tag 700.

The result is a classic TIFF whenever it fits in 4 GiB, and BigTIFF, which
fewer programs read, only when it does not (the conversion then starts again
as BigTIFF).

Memory: images are converted strip by strip. One file holds at most three
decoded rows at once (the decoder's row, the row before it, and the row being
converted) and about 16 MiB besides, whatever the codec, interlaced or not:
within 64 MiB when a row takes at most 4 MiB decoded (a million 8-bit RGBA
pixels), within 256 MiB for the widest rows allowed. An interlaced (Adam7)
image over 8 MiB decoded keeps its passes in an unnamed scratch file as large
as the decoded image, on a disk: in the output's folder, else (when that is a
tmpfs or full) in $XDG_CACHE_HOME, by default ~/.cache.

Limits: refused are images over 1073741824 pixels, rows over 64 MiB decoded,
files with too little image data for the size they declare, and ICC profiles
that inflate beyond 16 MiB. A text that inflates beyond 16 MiB, or would take
the kept texts past 8 MiB together, is passed over; so are the other chunks.

Several files are converted side by side, one per worker; a file that starts
while workers are idle compresses its strips on their cores. Memory grows with
the workers, not with the number of files, and has one budget: a file starts
only while the files converting at once, each counted at three decoded rows
and 16 MiB, stay within 512 MiB (one file always runs), so very wide images
run fewer at a time. Each result is exactly what a call for that file alone
writes. A file given twice is converted once (a link under a name of its own
gets its own result). When two files would give one result name (x.png and
x.PNG, or a/x.png and b/x.png with --output-folder), the first in argument
order is converted and the later one is reported and not written.

Exit status: 0 every file converted; 1 a file was not converted (one line on
standard error for each such file, naming it, in argument order; the other
files are still converted); 2 the command line is wrong or the output folder
is not a folder (nothing converted).
)";
}

namespace {

// The value of -c, -j: a whole decimal number in [low, high], else -1.
int numberIn(const std::string& text, int low, int high) {
    // At most four digits keeps value within 9999, so the loop below cannot overflow an int; an
    // empty value is refused at once.
    if (text.empty() || text.size() > 4)
        return -1;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // For example, "12" is 0*10+1 = 1, then 1*10+2 = 12; "0012" also gives 12, since leading
        // zeros are read as digits.
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
}

} // namespace

// Help and version count only when they are the sole argument; among other arguments, "--help"
// ends up as an unexpected argument or as an input file.
ParseResult parseArguments(const std::vector<std::string>& arguments) {
    ParseResult result;
    if (arguments.size() == 1 &&
        (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "-help")) {
        result.help = true;
        return result;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        result.version = true;
        return result;
    }
    if (arguments.empty()) {
        result.error = "no input file given";
        return result;
    }
    // Options are the arguments starting with "-" before "--"; without "--"
    // the last argument is always an input, so one file named "-x.png" needs
    // no "--" (as the program's runs have always called it).
    const auto dashes = std::find(arguments.begin(), arguments.end(), "--");
    // One exception: a last --output-folder is that option without its
    // folder, not a file; the other inputs would go beside their sources.
    const bool folderLast = dashes == arguments.end() && arguments.back() == "--output-folder";
    // With arguments -out tiff -c 2 a.png, optionEnd is 4, so a.png is left for the input step
    // below. When folderLast holds, dashes is end(), so optionEnd is the full size: the loop then
    // reaches the trailing --output-folder, finds no value and reports it.
    const std::size_t optionEnd = dashes != arguments.end() || folderLast
                                      ? std::size_t(dashes - arguments.begin())
                                      : arguments.size() - 1;
    Options options;
    bool haveFormat = false, haveCompression = false, haveWorkers = false, haveFolder = false;
    for (std::size_t i = 0; i < optionEnd; ++i) {
        const std::string& a = arguments[i];
        // A lone "-", or a plain name before the option end, is taken as an input and not as an
        // option.
        if (a.size() < 2 || a[0] != '-') {
            result.inputs.push_back(a);
            continue;
        }
        // A value must also lie before optionEnd, so an option can never take the final input or
        // "--" as its value; without one it falls to the else branch as unexpected.
        const bool hasValue = i + 1 < optionEnd;
        // A second -out, -c, -binary or -j fails its have-flag test and ends as "unexpected
        // argument"; only --output-folder has its own message for a repeat.
        if (a == "-out" && hasValue && !haveFormat) {
            if (arguments[++i] != "tiff") {
                result.error = "unsupported output format '" + arguments[i] + "' (only tiff)";
                return result;
            }
            haveFormat = true;
        } else if (a == "-c" && hasValue && !haveCompression) {
            const std::string& n = arguments[++i];
            options.compression = numberIn(n, 0, pictavia::kLastCompressionCode);
            // Only a single digit is accepted, so "03" is refused even though numberIn would read
            // it as 3.
            if (options.compression < 0 || n.size() != 1) {
                result.error = "compression must be a number from 0 to " +
                               std::to_string(pictavia::kLastCompressionCode) + ", not '" + n + "'";
                return result;
            }
            haveCompression = true;
        } else if (a == "-binary" && hasValue && !options.halftone) {
            if (arguments[++i] != "halft45") {
                result.error = "unsupported -binary method '" + arguments[i] + "' (only halft45)";
                return result;
            }
            options.halftone = true;
        } else if (a == "-j" && hasValue && !haveWorkers) {
            const std::string& n = arguments[++i];
            result.workers = numberIn(n, 1, kMaxWorkers);
            if (result.workers < 0) {
                result.error = "-j takes a number of workers from 1 to " +
                               std::to_string(kMaxWorkers) + ", not '" + n + "'";
                return result;
            }
            haveWorkers = true;
        } else if (a == "--output-folder") {
            if (!hasValue) {
                result.error = "--output-folder needs a folder";
                return result;
            }
            if (haveFolder) {
                result.error = "--output-folder is given twice";
                return result;
            }
            std::string folder = arguments[++i];
            if (folder.empty()) {
                result.error = "the --output-folder name is empty";
                return result;
            }
            // "out/" and "out" are one folder; the root keeps its "/".
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            // Trailing slashes are trimmed: "out//" becomes "out", while "/" and "//" both end as
            // "/".
            options.outputFolder = folder;
            haveFolder = true;
        } else {
            result.error = "unexpected argument '" + a + "'";
            return result;
        }
    }
    // Inputs after "--" are taken as they are, even ones that start with "-". Without "--", the
    // last argument is always an input; the folderLast case never gets this far.
    if (dashes != arguments.end())
        result.inputs.insert(result.inputs.end(), dashes + 1, arguments.end());
    else
        result.inputs.push_back(arguments.back());
    // The format is checked before the compression, so when both are missing only "missing -out
    // tiff" is reported.
    if (!haveFormat || !haveCompression) {
        result.error = !haveFormat ? "missing -out tiff" : "missing -c N";
        return result;
    }
    if (options.halftone && options.compression == pictavia::Jpeg) {
        result.error = "-binary halft45 makes a black-and-white image, which JPEG cannot store";
        return result;
    }
    // This can happen when "--" is the last argument, or is followed by nothing but options.
    if (result.inputs.empty()) {
        result.error = "no input file given";
        return result;
    }
    // An empty name would give an output path of ".tif" in the current folder, so it is refused
    // here and not left for the conversion to find.
    for (const std::string& input : result.inputs)
        if (input.empty()) {
            result.error = "an input file name is empty";
            return result;
        }
    result.options = options;
    return result;
}

std::string versionText() {
    // The trailing newline lets the caller print the text as it is.
    return std::string("png2tiff ") + PICTAVIA_VERSION + "\n";
}

// Returns an empty string when no folder was given or the folder is usable, and otherwise a
// message that names the folder. stat follows symbolic links, so a link to a folder passes.
std::string outputFolderProblem(const Options& options) {
    if (options.outputFolder.empty())
        return {};
    struct stat info;
    // errno is read at once, before any other call can change it.
    if (::stat(options.outputFolder.c_str(), &info) != 0)
        return "output folder " + options.outputFolder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "output folder " + options.outputFolder + " is not a folder";
    return {};
}

// Only the input's final name is kept: "a/b/x.png" with folder "out" gives "out/x.tif", which is
// how a/x.png and b/x.png end up sharing one result name.
std::string outputPathFor(const std::string& input, const std::string& outputFolder) {
    if (outputFolder.empty())
        return outputPathFor(input);
    const std::size_t slash = input.rfind('/');
    const std::string name =
        outputPathFor(slash == std::string::npos ? input : input.substr(slash + 1));
    // The root folder already ends in "/", so joining the two the usual way would give "//x.tif".
    return outputFolder == "/" ? "/" + name : outputFolder + "/" + name;
}

// Replaces the last extension with ".tif" and keeps the folder: "a/x.PNG" gives "a/x.tif" and
// "x.tar.png" gives "x.tar.tif".
std::string outputPathFor(const std::string& input) {
    const std::size_t slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input.rfind('.');
    // The dot must fall after the start of the name, so a dot in a folder name or a leading dot is
    // not treated as an extension: "a.b/c" gives "a.b/c.tif" and ".png" gives ".png.tif".
    if (dot != std::string::npos && dot > nameStart)
        return input.substr(0, dot) + ".tif";
    return input + ".tif";
}

} // namespace png2tiff
