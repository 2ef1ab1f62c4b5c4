/*
 * Undoes PNG's row filters one row at a time, by one of two paths. unfilterRow reads the
 * process-wide path choice. With SSE2 chosen and a row of whole pixels, Up runs 16 bytes per step,
 * and Sub, Average and Paeth run one pixel per register for pixels of 2 to 8 bytes. Everything
 * else goes to the portable filters: None, unknown filters and, apart from Up, one-byte pixels.
 * The portable filters are instantiated per pixel size, so the left and upper-left pixels live in
 * fixed-size locals.
 */
#include "Unfilter.h"
#include "Simd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace png2tiff {

namespace {

// Set once at static initialisation from the build's SSE2 flag; setUnfilterPath replaces it for
// every later call.
UnfilterPath g_path = PNG2TIFF_HAVE_SSE2 ? UnfilterPath::Sse2 : UnfilterPath::Scalar;

// The portable filters, a pixel of B bytes at a time, the pixel to the left
// (and the one above it) kept in locals; both are zero left of the first.
template <int B> void subScalar(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
    // Starting at zero makes the first pixel's predictor zero, as PNG requires; for B = 3 and in =
    // 10 20 30 5 5 5, out is 10 20 30 15 25 35.
    std::uint8_t left[B] = {};
    for (std::size_t i = 0; i < bytes; i += B)
        for (int k = 0; k < B; ++k) {
            // The byte cast wraps modulo 256, so 250 + 10 gives 4.
            left[k] = std::uint8_t(in[i + k] + left[k]);
            out[i + k] = left[k];
        }
}

void upScalar(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
              std::size_t bytes) {
    // With the all-zero previous row given for the first row, Up is a plain copy.
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(in[i] + prev[i]);
}

template <int B>
void averageScalar(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                   std::size_t bytes) {
    std::uint8_t left[B] = {};
    for (std::size_t i = 0; i < bytes; i += B)
        for (int k = 0; k < B; ++k) {
            // The sum is taken in int before the shift, so no carry is lost: left 200 and above
            // 100 give 300 >> 1 = 150.
            left[k] = std::uint8_t(in[i + k] + ((left[k] + prev[i + k]) >> 1));
            out[i + k] = left[k];
        }
}

inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    // pa, pb and pc are the distances of p = a + b - c from a, b and c; ties go to a, then b. With
    // a = 10, b = 20 and c = 15, pa = 5, pb = 5 and pc = 0, so c is chosen.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

template <int B>
void paethScalar(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                 std::size_t bytes) {
    int left[B] = {}, upperLeft[B] = {};
    for (std::size_t i = 0; i < bytes; i += B)
        for (int k = 0; k < B; ++k) {
            const int above = prev[i + k];
            left[k] = std::uint8_t(in[i + k] + paethPredictor(left[k], above, upperLeft[k]));
            // Set after use, so the next pixel sees this pixel's above as its upper left.
            upperLeft[k] = above;
            out[i + k] = std::uint8_t(left[k]);
        }
}

template <int B>
bool unfilterScalarFor(int filter, const std::uint8_t* in, std::uint8_t* out,
                       const std::uint8_t* prev, std::size_t bytes) {
    switch (filter) {
    case 0:
        // When unfiltering in place, in equals out and there is nothing to copy.
        if (in != out)
            std::memcpy(out, in, bytes);
        return true;
    case 1:
        subScalar<B>(in, out, bytes);
        return true;
    case 2:
        upScalar(in, out, prev, bytes);
        return true;
    case 3:
        averageScalar<B>(in, out, prev, bytes);
        return true;
    case 4:
        paethScalar<B>(in, out, prev, bytes);
        return true;
    default:
        // Unknown filter types return false, which unfilterRow passes on.
        return false;
    }
}

// A row is whole pixels of bpp bytes: those under a byte count as one byte.
bool unfilterScalar(int filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                    std::size_t bytes, int bpp) {
    // These are the byte sizes PNG pixels come in; any other size returns false.
    switch (bpp) {
    case 1:
        return unfilterScalarFor<1>(filter, in, out, prev, bytes);
    case 2:
        return unfilterScalarFor<2>(filter, in, out, prev, bytes);
    case 3:
        return unfilterScalarFor<3>(filter, in, out, prev, bytes);
    case 4:
        return unfilterScalarFor<4>(filter, in, out, prev, bytes);
    case 6:
        return unfilterScalarFor<6>(filter, in, out, prev, bytes);
    case 8:
        return unfilterScalarFor<8>(filter, in, out, prev, bytes);
    default:
        return false;
    }
}

#if PNG2TIFF_HAVE_SSE2

// One pixel of B bytes into the low bytes of a register, and back, through
// general registers: no byte past the pixel is read or written, and nothing
// goes through memory that a wider load would then wait for.
template <int B> inline std::uint64_t loadBytes(const std::uint8_t* p) {
    std::uint16_t two;
    std::uint32_t four;
    std::uint64_t eight;
    switch (B) {
    case 2:
        std::memcpy(&two, p, 2);
        return two;
    case 3:
        std::memcpy(&two, p, 2);
        return two | std::uint64_t(p[2]) << 16;
    case 4:
        std::memcpy(&four, p, 4);
        return four;
    case 6:
        std::memcpy(&four, p, 4);
        std::memcpy(&two, p + 4, 2);
        return four | std::uint64_t(two) << 32;
    default:
        std::memcpy(&eight, p, 8);
        return eight;
    }
}
template <int B> inline __m128i loadPixel(const std::uint8_t* p) {
    // The 64-bit move zeroes the register's upper bytes, so lanes past the pixel start at zero and
    // storePixel never writes them.
    return _mm_cvtsi64_si128(static_cast<long long>(loadBytes<B>(p)));
}
template <int B> inline void storePixel(std::uint8_t* p, __m128i v) {
    const std::uint64_t x = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
    // high holds bytes 4 and 5, used only for six-byte pixels.
    const std::uint16_t two = std::uint16_t(x), high = std::uint16_t(x >> 32);
    const std::uint32_t four = std::uint32_t(x);
    switch (B) {
    case 2:
        std::memcpy(p, &two, 2);
        break;
    case 3:
        std::memcpy(p, &two, 2);
        p[2] = std::uint8_t(x >> 16);
        break;
    case 4:
        std::memcpy(p, &four, 4);
        break;
    case 6:
        std::memcpy(p, &four, 4);
        std::memcpy(p + 4, &high, 2);
        break;
    default:
        std::memcpy(p, &x, 8);
        break;
    }
}

template <int B> void subSse2(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
    // a carries the previous output pixel; it is zero before the first pixel.
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < bytes; i += B) {
        a = _mm_add_epi8(loadPixel<B>(in + i), a);
        storePixel<B>(out + i, a);
    }
}

