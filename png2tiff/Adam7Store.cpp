#include "Adam7Store.h"

#include "Error.h"
#include "FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace png2tiff {

const Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

namespace {

bool inMemoryFileSystem(const std::string& folder) {
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

// A file without a name in folder: O_TMPFILE where the file system has it,
// else a name removed at once.
int unnamedFile(const std::string& folder) {
    const fileio::Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return -1;
    const int fd = fileio::openUnnamed(dir.get(), 0600);
    if (fd >= 0 || !fileio::noUnnamedFiles(errno))
        return fd;
    std::string path = folder + "/.png2tiff-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(path.c_str());
    return named;
}

bool diskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Opens the scratch file in the first folder on a disk that has room for
// bytes; a folder in memory is taken only when there is no disk at all.
int openScratchFile(const std::vector<std::string>& folders, std::uint64_t bytes,
                    std::string& chosen) {
    std::string full;    // the folders without room
    std::string failure; // why the last folder could not take the file
    for (const bool memoryToo : {false, true}) {
        for (const std::string& folder : folders) {
            if (folder.empty())
                continue;
            ::mkdir(folder.c_str(), 0700); // a cache folder may not exist yet
            if (inMemoryFileSystem(folder) != memoryToo)
                continue;
            const int fd = unnamedFile(folder);
            if (fd < 0) {
                failure = folder + ": " + std::strerror(errno);
                continue;
            }
            // Reserving the space up front makes a full disk show now, not
            // halfway through; where the file system cannot, writes tell.
            if (::fallocate(fd, 0, 0, off_t(bytes)) != 0 && diskFull(errno)) {
                ::close(fd);
                if (full.size() < 1024)
                    full += (full.empty() ? "" : ", ") + folder;
                continue;
            }
            chosen = folder;
            return fd;
        }
        if (!full.empty())
            break; // a full disk is no reason to fill memory instead
    }
    if (!full.empty())
        throw ConvertError("no room on the disk for the interlaced image's scratch file (" +
                           mib(bytes) + " in " + full + "): " + std::strerror(ENOSPC));
    throw ConvertError("cannot create a scratch file for the interlaced image (" +
                       (failure.empty() ? std::string("no folder to put it in") : failure) + ")");
}

template <int Bytes>
void scatter(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out, std::size_t step) {
    for (std::uint32_t i = 0; i < count; ++i, in += Bytes, out += step)
        std::memcpy(out, in, Bytes);
}

void scatterBytes(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out, std::size_t step,
                  std::size_t bytes) {
    switch (bytes) {
    case 1:
        return scatter<1>(in, count, out, step);
    case 2:
        return scatter<2>(in, count, out, step);
    case 3:
        return scatter<3>(in, count, out, step);
    case 4:
        return scatter<4>(in, count, out, step);
    case 6:
        return scatter<6>(in, count, out, step);
    case 8:
        return scatter<8>(in, count, out, step);
    default:
        for (std::uint32_t i = 0; i < count; ++i, in += bytes, out += step)
            std::memcpy(out, in, bytes);
    }
}

// 1-, 2- and 4-bit pixels, packed from the most significant bit.
void scatterBits(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out,
                 std::uint32_t xStart, std::uint32_t xStep, int bits) {
    const unsigned mask = (1u << bits) - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t from = std::size_t(i) * bits;
        const unsigned value = in[from / 8] >> (8 - bits - from % 8) & mask;
        const std::size_t to = (std::size_t(xStart) + std::size_t(i) * xStep) * bits;
        out[to / 8] |= std::uint8_t(value << (8 - bits - to % 8));
    }
}

// The first row of a pass at or below image row y.
std::uint32_t firstPassRow(const Adam7Pass& p, std::uint32_t y) {
    return y <= p.yStart ? 0 : (y - p.yStart + p.yStep - 1) / p.yStep;
}

} // namespace

Adam7Store::Adam7Store(std::uint32_t width, std::uint32_t height, int bitsPerPixel,
                       const std::vector<std::string>& scratchFolders, const Limits& limits)
    : m_bitsPerPixel(bitsPerPixel) {
    for (int p = 0; p < 7; ++p) {
        const Adam7Pass& a = kAdam7[p];
        m_width[p] = width > a.xStart ? (width - a.xStart + a.xStep - 1) / a.xStep : 0;
        m_height[p] = height > a.yStart ? (height - a.yStart + a.yStep - 1) / a.yStep : 0;
        if (m_width[p] == 0 || m_height[p] == 0)
            m_width[p] = m_height[p] = 0; // libpng skips an empty pass
        m_rowBytes[p] = (std::size_t(m_width[p]) * std::size_t(bitsPerPixel) + 7) / 8;
        m_offset[p] = m_total;
        m_total += std::uint64_t(m_rowBytes[p]) * m_height[p];
    }
    if (m_total <= limits.maxInterlacedInMemory) {
        m_memory.reserve(std::size_t(m_total));
        return;
    }
    m_fd = openScratchFile(scratchFolders, m_total, m_folder);
    m_pending.reserve(1 << 20);
}

