#include "Lzw.h"
#include "Simd.h"

#include <algorithm>
#include <cstring>

namespace png2tiff {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
// The table is started afresh once it would hand out code 4094, as libtiff
// and other writers do, so a 12-bit code is never outgrown.
constexpr unsigned kTableFull = 4094;
// Input is taken in pieces, so the output is grown at most once a piece.
constexpr std::size_t kPiece = 64 * 1024;

// At most one code for every byte in, of at most 12 bits, a Clear code for
// every 3836 codes, the Clear and End codes of the strip, and the eight
// bytes the bit writer may store past its end.
std::size_t worstCase(std::size_t bytesIn) {
    return bytesIn + bytesIn / 2 + bytesIn / 2048 + 24;
}

// Codes go out most significant bit first. The bits not yet whole bytes sit
// at the top of a 64-bit word that is stored, eight bytes at a time, after
// every code, so writing a code needs no branch.
struct BitWriter {
    std::uint8_t* out;
    std::uint64_t word = 0;
    unsigned count = 0; // bits in word, fewer than 8 between codes

    void put(unsigned code, unsigned width) {
        word |= (std::uint64_t(code) << (64 - width)) >> count;
        count += width;
        const std::uint64_t bigEndian = __builtin_bswap64(word);
        std::memcpy(out, &bigEndian, 8);
        out += count >> 3;
        word <<= count & ~7u;
        count &= 7;
    }
    void flush() {
        if (count) {
            *out++ = std::uint8_t(word >> 56);
            count = 0;
        }
    }
};

} // namespace

LzwEncoder::LzwEncoder()
    : m_codeAt(new std::uint16_t[std::size_t(1) << kTableBits]()), m_keyOf(new std::uint32_t[4096]),
      m_filled(new std::uint16_t[kTableFull]) {}

LzwEncoder::~LzwEncoder() = default;

void LzwEncoder::clearTable() {
    // Only the slots used since the last start are emptied: far fewer
    // stores than the whole table.
    for (unsigned i = 0; i < m_filledCount; ++i)
        m_codeAt[m_filled[i]] = 0;
    m_filledCount = 0;
}

void LzwEncoder::start(std::vector<std::uint8_t>& out) {
    clearTable();
    m_out = &out;
    out.resize(worstCase(0));
    BitWriter bits{out.data()};
    bits.put(kClear, 9);
    m_used = std::size_t(bits.out - out.data());
    m_word = bits.word;
    m_bits = bits.count;
    m_width = 9;
    m_next = kFirstFree;
    m_widen = 512;
    m_prefix = -1;
}

void LzwEncoder::add(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    std::size_t at = 0;
    if (m_prefix < 0)
        m_prefix = data[at++];

    constexpr std::uint32_t mask = (1u << kTableBits) - 1;
    std::uint16_t* const codeAt = m_codeAt.get();
    std::uint32_t* const keyOf = m_keyOf.get();
    std::uint16_t* const filled = m_filled.get();
    std::vector<std::uint8_t>& out = *m_out;
    unsigned width = m_width, next = m_next, widen = m_widen;
    std::uint32_t prefix = std::uint32_t(m_prefix);
    BitWriter bits{out.data() + m_used, m_word, m_bits};

    while (at < size) {
        // Room for the worst this piece can give.
        const std::size_t end = std::min(size, at + kPiece);
        const std::size_t used = std::size_t(bits.out - out.data());
        if (out.size() - used < worstCase(end - at)) {
            out.resize(used + worstCase(end - at) + out.size() / 2);
            bits.out = out.data() + used;
        }
        for (; at < end; ++at) {
            const std::uint32_t byte = data[at];
            const std::uint32_t key = prefix << 8 | byte;
            std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kTableBits);
            std::uint32_t code;
            while ((code = codeAt[slot]) != 0 && keyOf[code] != key)
                slot = (slot + 1) & mask;
            if (code != 0) {
                prefix = code;
                continue;
            }
            bits.put(prefix, width);
            codeAt[slot] = std::uint16_t(next);
            keyOf[next] = key;
            filled[m_filledCount++] = std::uint16_t(slot);
            prefix = byte;
            if (++next == widen) [[unlikely]] {
                if (next == kTableFull) {
                    bits.put(kClear, width);
                    clearTable();
                    next = kFirstFree;
                    width = 9;
                    widen = 512;
                } else {
                    ++width;
                    widen = width == 12 ? kTableFull : widen * 2;
                }
            }
        }
    }
    m_used = std::size_t(bits.out - out.data());
    m_word = bits.word;
    m_bits = bits.count;
    m_width = width;
    m_next = next;
    m_widen = widen;
    m_prefix = int(prefix);
}

void LzwEncoder::finish() {
    std::vector<std::uint8_t>& out = *m_out;
    out.resize(m_used + worstCase(0));
    BitWriter bits{out.data() + m_used, m_word, m_bits};
    unsigned width = m_width;
    if (m_prefix >= 0) {
        // The last string. A reader adds a table entry on reading it, so the
        // End code's width follows that entry, and a full table is cleared
        // first.
        bits.put(unsigned(m_prefix), width);
        if (m_next + 1 == m_widen) {
            if (m_widen == kTableFull) {
                bits.put(kClear, width);
                width = 9;
            } else {
                ++width;
            }
        }
    }
    bits.put(kEnd, width);
    bits.flush();
    out.resize(std::size_t(bits.out - out.data()));
    clearTable();
    m_out = nullptr;
}

void LzwEncoder::encode(const std::uint8_t* data, std::size_t size,
                        std::vector<std::uint8_t>& out) {
    start(out);
    add(data, size);
    finish();
}

void differenceRows(std::uint8_t* samples, std::size_t rows, std::size_t rowBytes,
                    unsigned samplesPerPixel, unsigned bitsPerSample) {
    // A sample's neighbour is this many bytes before it.
    const std::size_t step = samplesPerPixel * (bitsPerSample == 16 ? 2 : 1);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = samples + r * rowBytes;
        // From the end, so each sample still meets its neighbour's value:
        // sixteen bytes at a time, both loaded before the difference is
        // stored, then what is left one sample at a time.
        std::size_t end = rowBytes;
#if PNG2TIFF_HAVE_SSE2
        for (; end >= step + 16; end -= 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end - 16));
            const __m128i before =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end - 16 - step));
            const __m128i difference =
                bitsPerSample == 16 ? _mm_sub_epi16(here, before) : _mm_sub_epi8(here, before);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + end - 16), difference);
        }
#endif
        if (bitsPerSample == 16) {
            for (std::size_t i = end / 2; i-- > samplesPerPixel;) {
                std::uint16_t here, before;
                std::memcpy(&here, row + 2 * i, 2);
                std::memcpy(&before, row + 2 * (i - samplesPerPixel), 2);
                here = std::uint16_t(here - before);
                std::memcpy(row + 2 * i, &here, 2);
            }
        } else {
            for (std::size_t i = end; i-- > samplesPerPixel;)
                row[i] = std::uint8_t(row[i] - row[i - samplesPerPixel]);
        }
    }
}

} // namespace png2tiff
