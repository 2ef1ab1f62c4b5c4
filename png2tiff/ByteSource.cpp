/*
 * Reads PNG bytes either from memory already filled or from a file descriptor. Sequential read and
 * skip advance a position, while readAt reads at an offset without moving it. The file source
 * gathers small reads through a 256 KiB buffer, passes large ones straight to the caller's memory,
 * and keeps the cause of a failed system call for error().
 */
#include "ByteSource.h"

#include "FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace png2tiff {

long MemorySource::read(std::uint8_t* data, std::size_t size) {
    // m_position never passes m_size, so this cannot wrap; at the end n is 0.
    const std::size_t n = std::min(size, m_size - m_position);
    std::memcpy(data, m_data + m_position, n);
    m_position += n;
    return long(n);
}

bool MemorySource::skip(std::uint64_t count) {
    // Comparing against what is left avoids overflowing m_position + count; a short skip still
    // lands at the end, e.g. size 10, position 4, skip 8 gives position 10 and false.
    if (count > m_size - m_position) {
        m_position = m_size;
        return false;
    }
    m_position += std::size_t(count);
    return true;
}

long MemorySource::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (offset >= m_size)
        return 0;
    const std::size_t n = std::min<std::size_t>(size, m_size - std::size_t(offset));
    std::memcpy(data, m_data + offset, n);
    return long(n);
}

FileSource::FileSource(int fd) : m_fd(fd), m_buffer(256 * 1024) {
    struct stat info;
    // m_size stays 0 when fstat fails or the file is empty.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        m_size = std::uint64_t(info.st_size);
}

long FileSource::read(std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (m_start == m_end) {
            // A large request goes straight into the caller's memory.
            const bool direct = size - done >= m_buffer.size();
            const ssize_t n = direct ? fileio::readSome(m_fd, data + done, size - done)
                                     : fileio::readSome(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                m_error = std::strerror(errno);
                return -1;
            }
            // End of file: the bytes gathered so far are returned, possibly none.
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

bool FileSource::skip(std::uint64_t count) {
    // Buffered bytes are consumed first; once they are used up, the descriptor's offset is the
    // logical position, so only the rest is sought.
    const std::size_t buffered = std::min<std::uint64_t>(count, m_end - m_start);
    m_start += buffered;
    count -= buffered;
    if (count == 0)
        return true;
    const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
    if (here < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    // Past the end counts as a short file, as a read there would.
    if (std::uint64_t(here) + count > m_size) {
        ::lseek(m_fd, off_t(m_size), SEEK_SET);
        return false;
    }
    if (::lseek(m_fd, off_t(count), SEEK_CUR) < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    return true;
}

long FileSource::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    const ssize_t n = fileio::readUpToAt(m_fd, data, size, off_t(offset));
    if (n < 0)
        m_error = std::strerror(errno);
    return long(n);
}

} // namespace png2tiff
