#include "Batch.h"

#include "ConvertFile.h"
#include "FileIo.h"
#include "ResultFile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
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

} // namespace

int availableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

int stripThreads(int workers, int activeFiles) {
    // A file's own thread reads and decodes; helpers compress strips. With a
    // core or less to itself, a file gets no helpers, so the threads at work
    // never outnumber the workers by more than the decoding threads.
    const int share = workers / std::max(1, activeFiles);
    return share >= 2 ? std::min(share, 8) : 0;
}

bool convertAll(const std::vector<std::string>& inputs, const Options& options, int workers,
                std::FILE* messages) {
    const std::vector<Job> jobs = planJobs(inputs, options.outputFolder);
    std::vector<std::optional<std::string>> outcome(inputs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<int> active{0};
    // The results share their waits for the disk; each input's outcome is
    // known once its result is in place.
    fileio::CommitGroup placing;
    auto settle = [&](std::size_t i, std::string cause) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            outcome[i] = std::move(cause);
        }
        finished.notify_all();
    };

    auto work = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= inputs.size()) {
                placing.flush();
                return;
            }
            std::string cause = jobs[i].refusal;
            if (!jobs[i].repeat && cause.empty()) {
                // The files at work alongside this one: those running and
                // those about to start.
                const std::size_t waiting = inputs.size() - std::min(inputs.size(), next.load());
                const std::size_t alongside = std::size_t(++active) + waiting;
                FileSettings settings;
                settings.threads =
                    stripThreads(workers, int(std::min<std::size_t>(alongside, kMaxWorkers)));
                settings.group = &placing;
                settings.placed = [&settle, i](const std::string& failure) { settle(i, failure); };
                cause = convertFile(inputs[i], options, settings);
                --active;
                placing.flushIfDue();
                if (cause.empty())
                    continue; // settled once its result is in place
            }
            settle(i, std::move(cause));
        }
    };
    const int threads =
        int(std::min<std::size_t>(std::size_t(std::max(1, workers)), inputs.size()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);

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
    for (std::thread& thread : pool)
        thread.join();
    return allConverted;
}

} // namespace png2tiff
