#include "Fax.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace png2tiff {

namespace {

// The run-length codes of ITU-T T.4, as their bits: terminating codes for
// runs of 0 to 63 pixels, make-up codes for 64 to 1728 in steps of 64, and
// the make-up codes for 1792 to 2560 that white and black share.
constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
constexpr const char* kSharedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

constexpr Code codeOf(const char* text) {
    Code c;
    for (; *text; ++text, ++c.length)
        c.bits = std::uint16_t(c.bits << 1 | (*text == '1'));
    return c;
}

// Codes for runs 0 to 63, then make-up codes for 64 to 2560 by 64.
struct RunCodes {
    std::array<Code, 64> terminating{};
    std::array<Code, 41> makeUp{}; // [n] for a run of 64 * n; [0] unused
};

constexpr RunCodes runCodes(const char* const (&terminating)[64], const char* const (&makeUp)[27]) {
    RunCodes codes;
    for (int i = 0; i < 64; ++i)
        codes.terminating[std::size_t(i)] = codeOf(terminating[i]);
    for (int i = 0; i < 27; ++i)
        codes.makeUp[std::size_t(i + 1)] = codeOf(makeUp[i]);
    for (int i = 0; i < 13; ++i)
        codes.makeUp[std::size_t(i + 28)] = codeOf(kSharedMakeUp[i]);
    return codes;
}

constexpr RunCodes kWhite = runCodes(kWhiteTerminating, kWhiteMakeUp);
constexpr RunCodes kBlack = runCodes(kBlackTerminating, kBlackMakeUp);

constexpr std::uint32_t kEndOfLine = 1; // 0000 0000 0001
constexpr Code kPass = codeOf("0001");
constexpr Code kHorizontal = codeOf("001");
// Vertical mode, by where a1 lies from b1: 3 to the left ... 3 to the right.
constexpr Code kVertical[7] = {codeOf("0000010"), codeOf("000010"), codeOf("010"),    codeOf("1"),
                               codeOf("011"),     codeOf("000011"), codeOf("0000011")};

// One row of pixels, and where its runs end. Each colour remembers the
// last run it found, so that asking again from inside that run costs
// nothing: the two-dimensional coder asks many times from inside a long run
// of the row above.
class Line {
  public:
    Line(const std::uint8_t* pixels, std::uint32_t width) : m_pixels(pixels), m_width(width) {}

    int pixel(std::uint32_t x) const { return m_pixels[x >> 3] >> (7 - (x & 7)) & 1; }

    // The first position at or after from whose pixel is not colour, or the
    // width.
    std::uint32_t runEnd(std::uint32_t from, int colour) {
        if (from >= m_width)
            return m_width;
        Run& known = m_known[colour];
        if (from >= known.from && from < known.end)
            return known.end;
        const std::uint32_t end = scan(from, colour);
        if (end > from)
            known = {from, end};
        return end;
    }

  private:
    std::uint32_t scan(std::uint32_t from, int colour) const {
        // The colour's pixels become 0 bits: the run ends at the first 1.
        const std::uint8_t flip = colour ? 0xFF : 0x00;
        const std::size_t bytes = (std::size_t(m_width) + 7) / 8;
        std::size_t at = from >> 3;
        unsigned first = (m_pixels[at] ^ flip) & (0xFFu >> (from & 7));
        if (first != 0)
            return clamp(at * 8 + std::size_t(__builtin_clz(first) - 24));
        ++at;
        const std::uint64_t flipWord = colour ? ~std::uint64_t(0) : 0;
        for (; at + 8 <= bytes; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, m_pixels + at, 8);
            word ^= flipWord;
            if (word != 0)
                return clamp(at * 8 + std::size_t(__builtin_clzll(__builtin_bswap64(word))));
        }
        for (; at < bytes; ++at) {
            const unsigned byte = m_pixels[at] ^ flip;
            if (byte != 0)
                return clamp(at * 8 + std::size_t(__builtin_clz(byte) - 24));
        }
        return m_width;
    }
    // Bits past the last pixel may hold anything.
    std::uint32_t clamp(std::size_t x) const {
        return std::uint32_t(std::min<std::size_t>(x, m_width));
    }

    struct Run {
        std::uint32_t from = 0, end = 0;
    };
    const std::uint8_t* m_pixels;
    std::uint32_t m_width;
    Run m_known[2];
};

} // namespace

FaxEncoder::FaxEncoder(Kind kind, std::uint32_t width, int k, bool fillBits)
    : m_kind(kind), m_width(width), m_rowBytes((std::size_t(width) + 7) / 8), m_k(std::max(k, 1)),
      m_fillBits(fillBits) {
    if (kind != Kind::Group3OneD)
        m_reference.assign(m_rowBytes, 0);
}

