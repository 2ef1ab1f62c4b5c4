#include "WorkerPool.h"

#include <algorithm>
#include <sched.h>

namespace png2tiff {

int availableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

int stripHelpers(int workers, int activeFiles) {
    const int share = workers / std::max(1, activeFiles);
    return share >= 2 ? std::min(share, kMaxStripHelpers) : 0;
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_posted.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::postStrip(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strips.push_back(std::move(task));
    }
    m_posted.notify_one();
}

void WorkerPool::postFile(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back(std::move(task));
    }
    m_posted.notify_one();
}

bool WorkerPool::runStrip() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_strips.empty())
            return false;
        task = std::move(m_strips.front());
        m_strips.pop_front();
    }
    task();
    return true;
}

void WorkerPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_posted.wait(lock,
                          [this] { return m_stopping || !m_strips.empty() || !m_files.empty(); });
            std::deque<Task>& queue = m_strips.empty() ? m_files : m_strips;
            if (queue.empty())
                return; // stopping, with nothing left to do
            task = std::move(queue.front());
            queue.pop_front();
        }
        task();
    }
}

} // namespace png2tiff
