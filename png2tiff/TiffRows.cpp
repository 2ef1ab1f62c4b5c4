/*
 * Builds the TIFF's rows from the decoder's, a batch at a time. With the Copy step, the decoder
 * writes straight into the caller's buffer. With any other step, the decoded batch goes into a
 * scratch buffer, and each row is then composited, made bilevel or halftoned into its TIFF row.
 * The constructor checks that Copy is only used where decoded and TIFF rows are the same length.
 */
#include "TiffRows.h"

#include "Error.h"

namespace png2tiff {

TiffRows::TiffRows(PngDecoder& png, const Plan& plan, std::uint32_t width)
    : m_png(png), m_plan(plan), m_width(width), m_rowBytes(plan.tiffRowBytes(width)),
      m_endsWithinAByte(std::size_t(width) * plan.samplesPerPixel * plan.bitsPerSample % 8 != 0),
      m_bilevel(png.bitDepth(), plan.blackValue) {
    if (plan.pixels == PixelStep::Halftone)
        m_halftone.emplace();
    const bool sameRows = plan.pixels == PixelStep::Copy;
    // Copy hands the output buffer straight to the decoder, so the two row lengths must agree or
    // each row after the first would land at the wrong offset.
    if (sameRows && png.rowBytes() != m_rowBytes)
        throw ConvertError("internal error: decoded rows do not match the TIFF rows");
}

void TiffRows::make(std::uint32_t y, std::uint32_t count, std::uint8_t* out) {
    if (m_plan.pixels == PixelStep::Copy) {
        m_png.readRows(out, count);
        return;
    }
    const std::size_t decodedBytes = m_png.rowBytes();
    // resize keeps the buffer between calls, so later batches of the same size reuse it.
    m_scratch.resize(decodedBytes * count);
    m_png.readRows(m_scratch.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* in = m_scratch.data() + decodedBytes * i;
        std::uint8_t* row = out + m_rowBytes * i;
        switch (m_plan.pixels) {
        case PixelStep::CompositeOnWhite:
            compositeOnWhite(in, m_width, m_png.channels(), row);
            break;
        case PixelStep::Bilevel:
            m_bilevel.convert(in, m_width, row);
            break;
        case PixelStep::Halftone:
            // y + i is the row's number in the whole image, not within the batch.
            m_halftone->convert(in, m_png.channels(), m_width, y + i, row);
            break;
        case PixelStep::Copy:
            break;
        }
    }
}

} // namespace png2tiff
