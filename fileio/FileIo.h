// The small file-system pieces both programs need, without Qt: a descriptor
// owner, reads and writes that survive interruptions, a path split into
// folder and name, unnamed files, and copying one file into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace fileio {

// A failure of the file system: the message names the file and the
// system's reason; error() is the errno behind it.
class Error : public std::runtime_error {
  public:
    Error(int error, const std::string& message) : std::runtime_error(message), m_error(error) {}
    int error() const { return m_error; }

  private:
    int m_error;
};

// The system's words for an errno.
std::string reason(int error);

// Owns one file descriptor and closes it at its end.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now and returns 0, or the errno of a failed close.
    int close();

  private:
    int m_fd = -1;
};

// Writes all of data at the file position; false with errno set on failure.
bool writeAll(int fd, const void* data, std::size_t size);
// The same at the given offset, leaving the file position alone.
bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset);
// Reads up to size bytes from the file position, as many as there are;
// -1 with errno set on failure.
ssize_t readUpTo(int fd, void* data, std::size_t size);
// The same from the given offset, leaving the file position alone.
ssize_t readUpToAt(int fd, void* data, std::size_t size, off_t offset);
// One read of up to size bytes (fewer is no failure), retried when a signal
// interrupts it; -1 with errno set on failure.
ssize_t readSome(int fd, void* data, std::size_t size);
// Copies the whole of from (from offset 0) into to (at offset 0, from the
// start); false with errno set on failure.
bool copyAll(int from, int to);

// A path as its folder and its name: "a/b.tif" gives "a/" and "b.tif",
// "b.tif" gives "." and "b.tif", "/b.tif" gives "/" and "b.tif". The folder
// keeps its "/" so that folder + name is the path again (but for ".").
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts splitPath(const std::string& path);

// A file without a name, open for reading and writing, in the folder dir;
// -1 with errno set where the file system cannot make one.
int openUnnamed(int dir, mode_t mode);
// Gives the unnamed file fd the name `name` in the folder dir (through
// /proc, which works for every user); -1 with errno set on failure.
int linkUnnamed(int fd, int dir, const char* name);
// Whether a failure of openUnnamed means the file system has no unnamed
// files (rather than, say, no permission).
bool noUnnamedFiles(int error);

} // namespace fileio
