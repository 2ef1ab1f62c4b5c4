/*
 * Implements the descriptor owner and the plain I/O helpers used across the programs. Whole writes
 * and reads loop over short transfers and EINTR, with the positioned and unpositioned forms
 * sharing one loop each through an offset or a lambda. copyAll tries an in-kernel copy first and
 * falls back to a buffered pread/pwrite loop that resumes at the offsets the kernel copy reached.
 * The unnamed-file helpers open with O_TMPFILE and give the file a name by linking through /proc.
 */
#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fileio {

std::string reason(int error) {
    return std::strerror(error);
}

// Any held descriptor is closed before the new one is taken, so none leaks; the default -1 leaves
// the owner empty.
void Fd::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int Fd::close() {
    if (m_fd < 0)
        return 0;
    // Releasing first leaves the owner empty even when close fails, so the descriptor is never
    // closed twice.
    const int fd = release();
    return ::close(fd) == 0 ? 0 : errno;
}

namespace {

// Writes all of data, at offset when it is not negative, else at the file
// position.
bool writeWhole(int fd, const void* data, std::size_t size, off_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it counts as a failure with EIO.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
        // Only the positioned form moves its own offset; write advances the file position by
        // itself.
        if (offset >= 0)
            offset += n;
    }
    return true;
}

} // namespace

bool writeAll(int fd, const void* data, std::size_t size) {
    return writeWhole(fd, data, size, -1);
}

bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    return writeWhole(fd, data, size, offset);
}

namespace {

// Reads until size bytes are in or the file ends: readAt(buffer, room, done)
// is one read of up to room bytes at the done-th byte.
template <class ReadAt> ssize_t readFully(char* bytes, std::size_t size, ReadAt readAt) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = readAt(bytes + done, size - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file ends the loop with a short count: asking 5 bytes of a 3-byte file gives 3,
        // which is how carriesMark sees a mark longer than expected.
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

} // namespace

ssize_t readUpTo(int fd, void* data, std::size_t size) {
    return readFully(static_cast<char*>(data), size, [fd](char* at, std::size_t room, std::size_t) {
        return ::read(fd, at, room);
    });
}

ssize_t readUpToAt(int fd, void* data, std::size_t size, off_t offset) {
    return readFully(static_cast<char*>(data), size,
                     [fd, offset](char* at, std::size_t room, std::size_t done) {
                         return ::pread(fd, at, room, offset + off_t(done));
                     });
}

ssize_t readSome(int fd, void* data, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool copyAll(int from, int to) {
    off_t in = 0, out = 0;
    // In the kernel where the file systems allow it (a reflink, even).
    for (;;) {
        // Up to 1 GiB per call; the kernel advances in and out, so the buffered loop below carries
        // on from there.
        const ssize_t n = ::copy_file_range(from, &in, to, &out, std::size_t(1) << 30, 0);
        if (n == 0)
            return true;
        if (n > 0 || errno == EINTR)
            continue;
        // These errors mean no in-kernel copy for this pair of files; any other is a real failure.
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    static constexpr std::size_t kBuffer = 1 << 16;
    char buffer[kBuffer];
    for (;;) {
        const ssize_t n = ::pread(from, buffer, kBuffer, in);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file and success; a negative count is failure with errno set.
        if (n <= 0)
            return n == 0;
        if (!writeAllAt(to, buffer, std::size_t(n), out))
            return false;
        in += n;
        out += n;
    }
}

PathParts splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // A trailing slash gives an empty name: "a/b/" splits into "a/b/" and "".
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

int openUnnamed(int dir, mode_t mode) {
    return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// linkat's AT_EMPTY_PATH form needs CAP_DAC_READ_SEARCH; the /proc form
// works for every user.
int linkUnnamed(int fd, int dir, const char* name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // AT_SYMLINK_FOLLOW links the open file the /proc entry stands for, not the entry itself.
    return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW);
}

bool noUnnamedFiles(int error) {
    // Only these errors are taken as a lack of O_TMPFILE support; others, such as EACCES, remain
    // real failures.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

} // namespace fileio
