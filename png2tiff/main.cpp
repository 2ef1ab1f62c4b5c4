// png2tiff: converts PNG files into TIFF files next to them or in one folder.
#include "Batch.h"
#include "FileJob.h"
#include "Options.h"
#include "ResultFile.h"
#include "WorkerPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

int main(int argc, char** argv) {
    using namespace png2tiff;
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help || parsed.version) {
        std::fputs(parsed.help ? helpText() : versionText().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr,
                     "png2tiff: %s\nUsage: png2tiff -out tiff -c N [-binary halft45] [-j N] "
                     "[--output-folder DIR] [--] <input.png>... (see png2tiff --help)\n",
                     parsed.error.c_str());
        return 2;
    }
    const Options& options = *parsed.options;
    if (const std::string problem = outputFolderProblem(options); !problem.empty()) {
        std::fprintf(stderr, "png2tiff: %s\n", problem.c_str());
        return 2;
    }
    fileio::removeTemporariesOnSignals();
    // PNG2TIFF_SYNC=0: results are not synced to the disk, for callers that
    // only copy them elsewhere.
    if (const char* sync = std::getenv("PNG2TIFF_SYNC"); sync && std::strcmp(sync, "0") == 0)
        fileio::setSyncing(false);
    const int workers = parsed.workers > 0 ? parsed.workers : availableCores();
    if (parsed.inputs.size() > 1) {
        // Each file allocates and frees the same few large buffers; kept in
        // the heap rather than handed back to the system, they are reused
        // without a page fault for every page of every file.
        ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
        return convertAll(parsed.inputs, options, workers, stderr) ? 0 : 1;
    }

    // One file: this thread decodes it, and the helpers the rule gives a
    // file alone compress its strips.
    const std::string& input = parsed.inputs.front();
    WorkerPool pool(stripHelpers(workers, 1));
    FileSettings settings;
    settings.workers = {&pool, pool.threads()};
    const std::string error = convertFile(input, options, settings);
    if (!error.empty()) {
        std::fprintf(stderr, "png2tiff: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
