// png2tiff: converts one PNG into a TIFF next to it.
#include "Converter.h"
#include "Error.h"
#include "Options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The temporary file being written, removed if the program is stopped.
char temporaryPath[4096];

extern "C" void removeTemporaryAndExit(int signal) {
    if (temporaryPath[0])
        ::unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int failure(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "png2tiff: %s: %s\n", file.c_str(), cause.c_str());
    return 1;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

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
        std::fprintf(stderr, "png2tiff: %s\nUsage: png2tiff -out tiff -c N [-binary halft45] "
                             "<input.png> (see png2tiff --help)\n",
                     parsed.error.c_str());
        return 2;
    }
    const Options& options = *parsed.options;

    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int input = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (input < 0)
        return failure(options.input, std::string("cannot open: ") + std::strerror(errno));
    struct stat info;
    if (::fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(input);
        return failure(options.input, S_ISDIR(info.st_mode) ? "is a folder, not a file"
                                                            : "is not a regular file");
    }
    ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) & ~O_NONBLOCK);

    const std::string output = outputPathFor(options.input);
    std::string temporary = folderOf(output) + ".png2tiff-XXXXXX";
    if (temporary.size() >= sizeof temporaryPath) {
        ::close(input);
        return failure(options.input, "the path is too long");
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, removeTemporaryAndExit);
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(input);
        return failure(options.input, "cannot create a file in " + folderOf(output) + ": " +
                                          std::strerror(errno));
    }
    std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);

    std::string error;
    try {
        FileSource source(input);
        FdSink sink(out);
        convert(source, sink, options, Limits{}, workerThreads());
    } catch (const ConvertError& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    ::close(input);
    if (error.empty()) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(out, 0666 & ~mask) != 0 || ::close(out) != 0)
            error = std::string("cannot write the TIFF file: ") + std::strerror(errno);
        else if (::rename(temporary.c_str(), output.c_str()) != 0)
            error = "cannot write " + output + ": " + std::strerror(errno);
    } else {
        ::close(out);
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return failure(options.input, error);
    }
    return 0;
}
