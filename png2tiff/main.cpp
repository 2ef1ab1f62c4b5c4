// png2tiff: converts one PNG into a TIFF next to it.
#include "ConvertFile.h"
#include "Options.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int workerThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int(cores == 0 ? 2 : std::min(cores, 8u));
}

} // namespace

int main(int argc, char** argv) {
    using namespace png2tiff;
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(helpText(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr,
                     "png2tiff: %s\nUsage: png2tiff -out tiff -c N [-binary halft45] "
                     "<input.png> (see png2tiff --help)\n",
                     parsed.error.c_str());
        return 2;
    }
    const Options& options = *parsed.options;
    removeTemporariesOnSignals();
    FileSettings settings;
    settings.threads = workerThreads();
    const std::string error = convertFile(options.input, options, settings);
    if (!error.empty()) {
        std::fprintf(stderr, "png2tiff: %s: %s\n", options.input.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
