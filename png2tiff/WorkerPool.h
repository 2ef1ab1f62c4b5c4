// The threads a png2tiff call works on, shared by its files and their
// strips, and the one rule for how many of them a file may count on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace png2tiff {

// The cores this process may run on.
int availableCores();

// Threads that may compress one file's strips besides the file's own, when
// `activeFiles` files share `workers` cores. A file's own thread reads and
// decodes; with a core or less to itself a file gets no helpers, so the
// threads at work never outnumber the workers by more than the decoding
// threads.
int stripHelpers(int workers, int activeFiles);
// The most helpers a file has: beyond them its writing in order is the bound.
constexpr int kMaxStripHelpers = 8;

class WorkerPool {
  public:
    using Task = std::function<void()>;

    explicit WorkerPool(int threads);
    // Waits for the tasks still waiting, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return int(m_threads.size()); }

    // Compressing a strip, or a piece of one: short, never waits for other
    // work, and taken before any file.
    void postStrip(Task task);
    // Converting a whole file: only the pool's own threads take these.
    void postFile(Task task);
    // Runs one waiting strip task on the calling thread, as a file's thread
    // does while it waits for its strips; false when none waits.
    bool runStrip();

  private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Task> m_strips, m_files;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace png2tiff
