#include "Options.h"

namespace png2tiff {

const char* helpText() {
    return R"(Usage: png2tiff -out tiff -c N [-binary halft45] <input.png>

Converts one PNG image into a TIFF file written next to it: <input>.png gives
<input>.tif in the same folder, replacing a file of that name. The result is
written under a temporary name and renamed at the end, so a failed conversion
leaves no .tif behind.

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

Codes 0 to 4 keep every PNG exactly: bit depth, grey, colour, palette (as a
colour map) and transparency (as an alpha channel). JPEG composites
transparency on white and stores 8-bit samples. Resolution (pHYs) and the ICC
profile (iCCP) are kept, and so are the texts TIFF has a place for, in UTF-8:
Description (else Title, else Comment) as ImageDescription, Author as Artist,
Copyright as Copyright, tIME (else Creation Time) as DateTime, and an XMP
packet (iTXt XML:com.adobe.xmp) as XMP, tag 700.

Memory: images are converted strip by strip and stay within 64 MiB when a
row takes at most 4 MiB decoded (a million 8-bit RGBA pixels); wider rows
take a few rows' worth. An interlaced (Adam7) image over 8 MiB decoded keeps
its passes in an unnamed scratch file as large as the decoded image, on a
disk: in the output's folder, else (when that is a tmpfs or full) in
$XDG_CACHE_HOME, by default ~/.cache.

Limits: refused are images over 1073741824 pixels, rows over 64 MiB decoded,
files with too little image data for the size they declare, and ICC profiles
that inflate beyond 16 MiB. A text that inflates beyond 16 MiB, or would take
the kept texts past 8 MiB together, is passed over; so are the other chunks.

Exit status: 0 converted, 1 the conversion failed (a one-line message on
standard error), 2 the command line is wrong.
)";
}

ParseResult parseArguments(const std::vector<std::string>& arguments) {
    ParseResult result;
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h" ||
                                  arguments[0] == "-help")) {
        result.help = true;
        return result;
    }
    if (arguments.empty()) {
        result.error = "no input file given";
        return result;
    }
    Options options;
    bool haveFormat = false, haveCompression = false;
    // The last argument is always the input, so a name starting with "-" is fine.
    const std::size_t optionCount = arguments.size() - 1;
    for (std::size_t i = 0; i < optionCount; ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < optionCount;
        if (a == "-out" && hasValue && !haveFormat) {
            if (arguments[++i] != "tiff") {
                result.error = "unsupported output format '" + arguments[i] + "' (only tiff)";
                return result;
            }
            haveFormat = true;
        } else if (a == "-c" && hasValue && !haveCompression) {
            const std::string& n = arguments[++i];
            if (n.size() != 1 || n[0] < '0' || n[0] > '8') {
                result.error = "compression must be a number from 0 to 8, not '" + n + "'";
                return result;
            }
            options.compression = n[0] - '0';
            haveCompression = true;
        } else if (a == "-binary" && hasValue && !options.halftone) {
            if (arguments[++i] != "halft45") {
                result.error = "unsupported -binary method '" + arguments[i] + "' (only halft45)";
                return result;
            }
            options.halftone = true;
        } else {
            result.error = "unexpected argument '" + a + "'";
            return result;
        }
    }
    if (!haveFormat || !haveCompression) {
        result.error = !haveFormat ? "missing -out tiff" : "missing -c N";
        return result;
    }
    if (options.halftone && options.compression == Jpeg) {
        result.error = "-binary halft45 makes a black-and-white image, which JPEG cannot store";
        return result;
    }
    options.input = arguments.back();
    if (options.input.empty()) {
        result.error = "the input file name is empty";
        return result;
    }
    result.options = options;
    return result;
}

std::string outputPathFor(const std::string& input) {
    const std::size_t slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input.rfind('.');
    if (dot != std::string::npos && dot > nameStart)
        return input.substr(0, dot) + ".tif";
    return input + ".tif";
}

} // namespace png2tiff
