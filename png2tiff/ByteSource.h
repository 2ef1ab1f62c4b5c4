// Where the PNG bytes come from: a file (buffered) or memory. Besides the
// sequential reads libpng makes, the chunk scan reads at given offsets.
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
    // Passes over count bytes; false when fewer were left or on a read error.
    virtual bool skip(std::uint64_t count) = 0;
    // Reads at an offset from the start without moving the sequential
    // position; returns how many bytes were read, or -1 on a read error.
    virtual long readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
    // The number of bytes from the start to the end.
    virtual std::uint64_t size() const = 0;
    virtual std::string error() const { return "read error"; }
};

class MemorySource : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    long read(std::uint8_t* data, std::size_t size) override;
    bool skip(std::uint64_t count) override;
    long readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
    std::uint64_t size() const override { return m_size; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Reads a regular file through a large buffer (libpng asks for many small pieces).
class FileSource : public ByteSource {
  public:
    explicit FileSource(int fd);
    long read(std::uint8_t* data, std::size_t size) override;
    bool skip(std::uint64_t count) override;
    long readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
    std::uint64_t size() const override { return m_size; }
    std::string error() const override { return m_error; }

  private:
    int m_fd;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0, m_end = 0;
    std::string m_error;
};

} // namespace png2tiff
