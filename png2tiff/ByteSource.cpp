#include "ByteSource.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace png2tiff {

long MemorySource::read(std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, m_size - m_position);
    std::memcpy(data, m_data + m_position, n);
    m_position += n;
    return long(n);
}

namespace {

// One read(2), retried when a signal interrupts it.
ssize_t readOnce(int fd, std::uint8_t* data, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

long FileSource::read(std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (m_start == m_end) {
            // A large request goes straight into the caller's memory.
            const bool direct = size - done >= m_buffer.size();
            const ssize_t n = direct ? readOnce(m_fd, data + done, size - done)
                                     : readOnce(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                m_error = std::strerror(errno);
                return -1;
            }
            if (n == 0)
                break;
            if (direct) {
                done += std::size_t(n);
                continue;
            }
            m_start = 0;
            m_end = std::size_t(n);
        }
        const std::size_t n = std::min(size - done, m_end - m_start);
        std::memcpy(data + done, m_buffer.data() + m_start, n);
        m_start += n;
        done += n;
    }
    return long(done);
}

} // namespace png2tiff
