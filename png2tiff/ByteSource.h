// Where the PNG bytes come from: a file (buffered) or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png2tiff {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to size bytes; returns how many (0 at the end), or -1 on a read
    // error, whose cause error() then names.
    virtual long read(std::uint8_t* data, std::size_t size) = 0;
    virtual std::string error() const { return "read error"; }
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    long read(std::uint8_t* data, std::size_t size) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Reads a file descriptor through a large buffer (libpng asks for many small pieces).
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : m_fd(fd), m_buffer(256 * 1024) {}
    long read(std::uint8_t* data, std::size_t size) override;
    std::string error() const override { return m_error; }

private:
    int m_fd;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0, m_end = 0;
    std::string m_error;
};

} // namespace png2tiff
