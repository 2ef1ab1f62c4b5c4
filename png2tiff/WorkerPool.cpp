#include "WorkerPool.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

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

WorkerPool::WorkerPool(int threads) : m_limit(std::max(0, threads)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_posted.notify_all();
    // No thread starts once stopping is set.
    for (std::thread& thread : m_threads)
        thread.join();
    // Without a thread, what still waits is done here.
    for (std::deque<Task>* queue : {&m_strips, &m_files})
        while (!queue->empty()) {
            Task task = std::move(queue->front());
            queue->pop_front();
            task();
        }
}

int WorkerPool::started() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_threads.size());
}

void WorkerPool::startIfNeeded(bool needed) {
    if (m_stopping || int(m_threads.size()) >= m_limit)
        return;
    // A sleeping thread takes the next task; beyond them, a file or a strip
    // meant for a helper needs a thread, and any other strip only a second
    // one waiting.
    const std::size_t free = std::size_t(m_sleeping);
    if (m_files.size() + m_strips.size() <= free ||
        (!needed && m_files.empty() && m_strips.size() <= free + 1))
        return;
    try {
        m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The threads there are (or, for strips, the files' own threads)
        // do the work; files with no thread at all cannot be converted.
        if (m_threads.empty() && !m_files.empty())
            throw;
    }
}

void WorkerPool::postStrip(Task task, StripThread thread) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strips.push_back(std::move(task));
        startIfNeeded(thread == StripThread::Helper);
    }
    m_posted.notify_one();
}

void WorkerPool::postFile(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back(std::move(task));
        startIfNeeded(true);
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
            while (!m_stopping && m_strips.empty() && m_files.empty()) {
                ++m_sleeping;
                m_posted.wait(lock);
                --m_sleeping;
            }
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