void upSse2(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
            std::size_t bytes) {
    std::size_t i = 0;
    // Up does not depend on the left, so whole 16-byte blocks are summed at once.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
    // The tail of fewer than 16 bytes, possibly none, is done byte by byte.
    upScalar(in + i, out + i, prev + i, bytes - i);
}

template <int B>
void averageSse2(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                 std::size_t bytes) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < bytes; i += B) {
        const __m128i b = loadPixel<B>(prev + i);
        // (a + b) >> 1: the rounded-up average less the bit it rounded.
        const __m128i average =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        // With a = 3 and b = 4, _mm_avg_epu8 gives 4 and the low bit of a xor b is 1, so the
        // average is 3, the same as (3 + 4) >> 1. a then becomes this output pixel and the next
        // pixel's left.
        a = _mm_add_epi8(loadPixel<B>(in + i), average);
        storePixel<B>(out + i, a);
    }
}

inline __m128i absolute16(__m128i x) {
    // Lanes here lie within -510 to 510, so negating never overflows 16 bits.
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    // mask lanes are all ones or all zeros, as the compares give them.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The predictor in 16-bit lanes, a pixel at a time: the nearest of left (a),
// above (b) and upper left (c) to a + b - c, ties going to a, then b.
template <int B>
void paethSse2(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
               std::size_t bytes) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (std::size_t i = 0; i < bytes; i += B) {
        // Widening to 16-bit lanes keeps b - c, a - c and their sum from wrapping.
        const __m128i b = _mm_unpacklo_epi8(loadPixel<B>(prev + i), zero);
        const __m128i towardsA = _mm_sub_epi16(b, c); // p - a
        const __m128i towardsB = _mm_sub_epi16(a, c); // p - b
        // p - c = (b - c) + (a - c), which is why pc uses the sum of the two differences.
        const __m128i pc = absolute16(_mm_add_epi16(towardsA, towardsB));
        const __m128i pa = absolute16(towardsA), pb = absolute16(towardsB);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // pa is checked first and pb second, which gives the same tie order as paethPredictor.
        const __m128i nearest =
            select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
        const __m128i x = _mm_unpacklo_epi8(loadPixel<B>(in + i), zero);
        // Masking to 0xff wraps the sum modulo 256, as the byte cast does in paethScalar, and
        // keeps a in byte range for the next pixel.
        a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xff));
        // Every lane is at most 255, so packing back to bytes never saturates.
        storePixel<B>(out + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

template <int B>
bool unfilterSse2(int filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                  std::size_t bytes) {
    // Up is done by the caller before it gets here; None and unknown filters return false, so the
    // caller falls back to the portable filters.
    switch (filter) {
    case 1:
        subSse2<B>(in, out, bytes);
        return true;
    case 3:
        averageSse2<B>(in, out, prev, bytes);
        return true;
    case 4:
        paethSse2<B>(in, out, prev, bytes);
        return true;
    default:
        return false;
    }
}

#endif

} // namespace

UnfilterPath unfilterPath() {
    return g_path;
}

void setUnfilterPath(UnfilterPath path) {
    g_path = path;
}

bool haveSse2Unfilter() {
    return PNG2TIFF_HAVE_SSE2 != 0;
}

bool unfilterRow(int filter, const std::uint8_t* in, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t bytes, int pixelBytes) {
#if PNG2TIFF_HAVE_SSE2
    // Rows of whole pixels of 2 to 8 bytes; one-byte pixels gain nothing
    // from a register a pixel at a time.
    if (g_path == UnfilterPath::Sse2 && bytes % std::size_t(pixelBytes) == 0) {
        // Up works byte by byte, so it takes this path for any pixel size, one-byte pixels
        // included.
        if (filter == 2) {
            upSse2(in, out, previous, bytes);
            return true;
        }
        switch (pixelBytes) {
        case 2:
            // False only for None or an unknown filter; the portable filters then copy the row or
            // reject the filter.
            return unfilterSse2<2>(filter, in, out, previous, bytes) ||
                   unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
        case 3:
            return unfilterSse2<3>(filter, in, out, previous, bytes) ||
                   unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
        case 4:
            return unfilterSse2<4>(filter, in, out, previous, bytes) ||
                   unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
        case 6:
            return unfilterSse2<6>(filter, in, out, previous, bytes) ||
                   unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
        case 8:
            return unfilterSse2<8>(filter, in, out, previous, bytes) ||
                   unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
        // One-byte pixels, and other sizes, leave the switch for the portable path below.
        default:
            break;
        }
    }
#endif
    // Reached without SSE2, with the Scalar path set, or when bytes is not a whole number of
    // pixels.
    return unfilterScalar(filter, in, out, previous, bytes, pixelBytes);
}

} // namespace png2tiff
