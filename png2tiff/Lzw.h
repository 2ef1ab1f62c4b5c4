// TIFF's LZW compression of one strip, and the horizontal predictor before
// it. libtiff's own encoder took some 40% of a small file's conversion; this
// one writes the same code stream (9 to 12 bits, most significant bit
// first, the code width growing one code early, a Clear code when the table
// is full) in about half the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace png2tiff {

class LzwEncoder {
  public:
    LzwEncoder();
    ~LzwEncoder();
    LzwEncoder(const LzwEncoder&) = delete;
    LzwEncoder& operator=(const LzwEncoder&) = delete;

    // Replaces out with the compressed strip: Clear, the codes, End of
    // Information. out grows as it fills, so it never holds much more than
    // the result.
    void encode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

    // The same in steps, for a strip whose bytes come in pieces: out is
    // the encoder's until finish().
    void start(std::vector<std::uint8_t>& out);
    void add(const std::uint8_t* data, std::size_t size);
    void finish();
    // Between add() and finish(): how many whole bytes at the start of out
    // are done. The caller takes them before the next call, which writes
    // over them (the strip then never holds more than a piece's worth).
    std::size_t bytesDone() const { return m_used; }
    std::size_t takeBytes() {
        const std::size_t done = m_used;
        m_used = 0;
        return done;
    }

  private:
    // The strings in the table: a slot of a hash table holds a string's
    // code (0 when empty), and the code's key (its prefix code times 256
    // plus its last byte) tells which string it is. Eight slots for each
    // code keep the probes short while the arrays stay small enough for
    // the processor's caches; the table is left empty between strips.
    static constexpr unsigned kTableBits = 15;
    std::unique_ptr<std::uint16_t[]> m_codeAt;
    std::unique_ptr<std::uint32_t[]> m_keyOf;
    std::unique_ptr<std::uint16_t[]> m_filled; // the slots in use, to empty them again
    unsigned m_filledCount = 0;
    void clearTable();

    // The strip under way.
    std::vector<std::uint8_t>* m_out = nullptr;
    std::size_t m_used = 0;   // bytes of out written
    std::uint64_t m_word = 0; // bits not yet a whole byte, at the top
    unsigned m_bits = 0;      // how many
    unsigned m_width = 9;     // of the next code
    unsigned m_next = 0;      // the next code to hand out
    unsigned m_widen = 0;     // where the width grows or the table is full
    int m_prefix = -1;        // the string so far, -1 before the first byte
};

// Replaces each sample of each row, but the first pixel's, by its difference
// from the same sample of the pixel before (TIFF's horizontal predictor).
// Samples of 16 bits are in the machine's byte order, as the TIFF is written.
void differenceRows(std::uint8_t* samples, std::size_t rows, std::size_t rowBytes,
                    unsigned samplesPerPixel, unsigned bitsPerSample);

} // namespace png2tiff
