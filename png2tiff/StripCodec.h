// The codecs that turn a strip's TIFF rows into the bytes stored for it. The
// plan picks one for the file (Plan::coding); all have the same small
// interface: start a strip, add its rows, finish it, and the bytes go to
// the strip's Emit as they are ready.
#pragma once

#include "Plan.h"
#include "TiffFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace png2tiff {

// Where a codec puts a strip's bytes, in order, as they are ready.
using Emit = std::function<void(const std::uint8_t* data, std::size_t size)>;

class StripCodec {
  public:
    virtual ~StripCodec() = default;
    // Starts a strip of `rows` rows; its bytes go to emit until finish().
    virtual void start(std::uint32_t rows, Emit emit) = 0;
    // The strip's next rows. The codec may change them (the predictor
    // works in place).
    virtual void add(std::uint8_t* samples, std::uint32_t rows) = 0;
    // Gives the strip's last bytes.
    virtual void finish() = 0;
    // Whether the codec takes a strip's rows in several add() calls; one
    // that does not is given each strip whole.
    virtual bool takesPieces() const { return true; }
    // Bytes the strips share, for the file's JPEGTables tag: what the last
    // strip was made with (JPEG only, else none).
    virtual const std::vector<std::uint8_t>& tables() const {
        static const std::vector<std::uint8_t> none;
        return none;
    }
};

// A codec gives the bytes it has ready once there are about this many.
constexpr std::size_t kEmitAtOnce = 1u << 20;

// How a libtiff codec hands over its bytes.
enum class LibtiffBuffer {
    Strip, // libtiff's own choice: the whole strip at once
    Piece, // kEmitAtOnce at a time, so a very wide strip is never held compressed
};

// The codec the plan chose, for strips of TIFF rows of `image.width` pixels.
std::unique_ptr<StripCodec> makeStripCodec(const Plan& plan, const ImageFields& image,
                                           LibtiffBuffer buffer);

// Two-dimensional Group 3 codes every K-th row one-dimensionally: K is 4
// above 150 lines an inch, else 2 (as libtiff decides it, on the stored
// resolution).
int faxK(const ImageFields& image);

} // namespace png2tiff
