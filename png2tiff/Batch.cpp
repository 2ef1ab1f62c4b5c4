#include "Batch.h"

#include "FileIo.h"
#include "FileJob.h"
#include "Limits.h"
#include "ResultFile.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <tuple>

namespace png2tiff {

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> idOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

struct Job {
    std::string refusal; // not converted, for this reason
    bool repeat = false; // the same file as an earlier input: done once, not reported
};

// Decides, before any work and in argument order, which inputs repeat an
// earlier one and which would write a result an earlier input writes.
std::vector<Job> planJobs(const std::vector<std::string>& inputs, const std::string& outputFolder) {
    std::vector<Job> jobs(inputs.size());
    std::map<FileId, std::size_t> sources; // each source file's first input
    // A result is known by its folder and its name, however the path is spelt.
    using ResultId = std::tuple<dev_t, ino_t, std::string>;
    std::map<ResultId, std::size_t> results;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto source = idOf(inputs[i]);
        if (source)
            sources.emplace(*source, i);
        const std::string output = outputPathFor(inputs[i], outputFolder);
        const fileio::PathParts parts = fileio::splitPath(output);
        const auto folderId = idOf(parts.folder);
        const ResultId key = folderId ? ResultId{folderId->first, folderId->second, parts.name}
                                      : ResultId{0, 0, output};
        const auto [first, added] = results.emplace(key, i);
        if (!added) {
            // The same file giving the same result again is done once; a
            // link under a name of its own has a result of its own.
            if (source && idOf(inputs[first->second]) == source)
                jobs[i].repeat = true;
            else
                jobs[i].refusal = output + " is already the result of " + inputs[first->second] +
                                  " in this run; not written";
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (jobs[i].repeat || !jobs[i].refusal.empty())
            continue;
        // Never replace a file this call is to read (its own source is
        // refused by the conversion itself).
        const std::string output = outputPathFor(inputs[i], outputFolder);
        if (const auto existing = idOf(output)) {
            const auto source = sources.find(*existing);
            if (source != sources.end() && idOf(inputs[i]) != existing)
                jobs[i].refusal = "the result would replace " + inputs[source->second] +
                                  ", another input of this call";
        }
    }
    return jobs;
}

// What converting the file at path may take at most, from its PNG header:
// three decoded rows (at their widest, should transparency or a palette be
// expanded) and what a file holds besides. A file that is not a PNG is
// refused before it takes much.
std::uint64_t memoryFor(const std::string& path, const Limits& limits) {
    std::uint8_t start[29]; // signature, IHDR length and type, width, height, depth, colour type
    fileio::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd || fileio::readUpTo(fd.get(), start, sizeof start) != ssize_t(sizeof start) ||
        std::memcmp(start + 12, "IHDR", 4) != 0)
        return limits.fileMemoryBesidesRows;
    const std::uint64_t width =
        std::uint64_t(start[16]) << 24 | start[17] << 16 | start[18] << 8 | start[19];
    const int depth = start[24];
    const int colourType = start[25];
    // Bytes a pixel: grey and palette may become grey+alpha or RGBA (8 bits),
    // the others gain an alpha channel from tRNS.
    const int samples = colourType == 0 || colourType == 4 ? 2 : 4;
    const int sampleBytes = depth == 16 ? 2 : 1;
    const std::uint64_t row =
        std::min<std::uint64_t>(width * std::uint64_t(samples * sampleBytes), limits.maxRowBytes);
    return 3 * row + limits.fileMemoryBesidesRows;
}

// Memory handed out to the files converting at once.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t total) : m_total(total) {}
    // Waits until bytes fit beside what is handed out (at once when nothing is).
    void take(std::uint64_t bytes) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_freed.wait(lock, [&] { return m_used == 0 || m_used + bytes <= m_total; });
        m_used += bytes;
    }
    void give(std::uint64_t bytes) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_used -= bytes;
        }
        m_freed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::uint64_t m_total;
    std::uint64_t m_used = 0;
};

} // namespace

bool convertAll(const std::vector<std::string>& inputs, const Options& options, int workers,
                std::FILE* messages) {
    const std::vector<Job> jobs = planJobs(inputs, options.outputFolder);
    std::vector<std::optional<std::string>> outcome(inputs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<int> active{0};
    // The results share their waits for the disk; each input's outcome is
    // known once its result is in place.
    fileio::CommitGroup placing;
    const Limits limits;
    MemoryBudget memory(limits.batchMemory);
    auto settle = [&](std::size_t i, std::string cause) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            outcome[i] = std::move(cause);
        }
        finished.notify_all();
    };

    // The pool goes before what its tasks use.
    // No more threads than the files and the most helpers each may have.
    WorkerPool pool(int(std::min<std::size_t>(std::size_t(std::max(1, workers)),
                                              inputs.size() * (1 + kMaxStripHelpers))));
    // Files and their strips share the pool's threads: a file is started
    // once no strip waits, and a file's helpers follow from the files at work.
    std::atomic<std::size_t> started{0};
    auto convertOne = [&](std::size_t i) {
        ++started;
        std::string cause = jobs[i].refusal;
        if (!jobs[i].repeat && cause.empty()) {
            // Very wide images wait until there is memory for them.
            const std::uint64_t needs = workers > 1 ? memoryFor(inputs[i], limits) : 0;
            memory.take(needs);
            // The files at work alongside this one: those running and those
            // about to start.
            const std::size_t waiting = inputs.size() - std::min(inputs.size(), started.load());
            const std::size_t alongside = std::size_t(++active) + waiting;
            FileSettings settings;
            settings.workers.pool = &pool;
            settings.workers.helpers =
                stripHelpers(workers, int(std::min<std::size_t>(alongside, kMaxWorkers)));
            settings.group = &placing;
            settings.placed = [&settle, i](const std::string& failure) { settle(i, failure); };
            cause = convertFile(inputs[i], options, settings);
            --active;
            memory.give(needs);
            placing.flushIfDue();
        }
        // A result converted is settled once it is in place.
        if (!cause.empty() || jobs[i].repeat || !jobs[i].refusal.empty())
            settle(i, std::move(cause));
        // With no file left to start, what waits is put in place now.
        if (started.load() >= inputs.size())
            placing.flush();
    };
    for (std::size_t i = 0; i < inputs.size(); ++i)
        pool.postFile([&convertOne, i] { convertOne(i); });

    // Messages in argument order, each as soon as those before it are out.
    bool allConverted = true;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return outcome[i].has_value(); });
        const std::string cause = *outcome[i];
        lock.unlock();
        if (!cause.empty()) {
            allConverted = false;
            std::fprintf(messages, "png2tiff: %s: %s\n", inputs[i].c_str(), cause.c_str());
            std::fflush(messages);
        }
    }
    return allConverted;
}

} // namespace png2tiff