void FaxEncoder::put(std::uint32_t code, unsigned length) {
    m_word = m_word << length | code;
    m_bits += length;
    while (m_bits >= 8) {
        m_bits -= 8;
        m_out.push_back(std::uint8_t(m_word >> m_bits));
    }
    m_word &= (1u << m_bits) - 1;
}

void FaxEncoder::flushBits() {
    if (m_bits > 0)
        m_out.push_back(std::uint8_t(m_word << (8 - m_bits)));
    m_word = 0;
    m_bits = 0;
}

void FaxEncoder::putRun(std::uint32_t run, bool black) {
    const RunCodes& codes = black ? kBlack : kWhite;
    while (run >= 2624) {
        put(codes.makeUp[40].bits, codes.makeUp[40].length);
        run -= 2560;
    }
    if (run >= 64) {
        const Code& c = codes.makeUp[run >> 6];
        put(c.bits, c.length);
        run &= 63;
    }
    put(codes.terminating[run].bits, codes.terminating[run].length);
}

void FaxEncoder::putEndOfLine() {
    if (m_fillBits) {
        // Zeros so that the 12 bits of the code end a byte.
        const unsigned fill = (8 - m_bits + 4) % 8;
        if (fill > 0)
            put(0, fill);
    }
    if (m_kind == Kind::Group3TwoD)
        put(kEndOfLine << 1 | (m_oneD ? 1 : 0), 13); // the bit after tells how the row is coded
    else
        put(kEndOfLine, 12);
}

void FaxEncoder::codeOneD(const std::uint8_t* pixels) {
    Line row(pixels, m_width);
    std::uint32_t x = 0;
    for (int colour = 0;; colour ^= 1) {
        const std::uint32_t end = row.runEnd(x, colour);
        putRun(end - x, colour == 1);
        x = end;
        if (x >= m_width)
            break;
    }
}

void FaxEncoder::codeTwoD(const std::uint8_t* pixels) {
    Line row(pixels, m_width), above(m_reference.data(), m_width);
    const std::uint32_t width = m_width;
    // a0 starts as an imaginary white pixel before the row.
    std::uint32_t a0 = 0;
    std::uint32_t a1 = row.pixel(0) ? 0 : row.runEnd(0, 0);
    std::uint32_t b1 = above.pixel(0) ? 0 : above.runEnd(0, 0);
    for (;;) {
        const std::uint32_t b2 = b1 < width ? above.runEnd(b1, above.pixel(b1)) : width;
        bool passed = false;
        if (b2 >= a1) {
            const std::int64_t d = std::int64_t(b1) - std::int64_t(a1);
            if (d < -3 || d > 3) {
                const std::uint32_t a2 = a1 < width ? row.runEnd(a1, row.pixel(a1)) : width;
                put(kHorizontal.bits, kHorizontal.length);
                const bool whiteFirst = a0 + a1 == 0 || row.pixel(a0) == 0;
                putRun(a1 - a0, !whiteFirst);
                putRun(a2 - a1, whiteFirst);
                a0 = a2;
            } else {
                const Code& c = kVertical[3 - d];
                put(c.bits, c.length);
                a0 = a1;
            }
        } else {
            put(kPass.bits, kPass.length);
            a0 = b2;
            passed = true; // a1 stays: the row does not change between a0 and it
        }
        if (a0 >= width)
            break;
        const int colour = row.pixel(a0);
        if (!passed)
            a1 = row.runEnd(a0, colour);
        // b1: the first change on the row above, past a0, to the other colour.
        b1 = above.runEnd(above.runEnd(a0, colour ^ 1), colour);
    }
}

void FaxEncoder::addRow(const std::uint8_t* row) {
    switch (m_kind) {
    case Kind::Group3OneD:
        putEndOfLine();
        codeOneD(row);
        return;
    case Kind::Group3TwoD:
        putEndOfLine();
        if (m_oneD) {
            codeOneD(row);
            m_oneD = false;
            m_left = m_k - 1;
        } else {
            codeTwoD(row);
            --m_left;
        }
        if (m_left == 0)
            m_oneD = true;
        else
            std::memcpy(m_reference.data(), row, m_rowBytes);
        return;
    case Kind::Group4:
        codeTwoD(row);
        std::memcpy(m_reference.data(), row, m_rowBytes);
        return;
    }
}

void FaxEncoder::finish() {
    if (m_kind == Kind::Group4) {
        put(kEndOfLine, 12);
        put(kEndOfLine, 12);
        flushBits();
        return;
    }
    // Group 3 in TIFF ends with the last row: no return-to-control codes.
    flushBits();
}

} // namespace png2tiff
