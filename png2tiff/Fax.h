// CCITT fax coding of black-and-white rows (TIFF compressions 3 and 4):
// Group 3 one-dimensional (Modified Huffman), Group 3 two-dimensional
// (Modified READ, K rows to a one-dimensional row) and Group 4 (Modified
// Modified READ). Rows are 1 bit a pixel, most significant bit first, 0
// white. It writes the bit stream libtiff's encoder writes for the same
// rows, but keeps only two rows and its output so far, and finds runs in
// time linear in the row whatever the picture (libtiff's state takes eight
// bytes a pixel and some rows take it time quadratic in their width).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png2tiff {

class FaxEncoder {
  public:
    enum class Kind { Group3OneD, Group3TwoD, Group4 };

    // k: for Group3TwoD, every k-th row is coded one-dimensionally (2, or 4
    // above 150 lines an inch). fillBits: each Group 3 row ends so that its
    // end-of-line code ends a byte.
    FaxEncoder(Kind kind, std::uint32_t width, int k = 2, bool fillBits = false);

    void addRow(const std::uint8_t* row);
    // Ends the strip (Group 4 with its end of block) on a whole byte.
    void finish();

    // The whole bytes coded so far; take them, then call taken().
    const std::uint8_t* data() const { return m_out.data(); }
    std::size_t size() const { return m_out.size(); }
    void taken() { m_out.clear(); }

  private:
    void put(std::uint32_t code, unsigned length);
    void flushBits();
    void putRun(std::uint32_t run, bool black);
    void putEndOfLine();
    void codeOneD(const std::uint8_t* row);
    void codeTwoD(const std::uint8_t* row);

    Kind m_kind;
    std::uint32_t m_width;
    std::size_t m_rowBytes;
    int m_k;
    bool m_fillBits;
    int m_left = 0;     // two-dimensional rows before the next one-dimensional one
    bool m_oneD = true; // the next Group 3 two-dimensional row is coded one-dimensionally
    std::vector<std::uint8_t> m_reference; // the row before, all white at first
    std::vector<std::uint8_t> m_out;
    std::uint32_t m_word = 0; // bits not yet a whole byte, at the top
    unsigned m_bits = 0;      // how many
};

} // namespace png2tiff