Adam7Store::~Adam7Store() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void Adam7Store::append(const std::uint8_t* row, std::size_t size) {
    if (m_fd < 0) {
        m_memory.insert(m_memory.end(), row, row + size);
        return;
    }
    if (m_pending.size() + size > m_pending.capacity())
        flush();
    if (size > m_pending.capacity()) {
        writeOut(row, size); // a row wider than the buffer goes as it is
        return;
    }
    m_pending.insert(m_pending.end(), row, row + size);
}

void Adam7Store::finishWriting() {
    if (m_fd >= 0)
        flush();
    std::vector<std::uint8_t>().swap(m_pending);
}

void Adam7Store::flush() {
    writeOut(m_pending.data(), m_pending.size());
    m_pending.clear();
}

void Adam7Store::writeOut(const std::uint8_t* data, std::size_t size) {
    if (!fileio::writeAllAt(m_fd, data, size, off_t(m_written))) {
        const int error = errno;
        throw ConvertError("cannot write the interlaced image's scratch file in " + m_folder +
                           ": " + fileio::reason(error) +
                           (diskFull(error) ? " (" + mib(m_total) + " needed)" : ""));
    }
    m_written += size;
}

const std::uint8_t* Adam7Store::passPiece(int pass, std::uint32_t row, std::size_t from,
                                          std::size_t size) {
    const std::uint64_t offset = m_offset[pass] + std::uint64_t(row) * m_rowBytes[pass] + from;
    if (m_fd < 0)
        return m_memory.data() + offset;
    m_band.resize(std::max(m_band.size(), size));
    const ssize_t got = fileio::readUpToAt(m_fd, m_band.data(), size, off_t(offset));
    if (got < 0 || std::size_t(got) != size)
        throw ConvertError("cannot read the interlaced image's scratch file back: " +
                           (got < 0 ? fileio::reason(errno) : std::string("it is short")));
    return m_band.data();
}

void Adam7Store::assemble(std::uint32_t y, std::uint32_t count, std::size_t rowBytes,
                          std::uint8_t* out) {
    const bool packed = m_bitsPerPixel < 8;
    if (packed)
        std::memset(out, 0, rowBytes * count); // bits are combined into the bytes
    const std::size_t pixelBytes = std::size_t(m_bitsPerPixel) / 8;
    // A pass's row is read back in pieces of whole bytes and pixels, so
    // that a very wide row takes no more than a piece of memory.
    const std::size_t unit = packed ? 1 : pixelBytes;
    const std::size_t piece = std::max<std::size_t>(unit, kPieceBytes / unit * unit);
    for (int p = 0; p < 7; ++p) {
        const Adam7Pass& a = kAdam7[p];
        const std::uint32_t first = std::min(firstPassRow(a, y), m_height[p]);
        const std::uint32_t last = std::min(firstPassRow(a, y + count), m_height[p]);
        for (std::uint32_t r = first; r < last; ++r) {
            std::uint8_t* row = out + rowBytes * (a.yStart + r * a.yStep - y);
            for (std::size_t from = 0; from < m_rowBytes[p]; from += piece) {
                const std::size_t size = std::min(piece, m_rowBytes[p] - from);
                const std::uint8_t* in = passPiece(p, r, from, size);
                if (packed) {
                    const std::uint32_t pixels = std::uint32_t(
                        std::min<std::uint64_t>(size * 8 / unsigned(m_bitsPerPixel),
                                                m_width[p] - from * 8 / unsigned(m_bitsPerPixel)));
                    const std::uint32_t x =
                        a.xStart + std::uint32_t(from * 8 / unsigned(m_bitsPerPixel)) * a.xStep;
                    scatterBits(in, pixels, row, x, a.xStep, m_bitsPerPixel);
                } else {
                    const std::size_t x = a.xStart + from / pixelBytes * a.xStep;
                    scatterBytes(in, std::uint32_t(size / pixelBytes), row + x * pixelBytes,
                                 a.xStep * pixelBytes, pixelBytes);
                }
            }
        }
    }
}

} // namespace png2tiff
