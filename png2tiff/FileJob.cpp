#include "FileJob.h"

#include "ByteSource.h"
#include "Converter.h"
#include "Error.h"
#include "FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace png2tiff {

namespace {

using fileio::reason;

// PNG files up to this size are read whole.
constexpr std::size_t kWholeFileBytes = 256 * 1024;

// Reads up to size bytes from the start of fd; throws ConvertError on a read error.
std::size_t readUpTo(int fd, std::uint8_t* data, std::size_t size) {
    const ssize_t n = fileio::readUpTo(fd, data, size);
    if (n < 0)
        throw ConvertError("cannot read the PNG: " + reason(errno));
    return std::size_t(n);
}

// A sink that stops a classic TIFF at its size limit, so that the caller can
// start again as BigTIFF.
class SizeLimitedSink : public TiffSink {
  public:
    SizeLimitedSink(TiffSink& inner, std::uint64_t limit) : m_inner(inner), m_limit(limit) {}
    bool exceeded() const { return m_exceeded; }

    long read(void* data, long size) override {
        const long n = m_inner.read(data, size);
        if (n > 0)
            m_position += std::uint64_t(n);
        return n;
    }
    long write(const void* data, long size) override {
        if (m_position + std::uint64_t(size) > m_limit) {
            m_exceeded = true;
            m_failure = "the classic TIFF size limit is reached";
            return -1;
        }
        const long n = m_inner.write(data, size);
        if (n > 0)
            m_position += std::uint64_t(n);
        if (m_inner.failed() && m_failure.empty())
            m_failure = m_inner.failure();
        return n;
    }
    std::uint64_t seek(std::uint64_t offset, int whence) override {
        m_position = m_inner.seek(offset, whence);
        if (m_inner.failed() && m_failure.empty())
            m_failure = m_inner.failure();
        return m_position;
    }
    std::uint64_t size() override { return m_inner.size(); }

  private:
    TiffSink& m_inner;
    std::uint64_t m_limit;
    std::uint64_t m_position = 0;
    bool m_exceeded = false;
};

// Refuses a result that cannot or must not replace what has its name.
void checkDestination(int dir, const std::string& name, const std::string& output,
                      const struct stat& source) {
    struct stat existing;
    if (::fstatat(dir, name.c_str(), &existing, 0) != 0) {
        if (errno == ENOENT)
            return; // a new file (or a dangling link, which the result replaces)
        throw ConvertError("cannot write " + output + ": " + reason(errno));
    }
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        throw ConvertError("the result would replace the source");
    if (S_ISDIR(existing.st_mode))
        throw ConvertError("cannot write " + output + ": " + reason(EISDIR));
    // The folder may let the user replace a file they may not write; the
    // real user's permission on the file itself decides.
    if (::faccessat(dir, name.c_str(), W_OK, 0) != 0) {
        if (errno == EACCES || errno == EPERM)
            throw ConvertError(output + " exists and is read-only for you; it was left as it was");
        throw ConvertError("cannot write " + output + ": " + reason(errno));
    }
}

bool classicRanOut(const SizeLimitedSink& sink, const ConvertError& error) {
    return sink.exceeded() || std::strstr(error.what(), "Maximum TIFF file size exceeded") ||
           std::strstr(error.what(), "exceeds 32 bit range allowed for Classic TIFF");
}

// One file's conversion: its source's descriptor, its result file, where
// its scratch file may go, and the start again as BigTIFF when classic TIFF
// runs out.
class FileJob {
  public:
    FileJob(const std::string& input, const Options& options, const FileSettings& settings)
        : m_input(input), m_options(options), m_settings(settings) {}

    void run() {
        openSource();
        openResult();
        convertInto();
        if (m_settings.group)
            m_settings.group->add(std::move(m_result), m_settings.placed);
        else
            m_result->commit();
    }

