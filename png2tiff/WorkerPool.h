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

// Up to `threads` threads, each started only once work waits that no
// thread is free to take: a file always (only the pool's threads take
// files), a strip meant for a helper always, any other strip only when
// another strip waits as well (the file's own thread runs a waiting strip
// itself when it gets to it). A small image, of one strip, is converted
// without starting a thread at all.
class WorkerPool {
  public:
    using Task = std::function<void()>;

    explicit WorkerPool(int threads);
    // Waits for the tasks still waiting, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads the pool may have.
    int threads() const { return m_limit; }
    // The threads started so far.
    int started() const;

    // Whether a strip task wants a thread of its own: a helper that works
    // beside the file's decoding thread, or whichever thread gets to it
    // first, the file's own included.
    enum class StripThread { Helper, Any };
    // Compressing a strip, or a piece of one: short, never waits for other
    // work, and taken before any file.
    void postStrip(Task task, StripThread thread = StripThread::Any);
    // Converting a whole file: only the pool's own threads take these.
    void postFile(Task task);
    // Runs one waiting strip task on the calling thread, as a file's thread
    // does while it waits for its strips; false when none waits.
    bool runStrip();

  private:
    void work();
    // Starts a thread when the waiting work needs one, or when `needed` and
    // no thread is free (called locked).
    void startIfNeeded(bool needed);

    const int m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Task> m_strips, m_files;
    int m_sleeping = 0; // threads waiting for work
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace png2tiff
