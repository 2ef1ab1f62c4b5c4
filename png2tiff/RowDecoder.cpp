#include "RowDecoder.h"

#include "Error.h"
#include "Unfilter.h"

#include <algorithm>
#include <cstring>

namespace png2tiff {

namespace {

// Rows up to this many bytes are inflated many at a time into a buffer
// twice this size (zlib then works in long runs and keeps less of its
// window); wider ones are inflated straight into the row.
constexpr std::size_t kBufferedRowsUpTo = 128 * 1024;

} // namespace

RowDecoder::RowDecoder(ByteSource& source, std::uint32_t firstLength, const RowExpander& expander,
                       std::uint32_t height)
    : m_reader(source, firstLength), m_expander(expander), m_height(height),
      m_storedBytes(expander.pngRowBytes()), m_previous(m_storedBytes, 0) {
    const unsigned usedBits =
        unsigned(std::uint64_t(expander.width()) * expander.bitDepth() * expander.channels() % 8);
    if (usedBits != 0)
        m_keepMask = std::uint8_t(0xff >> usedBits);
    if (m_expander.work() != RowExpander::Work::None || m_keepMask != 0)
        m_current.resize(m_storedBytes);
    // A small image's buffer holds all of it (and is not cleared first:
    // every byte is inflated before it is read).
    if (m_storedBytes + 1 <= kBufferedRowsUpTo) {
        m_capacity = std::size_t(std::min<std::uint64_t>(
            2 * kBufferedRowsUpTo, std::uint64_t(m_storedBytes + 1) * height));
        m_inflated.reset(new std::uint8_t[m_capacity]);
    }
}

void RowDecoder::decodeRow(std::uint8_t* target, const std::uint8_t* previous) {
    const std::size_t need = m_storedBytes + 1; // the filter type, then the row
    int filter = 0;
    const std::uint8_t* filtered = target;
    if (m_inflated) {
        if (m_end - m_start < need) {
            std::memmove(m_inflated.get(), m_inflated.get() + m_start, m_end - m_start);
            m_end -= m_start;
            m_start = 0;
            m_end += m_reader.inflateSome(m_inflated.get() + m_end, m_capacity - m_end);
            if (m_end < need)
                throw ConvertError("the PNG data is damaged (Not enough image data)");
        }
        filter = m_inflated[m_start];
        filtered = m_inflated.get() + m_start + 1;
        m_start += need;
    } else {
        std::uint8_t type = 0;
        m_reader.inflateAll(&type, 1);
        m_reader.inflateAll(target, m_storedBytes);
        filter = type;
    }
    if (!unfilterRow(filter, filtered, target, previous, m_storedBytes, m_expander.pngPixelBytes()))
        throw ConvertError("the PNG data is damaged (bad adaptive filter value)");
}

void RowDecoder::readRows(std::uint8_t* data, std::uint32_t count) {
    const std::size_t outBytes = m_expander.rowBytes();
    const RowExpander::Work work = m_expander.work();
    const std::uint8_t* previous = m_previous.data();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* out = data + outBytes * i;
        if (work == RowExpander::Work::None && m_keepMask == 0) {
            // Unfiltered straight into the caller's row, against the row
            // before it.
            decodeRow(out, previous);
            previous = out;
            continue;
        }
        decodeRow(m_current.data(), previous);
        if (work == RowExpander::Work::None) {
            const std::uint8_t kept = out[m_storedBytes - 1];
            std::memcpy(out, m_current.data(), m_storedBytes);
            out[m_storedBytes - 1] =
                std::uint8_t((kept & m_keepMask) | (out[m_storedBytes - 1] & ~m_keepMask));
        } else if (work == RowExpander::Work::Swap) {
            const std::uint8_t* in = m_current.data();
            for (std::size_t b = 0; b + 1 < m_storedBytes; b += 2) {
                out[b] = in[b + 1];
                out[b + 1] = in[b];
            }
        } else {
            m_expander.convert(m_current.data(), out);
        }
        m_current.swap(m_previous);
        previous = m_previous.data();
    }
    // The caller's rows may go: the last one is kept to unfilter the next.
    if (count > 0 && previous != m_previous.data())
        std::memcpy(m_previous.data(), previous, m_storedBytes);
    m_row += count;
    if (m_row == m_height)
        m_reader.finish();
}

} // namespace png2tiff
