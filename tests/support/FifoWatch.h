// Tells whether anything opens a FIFO for reading, without leaving the
// reader waiting for good: a thread of its own opens the FIFO for writing,
// which returns only once something has opened it for reading. Then the
// FIFO is removed and the writer closed, so that the reader sees an empty
// file and every later open finds nothing: the program under test goes on
// and fails its test instead of hanging.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace pictavia::testing {

class FifoWatch {
  public:
    explicit FifoWatch(const QString& path)
        : m_path(QFile::encodeName(path).toStdString()), m_thread([this] { watch(); }) {}
    ~FifoWatch() { stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Whether the FIFO was opened for reading; ends the watch.
    bool wasOpened() {
        stop();
        return m_opened;
    }

  private:
    void watch() {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (!m_stopping) {
            m_opened = true;
            ::unlink(m_path.c_str());
        }
        ::close(fd);
    }
    void stop() {
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        // A reader of the watch's own lets the waiting open return.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }

    std::string m_path;
    std::atomic<bool> m_stopping{false}, m_opened{false};
    std::thread m_thread;
};

} // namespace pictavia::testing