  private:
    void openSource() {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        m_in = fileio::Fd(::open(m_input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (m_in.get() < 0)
            throw ConvertError("cannot open: " + reason(errno));
        if (::fstat(m_in.get(), &m_source) != 0)
            throw ConvertError("cannot open: " + reason(errno));
        if (!S_ISREG(m_source.st_mode))
            throw ConvertError(S_ISDIR(m_source.st_mode) ? "is a folder, not a file"
                                                         : "is not a regular file");
        ::fcntl(m_in.get(), F_SETFL, ::fcntl(m_in.get(), F_GETFL) & ~O_NONBLOCK);
    }

    void openResult() {
        // The result is handled by its folder and its bare name, so only the
        // name itself has to fit the system's limits.
        m_output = outputPathFor(m_input, m_options.outputFolder);
        const auto [folder, name] = fileio::splitPath(m_output);
        const fileio::Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0)
            throw ConvertError("cannot create a file in " + folder + ": " + reason(errno));
        const long nameMax = ::fpathconf(dir.get(), _PC_NAME_MAX);
        if (nameMax > 0 && name.size() > std::size_t(nameMax))
            throw ConvertError("cannot write " + m_output + ": " + reason(ENAMETOOLONG));
        checkDestination(dir.get(), name, m_output, m_source);
        m_result = std::make_unique<fileio::ResultFile>(
            dir.get(), folder, name,
            m_settings.calls ? *m_settings.calls : fileio::systemUnnamedFileCalls());
    }

    void convertInto() {
        // A small PNG is read whole, with one read, into memory that is not
        // zero-filled first and no larger than the file (one byte more tells
        // that it ended); a larger one streams through FileSource's buffer.
        const std::size_t room =
            std::size_t(std::min<off_t>(m_source.st_size, off_t(kWholeFileBytes))) + 1;
        std::unique_ptr<std::uint8_t[]> whole(new std::uint8_t[room]);
        const std::size_t wholeSize = readUpTo(m_in.get(), whole.get(), room);
        const bool inMemory = wholeSize < room;
        if (!inMemory)
            whole.reset();
        ConvertContext context;
        context.limits = m_settings.limits;
        context.scratchFolders = scratchFoldersFor(m_output);
        context.bigTiff = m_settings.bigTiff;
        context.classicTiffLimit = m_settings.classicTiffLimit;
        context.workers = m_settings.workers;
        for (;;) {
            if (!inMemory && ::lseek(m_in.get(), 0, SEEK_SET) != 0)
                throw ConvertError("cannot read the PNG: " + reason(errno));
            std::optional<FileSource> file;
            std::optional<MemorySource> memory;
            ByteSource& png = inMemory
                                  ? static_cast<ByteSource&>(memory.emplace(whole.get(), wholeSize))
                                  : file.emplace(m_in.get());
            FdSink output(m_result->fd());
            SizeLimitedSink sink(output, context.bigTiff ? std::numeric_limits<std::uint64_t>::max()
                                                         : context.classicTiffLimit);
            try {
                convert(png, sink, m_options, context);
                return;
            } catch (const ConvertError& error) {
                if (context.bigTiff || !classicRanOut(sink, error))
                    throw;
            }
            // Classic TIFF ran out: the same again as BigTIFF.
            context.bigTiff = true;
            m_result->rewind();
        }
    }

    const std::string& m_input;
    const Options& m_options;
    const FileSettings& m_settings;
    fileio::Fd m_in;
    struct stat m_source {};
    std::string m_output;
    std::unique_ptr<fileio::ResultFile> m_result;
};

} // namespace

std::string convertFile(const std::string& input, const Options& options,
                        const FileSettings& settings) {
    try {
        FileJob(input, options, settings).run();
        return {};
    } catch (const ConvertError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::vector<std::string> scratchFoldersFor(const std::string& output) {
    std::vector<std::string> folders;
    folders.push_back(fileio::splitPath(output).folder);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back(cache);
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.cache");
    return folders;
}

} // namespace png2tiff
